# What the Windows build takes from outside the tree: zstd, compiled from
# Debian's source of it (scripts/windows-deps fetches it), and GoogleTest from
# the sources Debian ships in /usr/src/googletest.
set(FX_ZSTD_SOURCE_DIR /opt/fx/zstd CACHE PATH "zstd's sources (scripts/windows-deps)")
if(NOT EXISTS ${FX_ZSTD_SOURCE_DIR}/lib/zstd.h)
  message(FATAL_ERROR "no zstd sources in ${FX_ZSTD_SOURCE_DIR}: run scripts/windows-deps")
endif()
file(GLOB fx_zstd_sources ${FX_ZSTD_SOURCE_DIR}/lib/common/*.c ${FX_ZSTD_SOURCE_DIR}/lib/compress/*.c
     ${FX_ZSTD_SOURCE_DIR}/lib/decompress/*.c)
add_library(fx_zstd STATIC ${fx_zstd_sources})
target_include_directories(fx_zstd SYSTEM PUBLIC ${FX_ZSTD_SOURCE_DIR}/lib)
# One thread, no hand-written assembly (its syntax is ELF's).
target_compile_definitions(fx_zstd PRIVATE ZSTD_DISABLE_ASM ZSTD_MULTITHREAD=0 XXH_NAMESPACE=ZSTD_)
target_compile_options(fx_zstd PRIVATE -w)

# Windows' headers define min and max as macros, and pull in much fx never uses.
add_compile_definitions(NOMINMAX WIN32_LEAN_AND_MEAN UNICODE _UNICODE)
# The C and C++ run-times inside each program: nothing beyond Windows' own DLLs.
add_link_options(-static -static-libgcc -static-libstdc++)

if(FX_BUILD_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)  # GTest::gtest, ...
endif()
