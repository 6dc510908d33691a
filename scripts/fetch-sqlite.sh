#!/usr/bin/env bash
# Unpacks Debian's sqlite3 source package (patches applied) into $1, makes the one-file form of the
# library (sqlite3.c, sqlite3.h) from it with the package's own tools, and prints that folder.
# Needs a host C compiler, make and tclsh (scripts/setup.sh installs them).
set -euo pipefail
dest=$1
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)
out=$dest/amalgamation
if [ -f "$out/sqlite3.c" ] && [ -f "$out/sqlite3.h" ]; then
  echo "$out"
  exit 0
fi
src=$(find "$dest" -maxdepth 2 -name main.mk -path '*sqlite3-*' -printf '%h\n' 2>/dev/null | head -n1)
if [ -z "$src" ]; then
  ( cd "$dest" && apt-get source -qq sqlite3 >/dev/null 2>&1 ) || { echo "apt-get source sqlite3 failed (is there a deb-src entry? run scripts/setup.sh)" >&2; exit 1; }
  src=$(find "$dest" -maxdepth 2 -name main.mk -path '*sqlite3-*' -printf '%h\n' | head -n1)
fi
[ -n "$src" ] || { echo "sqlite3 source not found under $dest" >&2; exit 1; }
grep -q '^3\.' "$src/VERSION" || { echo "unexpected sqlite3 version in $src" >&2; exit 1; }
# The generators (lemon, mkkeywordhash, the Tcl scripts) run on this machine; only the target
# compiler builds the library itself, from the generated sqlite3.c.
work=$dest/generate
rm -rf "$work" "$out.tmp"
mkdir -p "$work"
( cd "$work" && make -s -f "$src/main.mk" TOP="$src" BCC="gcc -O1" TCC=gcc TCCX="gcc -I. -I$src/src" \
    NAWK=awk TCLSH_CMD=tclsh AR="ar cr" RANLIB=ranlib THREADLIB= TLIBS= READLINE_FLAGS= LIBREADLINE= \
    EXE= USLEEP= sqlite3.c >"$work/make.log" 2>&1 ) || { echo "making sqlite3.c failed; see $work/make.log" >&2; exit 1; }
mkdir -p "$out.tmp"
cp "$work/sqlite3.c" "$work/sqlite3.h" "$out.tmp/"
cp "$src/LICENSE.md" "$out.tmp/" 2>/dev/null || true
rm -rf "$out"
mv "$out.tmp" "$out"
rm -rf "$work"
echo "$out"
