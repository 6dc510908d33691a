# 32-bit Windows: the build the product ships.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VYX_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER   ${VYX_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VYX_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER  ${VYX_TRIPLE}-windres)
set(VYX_WIDL           ${VYX_TRIPLE}-widl)
set(VYX_WINE_LIBDIR    /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)  # holds stdole2.tlb for importlib
set(CMAKE_FIND_ROOT_PATH /usr/${VYX_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# Built, never run: this machine cannot execute 32-bit code.
