#!/usr/bin/env bash
# Checks that the man folder $1 holds exactly one section 1 page for each
# program named after it: none missing, none left over.
set -euo pipefail

if (($# < 2)) || [[ ! -d $1 ]]; then
  echo "usage: $0 MAN_FOLDER PROGRAM..." >&2
  exit 2
fi
dir=$1
shift

failed=0
declare -A program
for name in "$@"; do
  program[$name]=1
  if [[ ! -f $dir/$name.1 ]]; then
    echo "FAIL $name has no man page $dir/$name.1"
    failed=1
  fi
done
for page in "$dir"/*.1; do
  [[ -e $page ]] || continue
  name=$(basename "$page" .1)
  if [[ -z ${program[$name]:-} ]]; then
    echo "FAIL $page belongs to no program"
    failed=1
  fi
done
((failed == 0)) || exit 1
echo "pages.sh: a page for each of the $# programs"
