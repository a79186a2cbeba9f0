#!/usr/bin/env bash
# The README's two set-up commands (the lines starting "./setup.sh build &&"
# and "./setup.sh test &&") stand word for word in CI's script, so CI runs
# what a newcomer runs.
#
#   readme-ci.sh README CI_SCRIPT
set -euo pipefail

if (($# != 2)) || [[ ! -f $1 || ! -f $2 ]]; then
  echo "usage: $0 README CI_SCRIPT" >&2
  exit 2
fi
failed=0
for group in build test; do
  command=$(grep -m 1 "^\./setup\.sh $group && " "$1") ||
    { echo "FAIL $1 has no line starting './setup.sh $group && '"; failed=1; continue; }
  if grep -qxF -- "$command" "$2"; then
    echo "ok   $command"
  else
    echo "FAIL $2 does not run, as a line of its own: $command"
    failed=1
  fi
done
exit "$failed"
