#!/usr/bin/env bash
# The main job: the whole library at work on a fresh machine. Bootstraps
# the machine, builds the Release preset, starts the simulated analyser
# server (zel-sim) on a free loopback port and runs a short zelctl session
# against it: the instrument, the configuration into a file, the morning's
# calibration check, measures with live progress and their detection
# results (the spectrum saved as SVG, CSV and EMSA/MAS text), the last
# measures joined with the journal, and at the end the inspection's report
# as one HTML page. Every reading goes to the session's own journal
# (DIR/journal.jsonl). The simulator is stopped however the session ends.
#
#   bash scripts/main-job.sh [--quiet] [--out DIR]
#
#   --quiet        print only the outcome (CI); the session's output goes to
#                  DIR/session.log
#   --out DIR      where the files go (default build/main-job)
#   --no-build     skip the bootstrap and the build (binaries already built)
#   --sim PATH     the zel-sim to start (default build/release/bin/zel-sim)
#   --zelctl CMD   the zelctl to run, as a command line (default
#                  build/release/bin/zelctl); the Wine test passes the
#                  Win32 zelctl.exe behind cmake/wine-run.sh
#
# Exit status: 0 when the session ran through; otherwise the failing
# step's; 77 when --no-build finds no simulator (a test then skips).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

quiet=false
build=true
out=$root/build/main-job
sim=$root/build/release/bin/zel-sim
zelctl=("$root/build/release/bin/zelctl")
while (($#)); do
  case $1 in
    --quiet) quiet=true ;;
    --no-build) build=false ;;
    --out) out=$2; shift ;;
    --sim) sim=$2; shift ;;
    --zelctl) read -r -a zelctl <<<"$2"; shift ;;
    -h|--help) awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "${BASH_SOURCE[0]}"; exit 0 ;;
    *) echo "main-job: unknown argument $1 (see --help)" >&2; exit 2 ;;
  esac
  shift
done
mkdir -p "$out"
out=$(cd "$out" && pwd)
log=$out/session.log
: >"$log"

say() { echo "main-job: $*"; }

# In quiet mode a step's output goes to the log, and is shown if it fails.
step() {
  local title=$1
  shift
  if $quiet; then
    echo "== $title" >>"$log"
    local rc=0
    "$@" >>"$log" 2>&1 || rc=$?
    if ((rc != 0)); then
      echo "main-job: FAILED: $title (exit $rc); the session so far:" >&2
      tail -n 40 "$log" >&2
      exit "$rc"
    fi
  else
    echo
    echo "== $title"
    "$@"
  fi
}

start=$SECONDS
if $build; then
  step "bootstrap" bash scripts/bootstrap.sh
  step "configure (release)" cmake --preset release
  step "build (release)" cmake --build --preset release --parallel "$(nproc)" --target zelctl zel-sim
fi
if [[ ! -x $sim ]]; then
  echo "main-job: no simulator at $sim" >&2
  $build && exit 1
  exit 77
fi
built=$SECONDS

# The simulator, on a free loopback port, stopped on every way out.
sim_pid=
stop_sim() {
  if [[ -n $sim_pid ]] && kill -0 "$sim_pid" 2>/dev/null; then
    kill -TERM "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  sim_pid=
}
trap stop_sim EXIT
trap 'stop_sim; exit 130' INT
trap 'stop_sim; exit 143' TERM

# A fresh instrument whose measures acquire 30 s, run ten times faster than
# real time, on a sample with 1.6 mg/cm² of lead, with a source ten times a
# field instrument's so that the plotted spectrum shows its lines clearly.
echo '{"configuration": {"acq": {"calibration": {"maxDuration": 30}}}}' >"$out/sim-state.json"
"$sim" --port 0 --bind 127.0.0.1 --state "$out/sim-state.json" --speed 10 --lead 1.6 --seed 7 --rate-scale 10 \
  >"$out/sim.out" 2>"$out/sim.err" &
sim_pid=$!
port=
for _ in $(seq 100); do
  if line=$(grep -m1 '^zel-sim: serving on TCPIP:' "$out/sim.out" 2>/dev/null); then
    port=${line##*:}
    break
  fi
  kill -0 "$sim_pid" 2>/dev/null || break
  sleep 0.1
done
if [[ -z $port ]]; then
  echo "main-job: zel-sim did not start:" >&2
  cat "$out/sim.err" >&2
  exit 1
fi
$quiet || say "zel-sim serving on 127.0.0.1:$port"

z() { "${zelctl[@]}" "$@" --host 127.0.0.1 --port "$port" --journal "$out/journal.jsonl"; }
zs() { "${zelctl[@]}" "$@" --host 127.0.0.1 --port "$port"; }
rm -rf "$out/journal.jsonl" "$out/spectra"

step "zelctl info" zs info
step "zelctl config get --out $out/config.json" zs config get --out "$out/config.json"
# The reference film of 1.0 mg/cm² under the instrument: the simulator takes
# a sample's lead from the measure's lead= property.
# A FAIL (exit 8) is a result the report shows, not a failure of the job.
check() { z check --property lead=1.0 || (($? == 8)); }
step "zelctl check" check
step "zelctl measure (kitchen door)" z measure --sample-type 1 --property "site=main-job" \
  --room Kitchen --component door --substrate wood \
  --svg "$out/spectrum.svg" --csv "$out/spectrum.csv" --msa "$out/spectrum.msa"
step "zelctl measure (kitchen wall)" z measure --sample-type 1 --property "site=main-job" --property lead=0.2 \
  --room Kitchen --component wall --substrate plaster
step "zelctl measures --last 4" z measures --last 4
step "zelctl report --html $out/report.html" z report --html "$out/report.html" --title "Main job: inspection"

stop_sim
say "session done in $((SECONDS - built)) s; files in $out:"
for f in config.json spectrum.svg spectrum.csv spectrum.msa journal.jsonl report.html; do
  echo "  $out/$f"
done
$quiet && echo "  $log (the session's output)"
exit 0
