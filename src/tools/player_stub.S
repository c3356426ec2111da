/* The player without a project that fxtool pack appends projects to: the bytes
   of FX_PLAYER_STUB_FILE (one zstd frame of the executable), read-only. */
    .section .rodata.fxplayerstub, "a"
    .balign 16
    .global fxPlayerStubData
fxPlayerStubData:
    .incbin FX_PLAYER_STUB_FILE
fxPlayerStubEnd:
    .balign 8
    .global fxPlayerStubSize
fxPlayerStubSize:
    .quad fxPlayerStubEnd - fxPlayerStubData
    .section .note.GNU-stack, "", @progbits
