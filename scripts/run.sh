#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts them under Wine on this machine, from
# the program folder (build/win64/program) as a user starts them.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VYX_BUILD:-$top/build}
jobs=${VYX_JOBS:-$(nproc)}
source "$top/scripts/build-env.sh"

# The same build folders as the test script; only the programs of the program folder are built.
vyx_configure "$build/win32" toolchain-i686-w64-mingw32.cmake
cmake --build "$build/win32" -j "$jobs" --target vyx_programs
vyx_configure "$build/win64" toolchain-x86_64-w64-mingw32.cmake
cmake --build "$build/win64" -j "$jobs" --target vyx_programs
programs=$build/win64/program

source "$top/scripts/wine-env.sh"
vyx_wine_start "$build/wineprefix"
trap vyx_wine_stop EXIT

# The engine service: registered in the prefix, started through the service manager, its state
# shown. It keeps running until Enter is pressed (at once when there is no terminal).
echo "run: VyxService (register, start) from $programs"
"$WINE64" "$programs/VyxService.exe" -Service
"$WINE64" "$programs/VyxService.exe" -start
"$WINE64" sc query VyxService || true
if [ -t 0 ]; then read -r -p "The engine service runs in $build/wineprefix. Press Enter to stop it. " _; fi
"$WINE64" "$programs/VyxService.exe" -stop || true

# The programs with windows, in the order a user meets them: the tray, the main application.
ran=0
for exe in VyxCtrl Zelq_Online_Backup; do
  [ -f "$programs/$exe.exe" ] || continue
  echo "run: $exe"
  "$WINE64" "$programs/$exe.exe" || true
  ran=1
done
if [ $ran -eq 0 ]; then
  echo "run: the tray and the main application are not built yet; the service and the libraries are ($programs)."
fi
