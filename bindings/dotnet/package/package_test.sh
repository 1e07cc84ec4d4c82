#!/usr/bin/env bash
# The NuGet package as a consumer gets it: unpacks it, checks what it holds
# (the assembly and its XML docs for netstandard2.0, the three native DLLs
# for win-x86, stripped and with version resources of the package's
# version, the build targets), then runs the sample with nothing but the
# package's files beside it, on the 32-bit .NET runtime under Wine, against
# zel-sim.exe.
#
#   package_test.sh NUPKG VERSION BIN WINE_RUN PREFIX DOTNET_EXE OBJDUMP
set -euo pipefail

nupkg=$1 version=$2 bin=$3 wine_run=$4 prefix=$5 dotnet=$6 objdump=$7
work=$(mktemp -d)
sim_pid=
cleanup() {
  local status=$?
  if [[ -n $sim_pid ]]; then
    kill "$sim_pid" 2>/dev/null || true
    wait "$sim_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

mkdir "$work/pkg" "$work/run"
(cd "$work/pkg" && cmake -E tar xf "$nupkg") || fail "$nupkg does not unpack"

native=(zel-dotnet.dll corvane.dll zel-dotnet-byvalue.dll)
for f in lib/netstandard2.0/Zel.Dotnet.dll lib/netstandard2.0/Zel.Dotnet.xml build/Zel.Dotnet.targets \
         Zel.Dotnet.nuspec LICENSE.txt "${native[@]/#/runtimes/win-x86/native/}"; do
  [[ -f $work/pkg/$f ]] || fail "the package has no $f"
done
for xml in Zel.Dotnet.nuspec build/Zel.Dotnet.targets lib/netstandard2.0/Zel.Dotnet.xml; do
  /usr/bin/python3 -c 'import sys, xml.etree.ElementTree as t; t.parse(sys.argv[1])' "$work/pkg/$xml" ||
    fail "$xml is not well-formed XML"
done
grep -q "<version>$version</version>" "$work/pkg/Zel.Dotnet.nuspec" || fail "the package's version is not $version"
grep -q '<member name="T:Zel.Dotnet.ZelClient">' "$work/pkg/lib/netstandard2.0/Zel.Dotnet.xml" ||
  fail "the XML docs do not document ZelClient"

for dll in "${native[@]}"; do
  path=$work/pkg/runtimes/win-x86/native/$dll
  sections=$("$objdump" -h "$path")
  grep -q '\.debug_' <<<"$sections" && fail "$dll is not stripped"
  grep -q '\.rsrc' <<<"$sections" || fail "$dll has no resources"
  strings -el "$path" | grep -qx "$version" || fail "$dll's version resource does not hold $version"
  echo "$dll: $(stat -c %s "$path") bytes, stripped, version $version"
done

# The sample with the package's files alone beside it.
cp "$work/pkg/lib/netstandard2.0/"* "$work/pkg/runtimes/win-x86/native/"* "$work/run/"
cp "$bin/ZelSample.exe" "$bin/ZelSample.runtimeconfig.json" "$work/run/"

"$wine_run" "$prefix" "$bin/zel-sim.exe" --port 0 --bind 127.0.0.1 --speed 50 >"$work/sim.out" 2>"$work/sim.err" &
sim_pid=$!
port=
for _ in $(seq 200); do
  port=$(sed -n 's/^zel-sim: serving on TCPIP:[^:]*:\([0-9]*\)\r\{0,1\}$/\1/p' "$work/sim.out")
  [[ -n $port ]] && break
  sleep 0.1
done
[[ -n $port ]] || fail "zel-sim.exe did not get ready: $(cat "$work/sim.out" "$work/sim.err")"
observer=$(/usr/bin/python3 -c 'import socket; s = socket.socket(); s.bind(("", 0)); print(s.getsockname()[1] - 1)')

status=0
timeout 90 "$wine_run" "$prefix" "$dotnet" "$work/run/ZelSample.exe" 127.0.0.1 "$port" 127.0.0.1 "$observer" \
  >"$work/sample.out" 2>&1 || status=$?
tr -d '\r' <"$work/sample.out" >"$work/sample.txt"
[[ $status == 0 ]] || fail "the sample exited with $status: $(cat "$work/sample.txt")"
grep -q '^instrument ZEL-SIM' "$work/sample.txt" || fail "no characteristics: $(cat "$work/sample.txt")"
grep -q '^spectrum: ' "$work/sample.txt" || fail "no live progress: $(cat "$work/sample.txt")"
grep -q '^lead ' "$work/sample.txt" || fail "no detection result: $(cat "$work/sample.txt")"
grep '^lead ' "$work/sample.txt"
echo "the sample ran from the package's files on the 32-bit .NET runtime"
