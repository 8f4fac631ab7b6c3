# 64-bit Windows; its tests run in a win64 Wine prefix.
set(ZAZUZAD_MINGW_ARCH x86_64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
