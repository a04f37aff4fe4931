# Cross build for 64-bit Windows: clang 16 targeting x86_64-w64-mingw32 with the MinGW-w64 headers
# and import libraries and the libstdc++ of Debian's g++-mingw-w64-x86-64-posix, linked by lld.
# Clang, not that package's own GCC: GCC 12 destroys temporaries of a co_await expression twice,
# whatever its target. Test programs run under Wine (wine64), headless.
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(QUORIN_MINGW_TRIPLE x86_64-w64-mingw32)

find_program(QUORIN_MINGW_CLANG clang-16 REQUIRED)
find_program(QUORIN_MINGW_CLANGXX clang++-16 REQUIRED)
set(CMAKE_C_COMPILER "${QUORIN_MINGW_CLANG}")
set(CMAKE_CXX_COMPILER "${QUORIN_MINGW_CLANGXX}")
set(CMAKE_C_COMPILER_TARGET ${QUORIN_MINGW_TRIPLE})
set(CMAKE_CXX_COMPILER_TARGET ${QUORIN_MINGW_TRIPLE})
set(CMAKE_RC_COMPILER ${QUORIN_MINGW_TRIPLE}-windres)
set(CMAKE_AR /usr/bin/${QUORIN_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${QUORIN_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${QUORIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Clang does not find Debian's "12-posix" GCC directory by itself, so libstdc++ is named outright.
set(QUORIN_MINGW_GCC_DIR /usr/lib/gcc/${QUORIN_MINGW_TRIPLE}/12-posix)
if(NOT EXISTS "${QUORIN_MINGW_GCC_DIR}/include/c++/coroutine")
  message(FATAL_ERROR "MinGW-w64 libstdc++ not found in ${QUORIN_MINGW_GCC_DIR} (g++-mingw-w64-x86-64-posix)")
endif()
set(QUORIN_MINGW_CXX_INCLUDES
  "-nostdinc++ -isystem ${QUORIN_MINGW_GCC_DIR}/include/c++"
  "-isystem ${QUORIN_MINGW_GCC_DIR}/include/c++/${QUORIN_MINGW_TRIPLE}"
  "-isystem ${QUORIN_MINGW_GCC_DIR}/include/c++/backward")
list(JOIN QUORIN_MINGW_CXX_INCLUDES " " QUORIN_MINGW_CXX_INCLUDES)
# What GCC's posix-threads MinGW target does and clang does not by itself:
# - _REENTRANT: without it Asio takes the target for single-threaded and every pool thread throws;
# - type_info equality out of line, as that libstdc++ was built (clang defines __GXX_WEAK__ and
#   would inline a second definition);
# - emulated thread-locals, which is how that libstdc++ refers to its own.
# Windows 10 APIs, wide-character Win32 names.
set(QUORIN_MINGW_DEFINES "-D_REENTRANT=1 -D_WIN32_WINNT=0x0A00 -DWINVER=0x0A00 -DUNICODE -D_UNICODE")
set(CMAKE_C_FLAGS_INIT "${QUORIN_MINGW_DEFINES} -femulated-tls")
set(CMAKE_CXX_FLAGS_INIT
  "${QUORIN_MINGW_CXX_INCLUDES} ${QUORIN_MINGW_DEFINES} -D__GXX_TYPEINFO_EQUALITY_INLINE=0 -femulated-tls")
# Static runtime (libstdc++, libgcc, winpthreads): the programs need no DLL beside them.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-fuse-ld=lld-16 -static -L${QUORIN_MINGW_GCC_DIR} -Wno-unused-command-line-argument")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld-16 -static -L${QUORIN_MINGW_GCC_DIR}")
# libstdc++ needs winpthreads after it; the driver would add libstdc++ only after every library.
set(CMAKE_CXX_STANDARD_LIBRARIES "-lstdc++ -lpthread" CACHE STRING "")

# Test programs run under Wine: no debug channels, no Mono or Gecko installers, and a prefix of
# the build tree's own (cmake/QuorinWindows.cmake creates it at configure time). Wine's window
# driver needs an X display (tools/test.sh gives it Xvfb); without one only the window tests skip.
find_program(QUORIN_WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
find_program(QUORIN_WINE64 NAMES wine64)
if(QUORIN_WINE64)
  set(QUORIN_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
  set(QUORIN_WINE_ENV "WINEPREFIX=${QUORIN_WINEPREFIX}" WINEDEBUG=-all "WINEDLLOVERRIDES=mscoree,mshtml=")
  set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/env ${QUORIN_WINE_ENV} "${QUORIN_WINE64}")
endif()
