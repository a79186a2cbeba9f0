#!/usr/bin/env bash
# Lints every man page (*.1) in the folder given as $1: groff with all
# warnings (through man and directly) and, when it is installed, mandoc.
# Prints each page that warns with its warnings and exits non-zero if any does.
set -euo pipefail

if (($# != 1)) || [[ ! -d $1 ]]; then
  echo "usage: $0 MAN_FOLDER" >&2
  exit 2
fi
dir=$1

for tool in man groff; do
  if ! command -v "$tool" >/dev/null; then
    echo "lint.sh: $tool is not installed" >&2
    exit 2
  fi
done
have_mandoc=1
if ! command -v mandoc >/dev/null; then
  have_mandoc=0
  echo "lint.sh: mandoc is not installed; skipping the mandoc check"
fi

shopt -s nullglob
pages=("$dir"/*.1)
if ((${#pages[@]} == 0)); then
  echo "lint.sh: no *.1 pages in $dir" >&2
  exit 1
fi

failed=0
for page in "${pages[@]}"; do
  warnings=""
  # man with groff -ww; its warnings go to standard error.
  out=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 \
    man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null) || out+=$'\n'"(man exited $?)"
  [[ -n $out ]] && warnings+="man --warnings:"$'\n'"$out"$'\n'
  # groff directly: nothing at all may be printed.
  out=$(groff -man -ww -z "$page" 2>&1) || out+=$'\n'"(groff exited $?)"
  [[ -n $out ]] && warnings+="groff -man -ww -z:"$'\n'"$out"$'\n'
  if ((have_mandoc)); then
    out=$(mandoc -T lint -W warning "$page" 2>&1) || out+=$'\n'"(mandoc exited $?)"
    [[ -n $out ]] && warnings+="mandoc -T lint -W warning:"$'\n'"$out"$'\n'
  fi
  if [[ -n $warnings ]]; then
    failed=1
    printf 'FAIL %s\n%s\n' "$page" "$warnings"
  else
    printf 'ok   %s\n' "$page"
  fi
done

if ((failed)); then
  echo "lint.sh: some pages warn" >&2
  exit 1
fi
echo "lint.sh: ${#pages[@]} pages clean"
