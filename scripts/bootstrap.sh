#!/usr/bin/env bash
# Installs what the build and the tests need, with apt-get (Debian 12).
#
# Idempotent: a machine that has everything is left alone (nothing is
# downloaded, no package list is refreshed). Missing packages are installed
# when run as root, or through sudo by a user who has it (sudo may ask for
# the password); otherwise the script names them and how to install them,
# and fails. apt-get never prompts.
set -euo pipefail

# name[:arch] as dpkg-query knows it
packages=(
  cmake g++ make ninja-build
  googletest libgtest-dev libbenchmark-dev
  gcc-mingw-w64-i686-posix g++-mingw-w64-i686-posix binutils-mingw-w64-i686
  wine wine32:i386
  tzdata
  libasio-dev libmsgpack-cxx-dev
  valgrind strace
  mono-mcs mono-runtime libmono-system4.0-cil libmono-system-core4.0-cil
  nlohmann-json3-dev libcli11-dev
  clang-14 libclang-rt-14-dev
  librsvg2-bin python3
  python3-xraylib
  python3-jsonschema chromium fonts-dejavu-core
)

installed() {
  [[ "$(dpkg-query -W -f='${db:Status-Status}' "$1" 2>/dev/null)" == installed ]]
}

missing=()
for p in "${packages[@]}"; do
  installed "$p" || missing+=("$p")
done

if ((${#missing[@]} == 0)); then
  echo "bootstrap: all ${#packages[@]} packages are installed"
  exit 0
fi

echo "bootstrap: missing packages: ${missing[*]}"

need_i386=false
for p in "${missing[@]}"; do
  [[ $p == *:i386 ]] && need_i386=true
done
if $need_i386 && ! dpkg --print-foreign-architectures | grep -qx i386; then
  add_arch=true
else
  add_arch=false
fi

# As root the commands run as they are; otherwise through sudo, if there is one.
as_root=()
if ((EUID != 0)); then
  if command -v sudo >/dev/null 2>&1; then
    as_root=(sudo)
  else
    {
      echo "bootstrap: not root and no sudo, so nothing was installed. As root, run:"
      $add_arch && echo "  dpkg --add-architecture i386"
      echo "  apt-get update"
      echo "  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends ${missing[*]}"
      echo "or run this script as root: bash scripts/bootstrap.sh"
    } >&2
    exit 1
  fi
fi

export DEBIAN_FRONTEND=noninteractive
if $add_arch; then
  echo "bootstrap: ${as_root[*]:+${as_root[*]} }dpkg --add-architecture i386"
  "${as_root[@]}" dpkg --add-architecture i386
fi
echo "bootstrap: ${as_root[*]:+${as_root[*]} }apt-get update"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -q </dev/null
echo "bootstrap: ${as_root[*]:+${as_root[*]} }apt-get install ${missing[*]}"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
  -o Dpkg::Options::=--force-confdef -o Dpkg::Options::=--force-confold \
  "${missing[@]}" </dev/null

still=()
for p in "${missing[@]}"; do
  installed "$p" || still+=("$p")
done
if ((${#still[@]} != 0)); then
  echo "bootstrap: still missing after apt-get install: ${still[*]}" >&2
  exit 1
fi
echo "bootstrap: done"
