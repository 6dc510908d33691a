#!/usr/bin/env bash
# Installs what is missing, builds the 32-bit and the 64-bit targets, and runs every test under Wine.
# Usage: scripts/test.sh [ctest arguments...]   (build folder: $VYX_BUILD, default ./build)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VYX_BUILD:-$top/build}
jobs=${VYX_JOBS:-$(nproc)}

if [ "$(id -u)" -eq 0 ]; then
  "$top/scripts/setup.sh"
else
  sudo -n "$top/scripts/setup.sh"
fi

tinyxml=$("$top/scripts/fetch-tinyxml.sh" "$build/_deps/tinyxml")
sqlite=$("$top/scripts/fetch-sqlite.sh" "$build/_deps/sqlite")

# Compiler cache outside the clone, shared by every checkout of this machine: paths below the
# checkout are made relative so that two clones hit the same entries.
export CCACHE_DIR=${CCACHE_DIR:-/var/cache/vyx-ccache}
export CCACHE_BASEDIR=$top
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-8G}
export CCACHE_NOHASHDIR=1  # the build folder differs between checkouts
launcher=()
if command -v ccache >/dev/null 2>&1; then
  mkdir -p "$CCACHE_DIR"
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

configure() {  # folder toolchain [options]
  local dir=$1 tc=$2; shift 2
  if [ ! -f "$dir/build.ninja" ]; then
    cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/$tc" "${launcher[@]}" \
      -DVYX_TINYXML_DIR="$tinyxml" -DVYX_SQLITE_DIR="$sqlite" "$@" >/dev/null
  fi
}

# The shipping 32-bit build, programs and tests, built in full (this machine cannot run it).
configure "$build/win32" toolchain-i686-w64-mingw32.cmake
cmake --build "$build/win32" -j "$jobs"
# The 64-bit build the tests run.
configure "$build/win64" toolchain-x86_64-w64-mingw32.cmake
cmake --build "$build/win64" -j "$jobs"

source "$top/scripts/wine-env.sh"
vyx_wine_start "$build/wineprefix"
trap vyx_wine_stop EXIT

cd "$build/win64"
ctest --output-on-failure --timeout 600 -j "$jobs" "$@"
