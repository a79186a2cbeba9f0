#!/usr/bin/env bash
# Installs the package $1 in a bare Debian 12 root (debootstrap --variant=
# minbase bookworm) and runs the main job there from the installed programs:
# rawgrab ./demo.iso, subpack, slicer and eccprobe on the demo disc $2, then
# `man subpack`. The bare root is made once and kept as a tar file in the
# folder $3; each run unpacks a fresh copy of it.
#
#   bookworm.sh DEB DEMO_ISO CACHE_DIR
#
# Exits 77 (skipped) with the reason where no root can be made or entered:
# not root, no debootstrap, no mirror, no namespaces. The root gets its own
# /proc in a private mount namespace and only the device nodes debootstrap
# makes (null, zero, full, random, tty ...): never the host's /dev.
set -euo pipefail

if (($# != 3)) || [[ ! -f $1 || ! -f $2 ]]; then
  echo "usage: $0 DEB DEMO_ISO CACHE_DIR" >&2
  exit 2
fi
deb=$(realpath "$1") demo=$(realpath "$2") cache=$3
skip() { echo "SKIP: $*"; exit 77; }

((EUID == 0)) || skip "debootstrap and chroot need root"
command -v debootstrap >/dev/null || skip "debootstrap is not installed (./setup.sh test installs it)"
unshare --mount --pid --fork true 2>/dev/null ||
  skip "no mount and process namespaces here (unshare refused)"

# The Debian mirror this machine's apt uses for bookworm, from its sources
# (one-line or deb822 form); Debian's own redirector if none names it.
mirror() {
  local file
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    awk '$1 == "deb" { for (i = 2; i <= NF; i++) if ($i !~ /^\[/) break;
                       if ($(i + 1) == "bookworm") { print $i; exit } }' "$file"
  done
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    awk 'BEGIN { RS = ""; FS = "\n" }
         { uris = ""; suites = ""
           for (i = 1; i <= NF; i++) {
             if ($i ~ /^URIs:/) uris = substr($i, 6)
             if ($i ~ /^Suites:/) suites = " " substr($i, 8) " "
           }
           if (suites ~ / bookworm /) { split(uris, u, " "); print u[1]; exit } }' "$file"
  done
  echo http://deb.debian.org/debian
}
urls=$(mirror)
url=${urls%%$'\n'*}

mkdir -p "$cache"
cache=$(realpath "$cache")
tarball=$cache/bookworm-minbase.tar
# In the root, run a shell script as root with a clean environment.
in_root() {
  local root=$1
  shift
  unshare --mount --pid --fork --mount-proc="$root/proc" \
    chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LC_ALL=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive /bin/sh -ec "$@"
}

if [[ ! -f $tarball ]]; then
  echo "making the bare root from $url (once; kept in $tarball) ..."
  fresh=$cache/root-new
  rm -rf "$fresh"
  if ! debootstrap --variant=minbase bookworm "$fresh" "$url" >"$cache/debootstrap.log" 2>&1; then
    tail -n 5 "$cache/debootstrap.log"
    rm -rf "$fresh"
    skip "debootstrap could not make a root from $url (see $cache/debootstrap.log)"
  fi
  # apt's package lists and man-db's packages, fetched now so that later runs
  # need no network; nothing more is installed.
  in_root "$fresh" 'apt-get clean; apt-get update -qq; apt-get install -qq --download-only man-db' \
    >"$cache/apt.log" 2>&1 || { tail -n 5 "$cache/apt.log"; rm -rf "$fresh"; skip "apt in the root cannot reach $url"; }
  tar -C "$fresh" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
  rm -rf "$fresh"
fi

root=$cache/root
rm -rf "$root"
mkdir "$root"
tar -C "$root" -xf "$tarball"
trap 'rm -rf "$root"' EXIT
mkdir "$root/root/job"
cp "$deb" "$demo" "$root/root/job/"
package=$(basename "$deb")

failed=0
check() { # NAME EXPECTED_TEXT ACTUAL_TEXT: the actual must contain the expected line
  if grep -qxF -- "$2" <<<"$3"; then
    echo "ok   $1"
  else
    echo "FAIL $1: no line '$2' in:"
    sed 's/^/     /' <<<"$3"
    failed=1
  fi
}

echo "== apt-get install ./$package (offline) =="
# Dpkg::Use-Pty=0: the root has no /dev/pts. Everything the package needs is
# in the bare root already, and man-db's packages in its cache: nothing is
# downloaded (apt refuses --no-download with a file to install, though).
apt_install() { in_root "$root" "apt-get install -y -o Dpkg::Use-Pty=0 $*" 2>&1; }
out=$(apt_install "/root/job/$package") ||
  { echo "$out"; echo "FAIL the package does not install in the bare root"; exit 1; }
grep -E '^(Setting up|Unpacking|The following NEW)' <<<"$out" || true

echo "== the main job from /usr/bin =="
job=$(in_root "$root" 'cd /root/job
  command -v rawgrab
  rawgrab ./demo.iso >rawgrab.out; echo "rawgrab status $?"
  subpack | head -n 16
  slicer sector.dat sector_src.dat 37632 39984 2>/dev/null; echo "slicer status $?"
  eccprobe >eccprobe.out; echo "eccprobe status $?"
  head -n 1 eccprobe.out
  tr "\r" "\n" <rawgrab.out | grep -c " ok \[ " || true' 2>&1) || true
echo "$job"
check "rawgrab is /usr/bin/rawgrab" "/usr/bin/rawgrab" "$job"
check "rawgrab ./demo.iso reads all 150 sectors" "rawgrab status 0" "$job"
check "150 sectors read ok" "150" "$job"
check "subpack prints block 1's Q channel" \
  "PACK   1(Q):41 01 01 00 00 01 00 00 02 01 92 42 " "$job"
check "slicer takes sector 16 out" "slicer status 0" "$job"
check "eccprobe finds /usr/lib/cdkit/libelbyecc.so" "eccprobe status 0" "$job"
check "eccprobe finds the sector good" " ^^^^^^^^^^^^^^^^^^^^^^^ SECTOR OK ^^^^^^^^^^^^^^^^^^^^^^^ " "$job"

echo "== man subpack =="
out=$(apt_install --no-download man-db) ||
  { echo "$out"; echo "FAIL man-db does not install from the root's cache"; exit 1; }
page=$(in_root "$root" 'MANWIDTH=80 man subpack 2>&1' 2>&1) || true
check "man subpack renders its page" "       subpack - print the eight subchannels of every block of sector.sub" "$page"
exit "$failed"
