#!/usr/bin/env bash
# Installs, through apt, the Debian packages that a group of work needs and
# this machine lacks, and says which; installs nothing when all are there, so
# it can run before every build. Run it as root, or as a user who may use
# sudo (it asks sudo only for apt-get).
#
#   ./setup.sh build    build the programs, the tests and the demo disc
#   ./setup.sh test     the above, and what the whole test suite needs
#   ./setup.sh format   clang-format, as CI checks the layout of the code
#   ./setup.sh fuzz     clang and libFuzzer, for the fuzz targets (fuzz/)
#   ./setup.sh bench    hyperfine and GNU time, for bench/files/run.sh
#   ./setup.sh --dry-run GROUP...   say what is missing, install nothing
#
# Made for Debian 12 (bookworm); on another release the names may differ.
set -euo pipefail

build=(cmake make g++ libgtest-dev libgmock-dev libbenchmark-dev
  # the demo disc the main job reads (vdrive/CMakeLists.txt)
  xorriso
  # the image drive's CHD codecs (vdrive/chd/codecs.cpp), found by pkg-config
  pkg-config zlib1g-dev liblzma-dev libflac-dev libzstd-dev)

test=("${build[@]}"
  # man pages: man and groff render them, mandoc lints them (tests/man/)
  man-db groff-base mandoc
  # the Debian package: cpack's dpkg-shlibdeps and file, lintian, and a bare
  # Debian 12 root to install it in (tests/package/)
  dpkg-dev file lintian debootstrap
  # the emulated PC of the vm tests (tests/hardware/)
  qemu-system-x86 linux-image-amd64 busybox-static sg3-utils hdparm eject cpio kmod strace
  # cdserve's checks in the emulated PC: the peers that read its drives
  # (readom, of wodim, scans for C2 errors)
  cdrdao libcdio-utils cdparanoia udev wodim
  # chdman, which makes the CHD files the image drive's tests read, and the
  # outside readers of the Nero, Alcohol and DiscJuggler images the tests
  # write (tests/vdrive/; cd-info is libcdio-utils)
  mame-tools mdf2iso iat
  # the Windows build and wine to run it (cmake/windows-builds.cmake); a
  # kernel that runs no 32-bit code tests the 64-bit build under wine64
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix wine wine64 wine32:i386
)

format=(clang-format)

# the fuzz targets (fuzz/): clang and its libFuzzer, and what configuring the
# tree needs (the demo disc, the CHD codecs)
fuzz=(cmake make clang libclang-rt-14-dev libgtest-dev xorriso
  pkg-config zlib1g-dev liblzma-dev libflac-dev libzstd-dev)

bench=(hyperfine time)

usage() {
  sed -n '2,/^set /{/^#/s/^# \{0,1\}//p}' "$0" >&2
  exit 2
}

dry_run=0
if [[ ${1:-} == --dry-run ]]; then
  dry_run=1
  shift
fi
(($# > 0)) || usage
wanted=()
for group in "$@"; do
  case $group in
    build) wanted+=("${build[@]}") ;;
    test) wanted+=("${test[@]}") ;;
    format) wanted+=("${format[@]}") ;;
    fuzz) wanted+=("${fuzz[@]}") ;;
    bench) wanted+=("${bench[@]}") ;;
    *) usage ;;
  esac
done

command -v dpkg-query >/dev/null && command -v apt-get >/dev/null || {
  echo "setup.sh: no dpkg and apt here; install these by hand: ${wanted[*]}" >&2
  exit 1
}

missing=()
for package in "${wanted[@]}"; do
  [[ " ${missing[*]} " == *" $package "* ]] && continue
  # Installed, perhaps with triggers still to run (as while apt works).
  status=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) || true
  [[ $status == installed || $status == triggers-* ]] || missing+=("$package")
done

if ((${#missing[@]} == 0)); then
  echo "setup.sh: every package for $* is installed"
  exit 0
fi
if ((dry_run)); then
  echo "setup.sh: missing ${missing[*]}"
  exit 0
fi
echo "setup.sh: installing ${missing[*]}"

if ((EUID == 0)); then
  as_root=()
elif command -v sudo >/dev/null; then
  as_root=(sudo)
else
  echo "setup.sh: run it as root, or install sudo, to let apt-get install them" >&2
  exit 1
fi
# wine32 is an i386 package: its architecture first (apt then upgrades some
# amd64 packages to match).
if [[ " ${missing[*]} " == *":i386 "* ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  "${as_root[@]}" dpkg --add-architecture i386
fi
"${as_root[@]}" apt-get update -q
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get install -y -q --no-install-recommends "${missing[@]}"
