#!/usr/bin/env bash
# Configures the source tree $1 where no xorriso can be found and expects the
# configuration to stop with a message that names xorriso, rather than a
# build without the demo disc. CMake searches a folder that holds a link to
# every program on PATH but xorriso; the folders themselves are hidden from
# it.
#
#   no-xorriso.sh SOURCE_DIR GENERATOR MAKE_PROGRAM C_COMPILER CXX_COMPILER
set -euo pipefail

if (($# != 5)); then
  echo "usage: $0 SOURCE_DIR GENERATOR MAKE_PROGRAM C_COMPILER CXX_COMPILER" >&2
  exit 2
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/cdkit-no-xorriso-XXXXXX")
trap 'rm -rf "$work"' EXIT

mkdir "$work/programs"
IFS=: read -r -a path <<<"$PATH"
for dir in "${path[@]}"; do
  # A name already linked from an earlier folder stays as it is, as on PATH.
  [[ -d $dir ]] && find "$dir" -maxdepth 1 ! -type d ! -name xorriso \
    -exec ln -s -t "$work/programs" {} + 2>/dev/null || true
done
hidden="/usr/local/sbin;/usr/local/bin;/usr/sbin;/usr/bin;/sbin;/bin;${PATH//:/;}"
status=0
out=$(PATH=$work/programs cmake -S "$1" -B "$work/build" -G "$2" -DCMAKE_MAKE_PROGRAM="$3" \
  -DCMAKE_C_COMPILER="$4" -DCMAKE_CXX_COMPILER="$5" -DCMAKE_IGNORE_PATH="$hidden" 2>&1) ||
  status=$?
if ((status == 0)); then
  echo "FAIL the configuration went through without xorriso:"
  echo "$out"
  exit 1
fi
if ! grep -q 'xorriso is missing' <<<"$out"; then
  echo "FAIL the configuration failed, but not for xorriso:"
  echo "$out"
  exit 1
fi
echo "no-xorriso.sh: the configuration stops and says:"
sed -n '/xorriso is missing/,/^$/p' <<<"$out"
