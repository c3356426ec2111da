/* The players without a project that fxtool pack appends projects to: the
   bytes of FX_PLAYER_STUB_FILE (one zstd frame of the Linux executable) and of
   FX_WINDOWS_PLAYER_STUB_FILE (the Windows one; empty in a build without
   mingw-w64), read-only. */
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
    .balign 16
    .global fxWindowsPlayerStubData
fxWindowsPlayerStubData:
    .incbin FX_WINDOWS_PLAYER_STUB_FILE
fxWindowsPlayerStubEnd:
    .balign 8
    .global fxWindowsPlayerStubSize
fxWindowsPlayerStubSize:
    .quad fxWindowsPlayerStubEnd - fxWindowsPlayerStubData
    .section .note.GNU-stack, "", @progbits
