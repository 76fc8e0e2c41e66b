#!/usr/bin/env bash
# The bash completion offers every long option of the tool's --help, nothing
# after an option that takes a value, and file names for the input and for
# the picture. Usage: completion.sh TOOL SCRIPT
set -euo pipefail
tool="$1"
# shellcheck source=/dev/null
source "$2"

offered() {
  COMP_WORDS=("$tool" "$@")
  COMP_CWORD=$#
  _arcfit
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}"
}
fail() {
  echo "completion: $*" >&2
  exit 1
}

[ "$(offered --ra)" = --radius ] || fail "--ra does not give --radius"
help="$("$tool" --help | grep -oE '^  (-[a-z], )?--[a-z-]+' | sed 's/.*, //; s/^ *//' | sort)"
[ "$(offered -- | sort)" = "$help" ] || fail "the options offered are not those of --help"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT
touch "$dir/points.csv"
[ -z "$(offered --radius "$dir/po")" ] || fail "a radius offered a file"
[ "$(offered --svg "$dir/po")" = "$dir/points.csv" ] || fail "--svg offered no file"
[ "$(offered --residuals-csv "$dir/po")" = "$dir/points.csv" ] || fail "--residuals-csv offered no file"
[ "$(offered --radius 1 "$dir/po")" = "$dir/points.csv" ] || fail "no input file offered"
