#!/usr/bin/env bash
# Runs a code block that the documentation marks as an example: a fenced
# block whose info string starts with "sh example". The block runs with
# bash -e in a fresh copy of the source tree (every file but .git and the
# build trees), where "build" is a link to the build tree BUILD_DIR, so that
# build/bin/rawgrab and build/demo/demo.iso are the programs and disc already
# built. Words after "sh example" in the info string:
#
#   needs=CMD[,CMD...]  commands the block runs that the machine may lack:
#                       where one is missing the block is skipped (status 77)
#                       with that reason
#   creates=GLOB        after the block, files matching GLOB (in the copy)
#                       must exist
#   label=, timeout=    read by CMake for the block's test (tests/docs/)
#
#   examples.sh SOURCE_DIR BUILD_DIR FILE [N]
#
# FILE is relative to SOURCE_DIR; N is the block's number in FILE, from 1.
# Without N every marked block of FILE runs in turn, each in a copy of its own.
set -uo pipefail

if (($# < 3 || $# > 4)) || [[ ! -d $1 || ! -d $2 || ! -f $1/$3 ]]; then
  echo "usage: $0 SOURCE_DIR BUILD_DIR FILE [N]" >&2
  exit 2
fi
source_dir=$(cd "$1" && pwd) build_dir=$(cd "$2" && pwd) file=$3 only=${4:-}

# split_blocks FILE DIR: each marked block N of FILE as DIR/N.sh, its info string
# (the words after "sh example") as DIR/N.info; an unterminated block fails.
split_blocks() {
  awk -v dir="$2" '
    inside && /^```[ \t]*$/ { inside = 0; close(body); next }
    inside { print > body; next }
    /^```sh example([ \t]|$)/ {
      inside = 1; n++; body = dir "/" n ".sh"
      info = $0; sub(/^```sh example[ \t]*/, "", info)
      print info > (dir "/" n ".info"); close(dir "/" n ".info")
      printf "" > body
      next
    }
    END { if (inside) { print FILENAME ": unterminated example block" > "/dev/stderr"; exit 1 } }
  ' "$1"
}

# copy_tree DEST: the source tree without .git and without build trees (a
# top-level folder named build* or holding a CMakeCache.txt), so it works in
# an unpacked tarball as in a clone.
copy_tree() {
  local excludes=(--exclude=./.git --exclude='./build*') dir
  for dir in "$source_dir"/*/; do
    [[ -f $dir/CMakeCache.txt ]] && excludes+=(--exclude="./$(basename "$dir")")
  done
  tar -C "$source_dir" "${excludes[@]}" -cf - . | tar -C "$1" -xf -
}

# run_block N: 0 passed, 77 skipped, 1 failed.
run_block() {
  local n=$1 word needs=() creates="" copy status
  for word in $(<"$blocks/$n.info"); do
    case $word in
      needs=*) IFS=, read -ra needs <<<"${word#needs=}" ;;
      creates=*) creates=${word#creates=} ;;
    esac
  done
  for word in "${needs[@]}"; do
    if ! command -v "$word" >/dev/null; then
      echo "SKIP $file example $n: needs $word, which is not installed"
      return 77
    fi
  done
  copy=$(mktemp -d "${TMPDIR:-/tmp}/cdkit-example-XXXXXX")
  copy_tree "$copy"
  ln -s "$build_dir" "$copy/build"
  echo "---- $file example $n, in a copy of the tree ($copy):"
  cat "$blocks/$n.sh"
  echo "---- output:"
  local start=$SECONDS
  (cd "$copy" && bash -e "$blocks/$n.sh")
  status=$?
  echo "---- status $status after $((SECONDS - start)) s"
  if ((status == 0)) && [[ -n $creates ]]; then
    if compgen -G "$copy/$creates" >/dev/null; then
      echo "---- $creates:"
      (cd "$copy" && ls -d $creates)
    else
      echo "no file matches $creates"
      status=1
    fi
  fi
  rm -rf "$copy"
  if ((status != 0)); then
    echo "FAIL $file example $n (status $status)"
    return 1
  fi
  echo "ok   $file example $n"
}

blocks=$(mktemp -d "${TMPDIR:-/tmp}/cdkit-blocks-XXXXXX")
trap 'rm -rf "$blocks"' EXIT
split_blocks "$source_dir/$file" "$blocks" || exit 1
count=$(find "$blocks" -name '*.sh' | wc -l)
if [[ -n $only ]]; then
  ((only >= 1 && only <= count)) || { echo "$file has no example $only (it has $count)"; exit 1; }
  run_block "$only"
  exit
fi
failed=0 passed=0
for ((n = 1; n <= count; n++)); do
  run_block "$n"
  case $? in 0) ((++passed)) ;; 77) ;; *) failed=1 ;; esac
done
((failed)) && exit 1
# Every block skipped: the whole run is skipped.
((passed == 0 && count > 0)) && exit 77
exit 0
