/* The project the player carries: the bytes of FX_PROJECT_FILE (one zstd frame
   of the project stream) and of FX_SHADERS_FILE (one zstd frame of its stored
   shaders), read-only. */
#if defined(__ELF__)
    .section .rodata.fxproject, "a"
#else
    .section .rdata, "dr"  /* a PE executable's read-only data */
#endif
    .balign 16
    .global fxProjectData
fxProjectData:
    .incbin FX_PROJECT_FILE
fxProjectEnd:
    .balign 8
    .global fxProjectSize
fxProjectSize:
    .quad fxProjectEnd - fxProjectData
    .balign 16
    .global fxShadersData
fxShadersData:
    .incbin FX_SHADERS_FILE
fxShadersEnd:
    .balign 8
    .global fxShadersSize
fxShadersSize:
    .quad fxShadersEnd - fxShadersData
#if defined(__ELF__)
    .section .note.GNU-stack, "", @progbits
#endif
