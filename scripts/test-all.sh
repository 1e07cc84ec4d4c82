#!/usr/bin/env bash
# Bootstraps the machine, then configures, builds and tests the `linux`
# preset and then the `win32` preset (tests under Wine). Stops at the first
# failing stage and exits non-zero.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

jobs=$(nproc)

stage() {
  echo
  echo "================================================================"
  echo "== $*"
  echo "================================================================"
}

run_stage() {
  local name=$1
  shift
  stage "$name"
  local start=$SECONDS
  if ! "$@"; then
    echo
    echo "!! FAILED: $name" >&2
    exit 1
  fi
  echo "-- $name: done in $((SECONDS - start)) s"
}

run_stage "bootstrap" bash scripts/bootstrap.sh

for preset in linux win32; do
  run_stage "$preset: configure" cmake --preset "$preset"
  run_stage "$preset: build" cmake --build --preset "$preset" --parallel "$jobs"
  run_stage "$preset: test" ctest --preset "$preset" --parallel "$jobs"
done

stage "all stages passed"
