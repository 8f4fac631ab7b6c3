# 32-bit Windows, the system's own target; its tests run in a win32 Wine prefix.
set(ZAZUZAD_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
