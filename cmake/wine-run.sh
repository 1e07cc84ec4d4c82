#!/bin/sh
# Runs a Windows program under Wine, headless, in a prefix of its own.
#
#   wine-run.sh PREFIX PROGRAM [ARGS...]   run PROGRAM (a .exe path)
#   wine-run.sh PREFIX --init              create or update PREFIX
#   wine-run.sh PREFIX --shutdown          stop PREFIX's wineserver
#
# The exit status is the program's. No display is used, and Mono and Gecko
# are disabled so that creating the prefix never asks to install them.
set -eu

if [ $# -lt 2 ]; then
  echo "usage: $0 PREFIX PROGRAM [ARGS...] | PREFIX --init | PREFIX --shutdown" >&2
  exit 2
fi

# Wine wants an absolute prefix; a relative one is taken from here.
case $1 in
  /*) WINEPREFIX=$1 ;;
  *) WINEPREFIX=$(pwd)/$1 ;;
esac
shift
export WINEPREFIX
export WINEARCH=win32
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset DISPLAY WAYLAND_DISPLAY

case $1 in
  --init)
    mkdir -p "$WINEPREFIX"
    # wineboot returns before the prefix's first start has settled; wait
    # for the wineserver so that tests start on a finished prefix.
    wineboot -i
    wineserver -w
    test -f "$WINEPREFIX/system.reg" || {
      echo "wine prefix $WINEPREFIX was not created" >&2
      exit 1
    }
    ;;
  --shutdown)
    wineserver -k 2>/dev/null || true
    ;;
  *)
    if [ ! -f "$WINEPREFIX/system.reg" ]; then
      echo "wine prefix $WINEPREFIX does not exist: run $0 $WINEPREFIX --init" >&2
      exit 1
    fi
    exec wine "$@"
    ;;
esac
