/* The project the player carries: the bytes of FX_PROJECT_FILE (one zstd frame
   of the project stream), read-only. */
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
    .section .note.GNU-stack, "", @progbits
