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
# With them the screen-picture helper of the Xvfb run (vyxshot, a small Windows program).
cmake --build "$build/win64" -j "$jobs" --target vyx_programs vyxshot
programs=$build/win64/program

# On the caller's display when there is one (and VYX_HEADLESS is not 1), else under an Xvfb that
# the run makes, where a picture of the main window is saved instead of a person looking at it.
headless=1
if [ -n "${DISPLAY:-}" ] && [ "${VYX_HEADLESS:-0}" != 1 ]; then
  headless=0
  export VYX_CALLER_DISPLAY=1
fi
source "$top/scripts/wine-env.sh"
vyx_wine_start "$build/wineprefix"
trap vyx_wine_stop EXIT

shot=$build/win64/vyxshot.exe

# The VMware plug-in (an in-process COM server) registered as an installer registers it.
"$WINE64" regsvr32 /s "Z:$programs/VyxVMware.dll" || echo "run: the VMware plug-in could not be registered" >&2

# The engine service: registered in the prefix and started through the service manager.
echo "run: VyxService (register, start) from $programs"
"$WINE64" "$programs/VyxService.exe" -Service
"$WINE64" "$programs/VyxService.exe" -start || echo "run: the engine service did not start" >&2
"$WINE64" sc query VyxService || true

# The imaging engine (the service "Disaster Recovery Imaging"), installed by the imaging tool as
# the installer installs it.
imaging=$programs/DR/Rekovo64.exe
if [ -f "$imaging" ]; then
  echo "run: the imaging engine (install) from $programs/DR"
  "$WINE64" "$imaging" -install || echo "run: the imaging engine could not be installed" >&2
  "$WINE64" sc query "Disaster Recovery Imaging" || true
fi

if [ ! -f "$programs/Zelq_Online_Backup.exe" ]; then
  echo "run: the main application is not built; stopping the service."
  "$WINE64" "$programs/VyxService.exe" -stop || true
  exit 0
fi

# The main application (it starts the tray itself). Closing it stops the service.
echo "run: Zelq_Online_Backup"
"$WINE64" "$programs/Zelq_Online_Backup.exe" &
app=$!
if [ $headless -eq 1 ]; then
  mkdir -p "$build/run"
  png=$build/run/main-frame.png
  rm -f "$png"
  wpng=$("$WINE64" winepath -w "$png" 2>/dev/null | tr -d '\r')
  # Once the main window has painted: its thread answers, nothing is left to paint, the screen
  # shows the same twice and more than one colour (vyxshot's exit codes: 1 no window, 3 one colour).
  rc=0
  "$WINE64" "$shot" "Zelq Online Backup" "$wpng" 120 || rc=$?
  case $rc in
    0) echo "run: the main window: $png" ;;
    1) echo "run: the main window did not appear within 120 s" >&2 ;;
    3) echo "run: the main window still showed one colour after 120 s: $png" >&2 ;;
    *) echo "run: no picture of the main window (vyxshot $rc)" >&2 ;;
  esac
  # Without a person to close it: the service's stop closes the application first (TerminateApp).
  "$WINE64" "$programs/VyxService.exe" -stop || true
  wait $app || true
else
  wait $app || true
  "$WINE64" "$programs/VyxService.exe" -stop || true
fi
"$WINE64" sc query VyxService || true
