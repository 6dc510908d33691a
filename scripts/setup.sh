#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian 12 machine.
# Runs as root, asks nothing, and does nothing noticeable when all is there.
set -euo pipefail

packages=(
  cmake ninja-build ccache googletest
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools
  libwine-dev wine64 wine64-tools
  xvfb xauth
  python3 python3-pyftpdlib openssl osslsigncode
  genisoimage xorriso
  libcrypto++-utils
  libz-mingw-w64-dev
  dpkg-dev
  gcc make tcl
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

# TinyXML and SQLite come as Debian source; apt-get source needs a deb-src entry (SQLite's one-file
# form is then made with the host's gcc, make and tclsh).
srcfile=/etc/apt/sources.list.d/vyx-deb-src.sources
need_update=0
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
  cat >"$srcfile" <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
  need_update=1
fi

if [ ${#missing[@]} -gt 0 ] || [ $need_update -eq 1 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq >/dev/null
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
exit 0
