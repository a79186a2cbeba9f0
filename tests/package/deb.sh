#!/usr/bin/env bash
# Makes the Debian package of the build tree $1 with cpack into the folder
# $2, where it must come out as the file $3; checks its dependencies
# (computed by dpkg-shlibdeps) and its files, and runs lintian on it: any
# error fails.
#
#   deb.sh BUILD_DIR OUT_DIR DEB
set -euo pipefail

if (($# != 3)) || [[ ! -f $1/CPackConfig.cmake ]]; then
  echo "usage: $0 BUILD_DIR OUT_DIR DEB (BUILD_DIR configured with CPack)" >&2
  exit 2
fi
build=$1 out=$2 deb=$3
for tool in cpack dpkg-deb dpkg-shlibdeps lintian; do
  command -v "$tool" >/dev/null ||
    { echo "deb.sh: $tool is not installed (./setup.sh test installs it)" >&2; exit 1; }
done

rm -rf "$out"
mkdir -p "$out"
cpack -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1 ||
  { cat "$out/cpack.log"; echo "FAIL cpack -G DEB"; exit 1; }
[[ -f $deb ]] || { ls "$out"; echo "FAIL no $deb"; exit 1; }
echo "$(basename "$deb"): $(stat -c %s "$deb") bytes"

failed=0
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
# What the programs and libraries link: the C and C++ run-time libraries.
for library in libc6 libstdc++6 libgcc-s1; do
  [[ ,$depends, == *", $library ("* || ,$depends, == *",$library ("* ]] ||
    { echo "FAIL Depends lacks $library"; failed=1; }
done

files=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for file in ./usr/bin/rawgrab ./usr/lib/cdkit/libelbyecc.so ./usr/lib/cdkit/libwnaspi32.so \
  ./usr/share/man/man1/rawgrab.1.gz ./usr/share/doc/cdkit/copyright \
  ./usr/share/doc/cdkit/changelog.gz ./usr/share/doc/cdkit/README.md \
  ./usr/share/doc/cdkit/docs/tests.md; do
  grep -qxF "$file" <<<"$files" || { echo "FAIL the package lacks $file"; failed=1; }
done
cmp -s <(dpkg-deb --fsys-tarfile "$deb" | tar -xOf - ./usr/share/doc/cdkit/copyright) \
  "$(dirname "$0")/../../LICENSE" || { echo "FAIL copyright is not LICENSE"; failed=1; }

# lintian's status is non-zero when it reports an error; its tags are shown
# either way (warnings and notes do not fail).
status=0
report=$(lintian --fail-on error "$deb" 2>&1) || status=$?
echo "lintian:"
grep -v 'running with root privileges' <<<"$report" || echo "(nothing to report)"
((status == 0)) || { echo "FAIL lintian reports errors (status $status)"; failed=1; }
exit "$failed"
