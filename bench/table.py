"""Prints the benchmark table from Google Benchmark's JSON output.

ratio: the library's time over its floor's (rows marked "time"), or the
library's rate over its floor's (rows marked "rate"); the median over the
repetitions, then [minimum, maximum].
"""
import json
import sys

RATE_ROWS = ("Notification", "NullServiceOverPlainPush")


def name_of(b):
    return b.get("run_name", b["name"]).replace("/real_time", "").replace("/iterations:20", "")


def main(path):
    with open(path) as f:
        data = json.load(f)
    rows = {}
    for b in data["benchmarks"]:
        name = name_of(b)
        kind = b.get("aggregate_name", "median")
        if b.get("error_occurred"):
            rows.setdefault(name, {})["error"] = b.get("error_message", "error")
            continue
        rows.setdefault(name, {})[kind] = b
    print("%-44s %-5s %6s %15s %12s %12s %8s %8s  %s" %
          ("path", "kind", "ratio", "[min, max]", "library ns", "floor ns", "allocs", "floor", "other"))
    for name, r in rows.items():
        if "error" in r:
            print("%-44s %s" % (name, r["error"]))
            continue
        med = r.get("median")
        lo, hi = r.get("min", med), r.get("max", med)
        kind = "rate" if any(k in name for k in RATE_ROWS) else "time"
        other = []
        for key in ("ns_per_leaf", "leaves", "ns_per_summary", "server_ns", "per_second", "server_allocs",
                    "request_bytes", "reply_bytes"):
            if key in med:
                other.append("%s=%.4g" % (key, med[key]))
        print("%-44s %-5s %6.2f %15s %12.0f %12.0f %8.1f %8.1f  %s" % (
            name, kind, med["ratio"], "[%.2f, %.2f]" % (lo["ratio"], hi["ratio"]),
            med["lib_ns"], med["floor_ns"], med["allocs"], med["floor_allocs"], " ".join(other)))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "build/bench/results.json")
