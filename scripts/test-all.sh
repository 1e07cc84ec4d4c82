#!/usr/bin/env bash
# Bootstraps the machine, then configures, builds and tests each preset
# in turn (the Win32 tests under Wine). Stops at the first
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

# linux: Debug with ASan + UBSan; tsan: the same suite under ThreadSanitizer;
# release: the optimised build that hosts, the main job and the .NET binding
# use; win32: the product, its tests under Wine (it needs build/linux/bin).
for preset in linux tsan release win32; do
  run_stage "$preset: configure" cmake --preset "$preset"
  run_stage "$preset: build" cmake --build --preset "$preset" --parallel "$jobs"
  run_stage "$preset: test" ctest --preset "$preset" --parallel "$jobs"
done

# The benchmarks, one repetition each, so that they keep building and running.
if [[ -f bench/run.sh ]]; then
  run_stage "bench: smoke run" bash bench/run.sh --smoke
fi

# The README's main job, quietly.
if [[ -f scripts/main-job.sh ]]; then
  run_stage "main job" bash scripts/main-job.sh --quiet
fi

stage "all stages passed"
