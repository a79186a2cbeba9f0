#!/usr/bin/env bash
# Fails when a program or library in the folder $1 carries a run-time search
# path (RPATH or RUNPATH) with an empty entry or one relative to the working
# directory: the dynamic loader reads such an entry as the directory the
# program happens to run in, so a library planted there would be loaded.
# Entries that start with / or $ORIGIN are fine.
set -euo pipefail

if (($# != 1)) || [[ ! -d $1 ]]; then
  echo "usage: $0 FOLDER" >&2
  exit 2
fi
command -v readelf >/dev/null || { echo "runpath.sh: readelf is not installed" >&2; exit 2; }

checked=0
failed=0
for file in "$1"/*; do
  [[ -f $file ]] || continue
  # Only ELF files: the magic number 7F 'E' 'L' 'F'.
  [[ $(head -c 4 "$file" | od -An -tx1 | tr -d ' ') == 7f454c46 ]] || continue
  checked=$((checked + 1))
  while read -r kind path; do
    # An entry list "a::b" or ":a" or "a:" has empty entries; split keeping them.
    IFS=: read -r -a entries <<<"$path:"
    for entry in "${entries[@]}"; do
      case $entry in
        /* | '$ORIGIN' | '$ORIGIN/'* | '${ORIGIN}' | '${ORIGIN}/'*) ;;
        *)
          echo "FAIL $file: $kind [$path] has the entry '$entry'"
          failed=1
          break
          ;;
      esac
    done
  done < <(LC_ALL=C readelf -d "$file" |
    sed -n 's/.*(\(RPATH\|RUNPATH\)).*path: \[\(.*\)\]$/\1 \2/p')
done

if ((checked == 0)); then
  echo "runpath.sh: no ELF files in $1" >&2
  exit 1
fi
((failed == 0)) || exit 1
echo "runpath.sh: $checked files, no search path that the working directory can feed"
