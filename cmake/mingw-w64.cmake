# Cross build for Windows with Debian's mingw-w64 (posix threads), linked
# statically so the programs need nothing beside the operating system.
# The including file sets ZAZUZAD_MINGW_ARCH (i686 or x86_64).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${ZAZUZAD_MINGW_ARCH})

set(ZAZUZAD_MINGW_TRIPLE ${ZAZUZAD_MINGW_ARCH}-w64-mingw32)
# The -posix compilers: std::thread needs winpthreads.
set(CMAKE_C_COMPILER ${ZAZUZAD_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZAZUZAD_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ZAZUZAD_MINGW_TRIPLE}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ZAZUZAD_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
