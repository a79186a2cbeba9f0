#!/usr/bin/env bash
# Configures the source tree $1 where no xorriso can be found (every folder
# of PATH and the usual program folders hidden from CMake's search) and
# expects the configuration to stop with a message that names xorriso,
# rather than a build without the demo disc.
#
#   no-xorriso.sh SOURCE_DIR GENERATOR MAKE_PROGRAM C_COMPILER CXX_COMPILER
set -euo pipefail

if (($# != 5)); then
  echo "usage: $0 SOURCE_DIR GENERATOR MAKE_PROGRAM C_COMPILER CXX_COMPILER" >&2
  exit 2
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/cdkit-no-xorriso-XXXXXX")
trap 'rm -rf "$work"' EXIT

hidden="/usr/local/sbin;/usr/local/bin;/usr/sbin;/usr/bin;/sbin;/bin;${PATH//:/;}"
status=0
out=$(cmake -S "$1" -B "$work" -G "$2" -DCMAKE_MAKE_PROGRAM="$3" \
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
