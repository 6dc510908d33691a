#!/usr/bin/env bash
# The imaging tool names its texts: no text, message or dialog of the language library is passed
# by its bare number (a number beside an id is passed through its name, e.g. IDS_ASK_OVERWRITE).
# Prints each call that passes a number and fails when there is one.
set -u
src=${1:?the imaging folder}
calls='(Res|LoadResString|LoadText|Text|Warn|Printf|Refuse|SetStatusText|ShowBox|SetTitle|SetDlgItemText|GetDlgItem|SubclassDlgItem|LoadString|FormatMessage|MAKEINTRESOURCEW?)'
found=$(grep -rnE "\b${calls}\(\s*[0-9]{3,}" "$src" --include='*.cpp' --include='*.h')
if [ -n "$found" ]; then
  echo "bare resource numbers in the imaging tool:"
  echo "$found"
  exit 1
fi
echo "no bare resource numbers in $src"
