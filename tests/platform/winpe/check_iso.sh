#!/usr/bin/env bash
# Checks an ISO image a Wine test left, from the Linux side: check_iso.sh <folder> <name>
# <folder>/<name>.iso must be an ISO 9660 image whose Joliet tree holds exactly the paths listed
# in <name>.files (one a line), whose primary tree has the same number of entries, and whose El
# Torito catalogue has one bootable no-emulation x86 entry loading <folder>/etfsboot.com. With
# <name>.readme, the file "/A long folder name/Readme for the recovery disc.txt" holds its text.
set -euo pipefail
dir=$1 name=$2
iso=$dir/$name.iso
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -f "$iso" ] || fail "no image $iso (the Wine test did not run)"
info=$(isoinfo -d -i "$iso")
grep -q '^Joliet with UCS level 3 found' <<<"$info" || fail "no Joliet tree: $info"
grep -q 'El Torito VD version 1 found' <<<"$info" || fail "no El Torito boot record: $info"
# The Joliet tree: every listed path, and nothing else (folders are the listed files' parents).
joliet=$(isoinfo -J -j iso8859-1 -f -i "$iso" | iconv -f ISO-8859-1 -t UTF-8 | sed 's/;1$//' | LC_ALL=C sort)
expected=$( (cat "$dir/$name.files"; while read -r f; do d=$(dirname "$f"); while [ "$d" != / ]; do echo "$d"; d=$(dirname "$d"); done; done <"$dir/$name.files") | LC_ALL=C sort -u)
[ "$joliet" = "$expected" ] || fail "Joliet tree differs:"$'\n'"$(diff <(echo "$expected") <(echo "$joliet") || true)"
primary=$(isoinfo -f -i "$iso" | wc -l)
[ "$primary" -eq "$(wc -l <<<"$expected")" ] || fail "the primary tree has $primary entries"
if isoinfo -f -i "$iso" | grep -q '[a-z ]'; then fail "primary names are not d-characters"; fi
report=$(xorriso -indev "$iso" -report_el_torito plain 2>/dev/null)
grep -Eq 'El Torito boot img :   1  BIOS  y   none  0x0000  0x00      4' <<<"$report" || fail "boot entry: $report"
lba=$(awk '/El Torito boot img :/ {print $NF}' <<<"$report")
cmp <(dd if="$iso" bs=2048 skip="$lba" count=1 status=none) "$dir/etfsboot.com" || fail "the boot entry does not load etfsboot.com"
if [ -f "$dir/$name.readme" ]; then
  got=$(isoinfo -J -i "$iso" -x "/A long folder name/Readme for the recovery disc.txt;1")
  [ "$got" = "$(cat "$dir/$name.readme")" ] || fail "file content through Joliet: '$got'"
fi
echo "ok: $iso ($(wc -l <<<"$expected") Joliet entries, boot image at sector $lba)"
