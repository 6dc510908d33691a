#!/usr/bin/env bash
# Installs what is missing, builds the 32-bit programs and the 64-bit target, and runs every test
# under Wine.
# Usage: scripts/test.sh [ctest arguments...]   (build folder: $VYX_BUILD, default ./build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VYX_BUILD:-$top/build}
jobs=${VYX_JOBS:-$(nproc)}
source "$top/scripts/build-env.sh"

# The 64-bit build the tests run.
vyx_configure "$build/win64" toolchain-x86_64-w64-mingw32.cmake
cmake --build "$build/win64" -j "$jobs"

# The shipping 32-bit build: the programs and libraries of the program folder (this machine cannot
# run 32-bit code, so its test programs would only be built; the 64-bit build builds and runs
# them). It is built while the tests run, at the lowest priority: the tests spend much of their
# time waiting on windows and services, and the build takes what they leave. Its output follows
# the tests', and its failure fails the run.
vyx_configure "$build/win32" toolchain-i686-w64-mingw32.cmake
win32_log=$build/win32/build.log
nice -n 19 cmake --build "$build/win32" -j "$jobs" --target vyx_programs >"$win32_log" 2>&1 &
win32_pid=$!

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

# Twice as many test programs as processors: most of a window or service test is waiting.
test_jobs=${VYX_TEST_JOBS:-$((jobs * 2))}
cd "$build/win64"
test_rc=0
ctest --output-on-failure --timeout 600 -j "$test_jobs" "$@" || test_rc=$?

win32_rc=0
wait "$win32_pid" || win32_rc=$?
echo "test: the 32-bit programs (build/win32):"
cat "$win32_log"
if [ "$win32_rc" -ne 0 ]; then
  echo "test: the 32-bit build failed ($win32_rc)" >&2
  exit "$win32_rc"
fi
exit "$test_rc"
