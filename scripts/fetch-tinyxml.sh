#!/usr/bin/env bash
# Unpacks Debian's tinyxml source package (patches applied) into $1 and prints the source folder.
set -euo pipefail
dest=$1
mkdir -p "$dest"
found=$(find "$dest" -maxdepth 2 -name tinyxml.cpp -printf '%h\n' 2>/dev/null | head -n1)
if [ -z "$found" ]; then
  ( cd "$dest" && apt-get source -qq tinyxml >/dev/null 2>&1 ) || { echo "apt-get source tinyxml failed (is there a deb-src entry? run scripts/setup.sh)" >&2; exit 1; }
  found=$(find "$dest" -maxdepth 2 -name tinyxml.cpp -printf '%h\n' | head -n1)
fi
[ -n "$found" ] || { echo "tinyxml.cpp not found under $dest" >&2; exit 1; }
# Debian's package forces TIXML_USE_STL into the header for its own build; we build without it,
# so that one patch is reversed and the others (the security fixes) stay.
if grep -q '^[[:space:]]*#define TIXML_USE_STL' "$found/tinyxml.h"; then
  ( cd "$found" && patch -s -R -p1 < debian/patches/enforce-use-stl.patch )
fi
grep -q '^[[:space:]]*#define TIXML_USE_STL' "$found/tinyxml.h" && { echo "tinyxml.h still forces TIXML_USE_STL" >&2; exit 1; }
grep -q 'TIXML_MAJOR_VERSION = 2' "$found/tinyxml.h" && grep -q 'TIXML_MINOR_VERSION = 6' "$found/tinyxml.h" || { echo "unexpected tinyxml version in $found" >&2; exit 1; }
echo "$found"
