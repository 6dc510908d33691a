#!/usr/bin/env bash
# Checks that the main application's areas include only downwards:
#
#   program  ->  views, wizards  ->  jobs  ->  shell  ->  update  ->  ui (the UI kit)
#
# An area may include its own headers and those of any area below it, never one above it nor
# one beside it (views and wizards know nothing of each other). Every include between the areas
# is listed; the check fails on the first-listed kind that points up or sideways. The application
# class (shell/CKestBackXApp.h) is the shell's own: the other areas read its state through
# IAppContext and ask for its commands through IAppCommands, so only the shell and the program
# include it.
# Usage: scripts/check-app-layers.sh [app folder]   (default: the app folder of this tree)
set -euo pipefail
app=${1:-$(cd "$(dirname "$0")/.." && pwd)/app}
cd "$app"

# The area of a file, from its folder: its name and its rank (higher ranks stand above).
area_of() {
    case "$1" in
        shell/ui/*) echo "ui 0" ;;
        shell/update/*) echo "update 1" ;;
        shell/*) echo "shell 2" ;;
        jobs/*) echo "jobs 3" ;;
        views/*) echo "views 4" ;;
        wizards/*) echo "wizards 4" ;;
        program/*) echo "program 5" ;;
        *) echo "" ;;
    esac
}

# Every header of the application, by its file name (the areas' include folders are searched by
# name, so a name belongs to one area).
declare -A header_area
while IFS= read -r header; do
    name=${header##*/}
    if [ -n "${header_area[$name]:-}" ]; then
        echo "layers: the header name $name is in two places (${header_area[$name]} and $header)" >&2
        exit 2
    fi
    header_area[$name]=$header
done < <(find . -name '*.h' -printf '%P\n' | sort)

up=0
listed=0
private=0
while IFS= read -r source; do
    read -r from from_rank <<<"$(area_of "$source")"
    [ -n "$from" ] || continue
    while IFS= read -r included; do
        name=${included##*/}
        target=${header_area[$name]:-}
        [ -n "$target" ] || continue
        read -r to to_rank <<<"$(area_of "$target")"
        if [ "$name" = CKestBackXApp.h ] && [ "$from" != shell ] && [ "$from" != program ]; then
            echo "private: $source ($from) includes $target, the application class (IAppContext, IAppCommands)"
            private=$((private + 1))
        fi
        [ -n "$to" ] && [ "$to" != "$from" ] || continue
        listed=$((listed + 1))
        if [ "$to_rank" -ge "$from_rank" ]; then
            echo "up: $source ($from) includes $target ($to)"
            up=$((up + 1))
        else
            echo "down: $source ($from) includes $target ($to)"
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$source")
done < <(find . \( -name '*.cpp' -o -name '*.h' \) -printf '%P\n' | sort)

echo "layers: $listed includes between areas, $up pointing up or sideways"
if [ "$private" -gt 0 ]; then
    echo "layers: $private includes of the application class outside the shell and the program"
fi
[ "$up" -eq 0 ] && [ "$private" -eq 0 ]
