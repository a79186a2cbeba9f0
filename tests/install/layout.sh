#!/usr/bin/env bash
# Installs the build tree $1 into a fresh prefix with cmake --install, checks
# that exactly the expected files land there (programs in bin/, the libraries
# they load in lib/cdkit/, man pages, README, the pages of DOCS_DIR and
# licence), moves the prefix
# elsewhere and runs the main job on the demo disc $2 from the moved
# programs: they must find their libraries relative to themselves.
#
#   layout.sh BUILD_DIR DEMO_ISO DOCS_DIR PROGRAM...
set -euo pipefail

if (($# < 4)) || [[ ! -d $1 || ! -d $3 ]]; then
  echo "usage: $0 BUILD_DIR DEMO_ISO DOCS_DIR PROGRAM..." >&2
  exit 2
fi
build=$1 demo=$2 docs=$3
shift 3
here=$(cd "$(dirname "$0")" && pwd)
[[ -f $demo ]] || { echo "layout.sh: no demo disc $demo" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/cdkit-install-XXXXXX")
trap 'rm -rf "$work"' EXIT

cmake --install "$build" --prefix "$work/first" >/dev/null

expected=(lib/cdkit/libelbyecc.so lib/cdkit/libwnaspi32.so
  share/doc/cdkit/LICENSE share/doc/cdkit/README.md)
for page in "$docs"/*.md; do
  expected+=("share/doc/cdkit/docs/$(basename "$page")")
done
for program in "$@"; do
  expected+=("bin/$program" "share/man/man1/$program.1.gz")
done
diff -u <(printf '%s\n' "${expected[@]}" | sort) \
  <(cd "$work/first" && find . -type f -printf '%P\n' | sort) ||
  { echo "FAIL the installed files differ from the list above (-: missing, +: extra)"; exit 1; }

# A moved install: nothing in it may depend on where it was put.
mv "$work/first" "$work/moved"
prefix=$work/moved
"$here/runpath.sh" "$prefix/bin" >/dev/null
"$here/runpath.sh" "$prefix/lib/cdkit" >/dev/null

mkdir "$work/job"
cp "$demo" "$work/job/demo.iso"
cd "$work/job"
run() { env -u LD_LIBRARY_PATH "$prefix/bin/$@"; }
run rawgrab ./demo.iso >rawgrab.out || { echo "FAIL rawgrab ./demo.iso ended with $?"; exit 1; }
run slicer sector.dat sector_src.dat 37632 39984 >/dev/null 2>&1
# eccprobe loads libelbyecc.so, which only ../lib/cdkit/ holds.
out=$(run eccprobe) || { echo "FAIL eccprobe ended with $?: $out"; exit 1; }
first=$(head -n 1 <<<"$out")
[[ $first == " ^^^^^^^^^^^^^^^^^^^^^^^ SECTOR OK ^^^^^^^^^^^^^^^^^^^^^^^ " ]] ||
  { echo "FAIL eccprobe's first line: '$first'"; exit 1; }
cmp -s sector_src.dat sector_dst.dat || { echo "FAIL eccprobe changed a good sector"; exit 1; }

if command -v man >/dev/null; then
  page=$(MANWIDTH=80 man -l "$prefix/share/man/man1/subpack.1.gz" 2>&1)
  grep -q '^NAME' <<<"$page" && grep -q 'subpack - print the eight subchannels' <<<"$page" ||
    { echo "FAIL man -l subpack.1.gz:"; echo "$page"; exit 1; }
fi
echo "layout.sh: ${#expected[@]} files installed; the moved install runs the main job"
