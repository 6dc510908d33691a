# Sourced by the test and run scripts: set-up of the machine, the outside sources, the compiler
# cache and one configuration per target folder, the same for both scripts, so that they share
# the build folders (the run script only builds less: the programs of the program folder).
# Expects $top (the checkout) and $build (the build folder).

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
# The window layer's precompiled headers: ccache's documented settings for them.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
vyx_launcher=()
if command -v ccache >/dev/null 2>&1; then
  mkdir -p "$CCACHE_DIR"
  vyx_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi

# vyx_configure folder toolchain: configures a build folder once, with the tests (a folder that
# an older run script configured without them gets them back).
vyx_configure() {
  local dir=$1 tc=$2
  if [ ! -f "$dir/build.ninja" ] || grep -q '^VYX_BUILD_TESTS:BOOL=OFF' "$dir/CMakeCache.txt" 2>/dev/null; then
    cmake -S "$top" -B "$dir" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$top/cmake/$tc" "${vyx_launcher[@]}" \
      -DVYX_TINYXML_DIR="$tinyxml" -DVYX_SQLITE_DIR="$sqlite" -DVYX_BUILD_TESTS=ON -DVYX_UNITY=ON >/dev/null
  fi
}
