#!/usr/bin/env bash
# A long run of every fuzz target, one process each, side by side.
#
#   bash fuzz/long-run.sh [executions per target]   (default 10000000)
#
# Builds the `fuzz` preset first. New inputs go to build/fuzz/work/<target>
# (the committed corpus is read, never written), crashes to
# build/fuzz/artifacts/<target>/, each run's log to build/fuzz/logs/<target>.log,
# whose last lines hold the figures (stat::number_of_executed_units, cov, ft).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"
runs=${1:-10000000}

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz >/dev/null

pids=()
for target in frame_decoder reply_records observer_endpoint; do
  mkdir -p "build/fuzz/work/$target" "build/fuzz/artifacts/$target" build/fuzz/logs
  "build/fuzz/bin/zel_fuzz_$target" -runs="$runs" -timeout=10 -print_final_stats=1 \
    -artifact_prefix="build/fuzz/artifacts/$target/" \
    "build/fuzz/work/$target" "fuzz/corpus/$target" >"build/fuzz/logs/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for pid in "${pids[@]}"; do
  wait "$pid" || status=1
done
for target in frame_decoder reply_records observer_endpoint; do
  echo "== $target"
  grep -E '^#[0-9]+ +DONE|stat::number_of_executed_units|^==[0-9]+==ERROR|SUMMARY' "build/fuzz/logs/$target.log" || true
done
exit $status
