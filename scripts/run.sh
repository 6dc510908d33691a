#!/usr/bin/env bash
# Installs what is missing, builds the programs and starts them under Wine on this machine.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VYX_BUILD:-$top/build}
jobs=${VYX_JOBS:-$(nproc)}

if [ "$(id -u)" -eq 0 ]; then "$top/scripts/setup.sh"; else sudo -n "$top/scripts/setup.sh"; fi
tinyxml=$("$top/scripts/fetch-tinyxml.sh" "$build/_deps/tinyxml")
sqlite=$("$top/scripts/fetch-sqlite.sh" "$build/_deps/sqlite")
for t in win32:toolchain-i686-w64-mingw32.cmake win64:toolchain-x86_64-w64-mingw32.cmake; do
  dir=$build/${t%%:*}
  [ -f "$dir/build.ninja" ] || cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/${t#*:}" \
    -DVYX_TINYXML_DIR="$tinyxml" -DVYX_SQLITE_DIR="$sqlite" -DVYX_BUILD_TESTS=OFF >/dev/null
  cmake --build "$dir" -j "$jobs"
done

source "$top/scripts/wine-env.sh"
vyx_wine_start "$build/wineprefix"
trap vyx_wine_stop EXIT

# The engine service: registered in the prefix, started through the service manager, its state
# shown. It keeps running until Enter is pressed (at once when there is no terminal).
service=$(find "$build/win64" -name VyxService.exe -print -quit)
if [ -n "$service" ]; then
  echo "run: VyxService (register, start)"
  "$WINE64" "$service" -Service
  "$WINE64" "$service" -start
  "$WINE64" sc query VyxService || true
  if [ -t 0 ]; then read -r -p "The engine service runs in $build/wineprefix. Press Enter to stop it. " _; fi
  "$WINE64" "$service" -stop || true
fi

# The programs with windows, in the order a user meets them: the tray, the main application.
ran=0
for exe in VyxCtrl Zelq_Online_Backup; do
  path=$(find "$build/win64" -name "$exe.exe" -print -quit)
  [ -n "$path" ] || continue
  echo "run: $exe"
  "$WINE64" "$path" || true
  ran=1
done
if [ $ran -eq 0 ]; then
  echo "run: the tray and the main application are not built yet; the service and the libraries are (build/win32, build/win64)."
fi
