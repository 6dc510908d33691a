# zlib from Debian's libz-mingw-w64-dev (installed by scripts/setup.sh), linked statically so that
# the programs need no zlib1.dll beside them. Target: vyx_zlib.
include_guard(GLOBAL)
find_path(VYX_ZLIB_INCLUDE zlib.h)
find_library(VYX_ZLIB_LIBRARY NAMES libz.a z)
if(NOT VYX_ZLIB_INCLUDE OR NOT VYX_ZLIB_LIBRARY)
  message(FATAL_ERROR "zlib for mingw-w64 not found; run scripts/setup.sh (libz-mingw-w64-dev)")
endif()
add_library(vyx_zlib STATIC IMPORTED GLOBAL)
set_target_properties(vyx_zlib PROPERTIES IMPORTED_LOCATION ${VYX_ZLIB_LIBRARY})
target_include_directories(vyx_zlib SYSTEM INTERFACE ${VYX_ZLIB_INCLUDE})
