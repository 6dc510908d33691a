# Sourced by the test and run scripts: a Wine prefix in the build folder, one wineserver kept
# alive for the whole run, and an X server on a free display for programs that open windows.
WINE64=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

vyx_xvfb_pid=""

vyx_wine_start() {  # prefix folder
  export WINEPREFIX=$1
  mkdir -p "$WINEPREFIX"
  # The X server comes first: Wine's desktop process binds to the display it starts with. With
  # VYX_CALLER_DISPLAY=1 the caller's own display ($DISPLAY) is used instead of an Xvfb.
  if [ "${VYX_CALLER_DISPLAY:-0}" = 1 ] && [ -n "${DISPLAY:-}" ]; then
    vyx_wine_prefix_ready
    return
  fi
  local d=90
  while [ -e "/tmp/.X$d-lock" ] || [ -e "/tmp/.X11-unix/X$d" ]; do d=$((d + 1)); done
  Xvfb ":$d" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  vyx_xvfb_pid=$!
  export DISPLAY=":$d"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$d" ] && break; sleep 0.1; done
  vyx_wine_prefix_ready
}

vyx_wine_prefix_ready() {  # the prefix made once, pinned to Windows 7, one wineserver kept
  if [ ! -f "$WINEPREFIX/.vyx-ready" ]; then
    "$WINE64" wineboot -i >/dev/null 2>&1 || true
    "$WINESERVER" -w
    # The programs know Windows NT 5.0 to 6.2; pin the prefix to Windows 7 so a newer Wine
    # default cannot move it out of that range.
    "$WINE64" winecfg /v win7 >/dev/null 2>&1
    "$WINESERVER" -w
    touch "$WINEPREFIX/.vyx-ready"
  fi
  # The imaging engine's test drives R:, S: and T: (fixed drives, folders of the prefix); Wine
  # reads its drives when the wineserver starts.
  local drv
  for drv in r s t; do
    mkdir -p "$WINEPREFIX/vyx-drives/$drv"
    [ -e "$WINEPREFIX/dosdevices/$drv:" ] || ln -s "../vyx-drives/$drv" "$WINEPREFIX/dosdevices/$drv:"
  done
  "$WINESERVER" -p
  # A program that crashes gets its backtrace on stderr and ends: Wine's crash dialog would wait
  # for a click that never comes under Xvfb and hold the test until its time-out.
  "$WINE64" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 || true
  "$WINE64" winecfg /v win7 >/dev/null 2>&1 || true
  local v; v=$("$WINE64" winecfg /v 2>/dev/null | tr -d '\r')
  [ "$v" = "win7" ] || { echo "wine prefix reports '$v', expected win7" >&2; return 1; }

}

vyx_wine_stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  if [ -n "$vyx_xvfb_pid" ]; then
    kill "$vyx_xvfb_pid" 2>/dev/null || true
    wait "$vyx_xvfb_pid" 2>/dev/null || true
    vyx_xvfb_pid=""
  fi
}
