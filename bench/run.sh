#!/usr/bin/env bash
# Builds the benchmark preset and runs every benchmark, then prints the
# table: each path, its ratio to its floor (median, minimum and maximum
# over the repetitions), the times of both and the allocations per call.
#
#   bench/run.sh [--smoke] [--repetitions N] [--json FILE] [--cpu=N|any] [benchmark options...]
#
# --smoke: one short repetition of each, to show they build and run.
# --cpu: the CPU that both benchmark processes keep to (default: the one
# zel_bench starts on; any: no pinning).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

repetitions=7
min_time=0.5
json=build/bench/results.json
extra=()
while [[ $# -gt 0 ]]; do
  case $1 in
    --smoke) repetitions=1; min_time=0.01; shift ;;
    --repetitions) repetitions=$2; shift 2 ;;
    --json) json=$2; shift 2 ;;
    *) extra+=("$1"); shift ;;
  esac
done

cmake --preset bench >/dev/null
cmake --build --preset bench --parallel "$(nproc)" >/dev/null

build/bench/bin/zel_bench \
  --benchmark_repetitions="$repetitions" \
  --benchmark_min_time="$min_time" \
  --benchmark_report_aggregates_only=true \
  --benchmark_out="$json" --benchmark_out_format=json \
  --benchmark_format=console "${extra[@]}" >/dev/null

python3 "$root/bench/table.py" "$json"
