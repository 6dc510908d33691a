#!/usr/bin/env bash
# Installs what is missing, builds the 32-bit programs and the 64-bit target, and runs every test
# under Wine.
# Usage: scripts/test.sh [ctest arguments...]   (build folder: $VYX_BUILD, default ./build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VYX_BUILD:-$top/build}
jobs=${VYX_JOBS:-$(nproc)}
source "$top/scripts/build-env.sh"

# The shipping 32-bit build: the programs and libraries of the program folder (this machine cannot
# run 32-bit code, so its test programs would only be built; the 64-bit build builds and runs them).
vyx_configure "$build/win32" toolchain-i686-w64-mingw32.cmake
cmake --build "$build/win32" -j "$jobs" --target vyx_programs
# The 64-bit build the tests run.
vyx_configure "$build/win64" toolchain-x86_64-w64-mingw32.cmake
cmake --build "$build/win64" -j "$jobs"

source "$top/scripts/wine-env.sh"
vyx_wine_start "$build/wineprefix"
trap vyx_wine_stop EXIT
# The VMware plug-in registered as an installer registers it (the tests that unregister it put it back).
"$WINE64" regsvr32 /s "Z:$build/win64/program/VyxVMware.dll" || echo "test: the VMware plug-in could not be registered" >&2

# The desktop comes from a program of our own whose output goes nowhere, and stays open for the
# whole run: the desktop process inherits the output of the program it is started for, and CTest
# would wait on a test's output until the desktop closed (tests/support/DesktopHolder.cpp).
ready=$build/win64/desktop-holder.ready
rm -f "$ready"
"$WINE64" "$build/win64/desktop_holder.exe" "$("$WINE64" winepath -w "$ready" 2>/dev/null | tr -d '\r')" </dev/null >/dev/null 2>&1 &
for _ in $(seq 300); do [ -f "$ready" ] && break; sleep 0.1; done
[ -f "$ready" ] || echo "test: the desktop holder did not start" >&2

cd "$build/win64"
ctest --output-on-failure --timeout 600 -j "$jobs" "$@"
