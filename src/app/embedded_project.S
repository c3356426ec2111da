/* The project the player carries: the bytes of FX_PROJECT_FILE (one zstd frame
   of the project stream) and of FX_SHADERS_FILE (one zstd frame of its stored
   shaders), read-only. */
    .section .rodata.fxproject, "a"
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
    .section .note.GNU-stack, "", @progbits
