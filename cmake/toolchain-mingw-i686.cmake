# 32-bit Windows, the system's own target.
set(ZAZUZAD_MINGW_ARCH i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
