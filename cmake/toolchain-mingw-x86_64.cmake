# 64-bit Windows: the build whose tests run under wine64.
set(ZAZUZAD_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
