#!/usr/bin/env bash
# Signed programs for the update tests, made at test time: two certificates made here by openssl
# (the product's and a foreign one, neither in any store) and the recorder and the updater signed
# with them by osslsigncode.
# Usage: sign-fixtures.sh <out folder> <Recorder.exe> <UpdateApp.exe>
set -euo pipefail
out=$1 recorder=$2 updater=$3
rm -rf "$out"
mkdir -p "$out"
cd "$out"
for who in ours foreign; do
  openssl req -x509 -newkey rsa:2048 -nodes -days 3 -subj "/CN=Update test $who" \
    -keyout "$who.key" -out "$who.pem" >/dev/null 2>&1
done
sign() {  # cert in out
  osslsigncode sign -certs "$1.pem" -key "$1.key" -h sha256 -in "$2" -out "$3" >/dev/null
}
cp "$recorder" setup-unsigned.exe
sign ours "$recorder" reference.exe
sign ours "$recorder" setup-signed.exe
sign foreign "$recorder" setup-foreign.exe
# One changed byte inside the signed code: the digest no longer matches.
cp setup-signed.exe setup-changed.exe
printf '\x5a' | dd of=setup-changed.exe bs=1 seek=1100 conv=notrunc status=none
sign ours "$updater" UpdateApp-signed.exe
sign foreign "$updater" UpdateApp-foreign.exe
touch ready
