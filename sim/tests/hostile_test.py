"""A hostile-client test of zel-sim, bounded in time (about a minute): while
a monitoring client reads the last measures every 20 ms, other clients send
malformed, huge and half-sent frames, open idle connections by the
thousand, send calls full of new field names, register observers by the
thousand, and make the simulator count a 1 us acquisition period, calibrate
a huge resolution on a tiny scale and resolve slow host names.

Passes when, in every phase, each of the monitor's calls is answered
(reconnecting when the server closed its idle connection is allowed) with
the 99th percentile within P99_S and the worst within WORST_S, and the
simulator's resident memory ends each flood within RSS_GROWTH_KIB of what
it was before the floods, with at most THREADS_MAX threads. Prints a table
of what it saw.

    hostile_test.py --sim build/release/bin/zel-sim --slow-resolver ... [--only ids] [--skip ids]
"""

import argparse
import os
import random
import resource
import socket
import struct
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire  # noqa: E402
from simproc import Sim  # noqa: E402
from wire import Double, Int, Period, Str, nested  # noqa: E402

P99_S = 0.1
WORST_S = 0.5
RSS_GROWTH_KIB = 12 * 1024
THREADS_MAX = 40
PHASE_LIMIT_S = 20.0  # a phase that has not ended by then has frozen the simulator
KEPT = []  # connections a phase leaves open to the end, idle


def connect(port):
    s = socket.create_connection(("127.0.0.1", port), timeout=5.0)
    s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
    return s


def send_quietly(s, data):
    try:
        s.sendall(data)
        return True
    except OSError:
        return False


def closed_by_peer(s, wait_s):
    s.settimeout(wait_s)
    try:
        while True:
            if not s.recv(1 << 16):
                return True
    except socket.timeout:
        return False
    except OSError:
        return True


# ---- the floods ----------------------------------------------------------------

def malformed(port, stop):
    rng = random.Random(25)
    good = wire.call_frame(1, "getLastMeasures", [("count", Int(1))])
    cases = [
        b"\x00\x00\x00\x00",                         # length 0
        b"\xff\xff\xff\xff",                         # over 16 MiB
        wire.frame(b"\xc1"),                         # a byte MessagePack never uses
        wire.frame(b"\x93\x09\x01\x02"),             # an unknown kind
        wire.frame(b"\x94\x02\x01\x00\x92\xa0\x90"),  # a Reply, which no client sends
        good[:4] + good[4:-3] + b"\xde\xad\xbe",     # the right length, the wrong end
        wire.frame(b"\x97\x01\x01" + b"\xdd\xff\xff\xff\xff"),  # an array of 4 billion
    ]
    closed = 0
    for i in range(400):
        if stop():
            break
        s = connect(port)
        body = cases[i % len(cases)] if i % 3 else wire.frame(bytes(rng.getrandbits(8) for _ in range(64)))
        send_quietly(s, body)
        if closed_by_peer(s, 2.0):
            closed += 1
        s.close()
    return "%d malformed connections, %d closed by the server" % (i + 1, closed)


def huge_frames(port, stop):
    junk = b"\x97" + b"\xc1" * (wire.MAX_FRAME - 1)  # a whole 16 MiB frame that does not decode
    sent = 0
    for _ in range(8):
        if stop():
            break
        s = connect(port)
        if send_quietly(s, wire.frame(junk)):
            sent += 1
        closed_by_peer(s, 5.0)
        s.close()
    # A call of 15 MiB answered on a connection that then stays open, idle:
    # what it took must not stay with it.
    big = wire.Client(port)
    status = big.call("getLastMeasures", [("count", Int(1)), ("padding", Str("x" * (15 << 20)))]).kind
    KEPT.append(big)
    return "%d malformed frames of 16 MiB; a call of 15 MiB answered (kind %d), its connection kept open" % (
        sent, status)


def half_sent(port, stop):
    part = b"\x97" + b"\xa0" * (8 * 1024 * 1024 - 1)
    socks, closed = [], 0
    for _ in range(100):
        if stop():
            break
        s = connect(port)
        s.setblocking(False)
        data = struct.pack(">I", wire.MAX_FRAME) + part
        sent = 0
        deadline = time.monotonic() + 1.0
        while sent < len(data) and time.monotonic() < deadline:
            try:
                sent += s.send(data[sent:sent + (1 << 20)])
            except BlockingIOError:
                time.sleep(0.001)
            except OSError:
                break
        socks.append(s)
    time.sleep(0.5)
    for s in socks:
        s.setblocking(True)
        if closed_by_peer(s, 0.01):
            closed += 1
        s.close()
    return "100 connections announcing 16 MiB and sending 8 MiB; %d closed over the bytes in flight" % closed


def idle_flood(port, stop):
    socks = []
    for _ in range(1100):
        if stop():
            break
        try:
            socks.append(connect(port))
        except OSError:
            break
    time.sleep(1.0)
    open_left = sum(1 for s in socks if not closed_by_peer(s, 0.001))
    for s in socks:
        s.close()
    return "%d idle connections opened, %d still open after 1 s" % (len(socks), open_left)


def name_flood(port, stop):
    c = wire.Client(port)
    calls = 0
    for call in range(2000):
        if stop():
            break
        fields = [("count", Int(1))] + [("n%d_%d" % (call, i), Int(i)) for i in range(1023)]
        c.call("getLastMeasures", fields)
        calls += 1
    c.close()
    return "%d calls of 1024 fields, every name new" % calls


def observer_flood(port, stop):
    # Fifty observers that accept and never answer, each under four
    # spellings of its host, registered again and again: 3000 registrations.
    silent = [wire.ObserverEndpoint(silent=True) for _ in range(50)]
    KEPT.extend(silent)  # open to the end: their deliveries stay stuck
    c = wire.Client(port)
    statuses = {}
    for i in range(3000):
        if stop():
            break
        host = ["127.0.0.1", "127.1", "localhost", "0x7f.0.0.1"][i % 4]
        d = silent[(i // 4) % len(silent)].description(host)
        status = c.call("registerObserver", [("serviceDescription", Str(d))]).status
        statuses[status] = statuses.get(status, 0) + 1
    c.close()
    time.sleep(1.0)  # twenty status notifications, each delivery stuck
    return "3000 registrations of 50 silent observers: " + ", ".join(
        "%d answered %d" % (n, s) for s, n in sorted(statuses.items()))


def one_microsecond_period(port, stop):
    c = wire.Client(port)
    set_status = c.call("setZELConfiguration", [nested("configuration.acq.frequency", Period(0, 1))]).status
    start = c.call("startMeasure").status
    time.sleep(1.5)
    done = c.call("getLastMeasures", [("count", Int(1))])
    c.call("abort")
    c.call("resetZELConfiguration")
    c.close()
    return "set %d, start %d; measures stored: %d" % (set_status, start, len(done.fields.get("measures", [])))


def huge_resolution(port, stop):
    c = wire.Client(port)
    a = c.call("setInstrumentCharacteristics", [nested("characteristics.resolution", Double(1e10))]).status
    b = c.call("setZELConfiguration",
               [nested("configuration.acq.measure.calibration.evChannel", Double(1e-5))]).status
    start = c.call("startCalibration").status
    time.sleep(1.5)
    c.call("abort")
    c.call("resetZELConfiguration")
    c.call("setInstrumentCharacteristics", [nested("characteristics.resolution", Double(180.0))])
    c.close()
    return "sets %d %d, calibration %d" % (a, b, start)


def slow_names(port, stop):
    answers = []

    def one(i):
        try:
            c = wire.Client(port, timeout=30.0)
            d = "zel_dotnet_observer@TCPIP:flood%d.slow.test:7000" % i
            answers.append(c.call("registerObserver", [("serviceDescription", Str(d))]).status)
            c.close()
        except (wire.Closed, OSError) as e:
            answers.append("no answer (%s)" % e)
    threads = [threading.Thread(target=one, args=(i,)) for i in range(5)]
    for t in threads:
        t.start()
    for t in threads:
        t.join(PHASE_LIMIT_S)
    return "5 registrations naming slowly resolving hosts: answered %s" % sorted(answers)


# Each phase: the issue row it reproduces, its id, what it is, and its flood.
PHASES = [
    ("2", "malformed", "malformed frames", malformed),
    ("2", "huge", "huge frames", huge_frames),
    ("2", "half-sent", "half-sent frames", half_sent),
    ("2", "idle", "idle flood", idle_flood),
    ("6", "observers", "observer flood", observer_flood),
    ("3", "period", "1 us acquisition period", one_microsecond_period),
    ("3", "resolution", "huge resolution, calibration", huge_resolution),
    ("3", "names", "slowly resolving names", slow_names),
    # Last, and an entry of its own in ctest: names the middleware kept
    # would show in every flood after it.
    ("2", "name-flood", "name flood", name_flood),
]


def library_endpoint(sim, library):
    """The library's observer endpoint under the same floods: a host (this
    process, through the library's exports) registers its observer with
    zel-sim, and the status notifications must keep arriving while others
    open idle connections to the observer's port and half-send frames to
    it. Answers (ok, what it saw)."""
    import ctypes
    lib = ctypes.CDLL(library)
    callback_type = ctypes.CFUNCTYPE(None, ctypes.c_void_p)
    arrivals = []
    on_status = callback_type(lambda record: arrivals.append(time.monotonic()))
    lib.zel_connect.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
    lib.zel_registerObserver.argtypes = [ctypes.c_char_p, ctypes.c_char_p, callback_type, ctypes.c_void_p,
                                         ctypes.c_void_p]
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    port = probe.getsockname()[1]
    probe.close()
    if lib.zel_connect(b"127.0.0.1", str(sim.port).encode()) != 0:
        return False, "zel_connect failed"
    if lib.zel_registerObserver(b"127.0.0.1", str(port - 1).encode(), on_status, None, None) != 0:
        return False, "zel_registerObserver failed"
    time.sleep(0.5)
    flood_began = time.monotonic()
    socks = []
    for _ in range(600):
        try:
            socks.append(connect(port))
        except OSError:
            break
    part = b"\x97" + b"\xa0" * (4 * 1024 * 1024 - 1)
    for _ in range(20):
        try:
            s = connect(port)
            s.settimeout(1.0)
            s.sendall(struct.pack(">I", wire.MAX_FRAME) + part)
            socks.append(s)
        except OSError:
            pass
    time.sleep(1.5)
    flood_ended = time.monotonic()
    for s in socks:
        s.close()
    time.sleep(0.3)
    lib.zel_unregisterObserver()
    lib.zel_disconnect()
    during = [t for t in arrivals if flood_began <= t <= flood_ended]
    gaps = [b - a for a, b in zip([flood_began] + during, during + [flood_ended])]
    worst = max(gaps) if gaps else float("inf")
    ok = len(during) >= 5 and worst <= WORST_S
    return ok, ("%d connections to the library's observer endpoint (20 half-sending 4 MiB); %d status "
                "notifications meanwhile, longest gap %.0f ms" % (len(socks), len(during), worst * 1000))


def run_phase(sim, fn):
    """Runs `fn` against `sim` with a monitor; what it saw."""
    result = {"note": "", "frozen": False}
    monitor = wire.Monitor(sim.port)
    time.sleep(0.2)
    box = {}
    stopping = threading.Event()

    def body():
        try:
            box["note"] = fn(sim.port, stopping.is_set)
        except Exception as e:  # a flood that the server broke off
            box["note"] = "stopped: %s: %s" % (type(e).__name__, e)
    t = threading.Thread(target=body, daemon=True)
    t0 = time.monotonic()
    t.start()
    t.join(PHASE_LIMIT_S)
    if t.is_alive():
        stopping.set()
        result["frozen"] = True
        t.join(5)
    result["seconds"] = time.monotonic() - t0
    time.sleep(0.5)
    monitor.stop()
    result["note"] = box.get("note", "did not end within %d s" % PHASE_LIMIT_S)
    result["calls"] = len(monitor.latencies)
    result["failures"] = len(monitor.failures)
    result["reconnects"] = monitor.reconnects
    result["p99"] = monitor.quantile(0.99)
    result["worst"] = monitor.worst()
    result["alive"] = sim.proc.poll() is None
    return result


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--slow-resolver", required=True)
    parser.add_argument("--library", default="", help="the shared library, for the observer endpoint's flood")
    parser.add_argument("--only", default="", help="comma-separated phase ids (default: all)")
    parser.add_argument("--skip", default="", help="comma-separated phase ids to leave out")
    args = parser.parse_args()
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    want = 4096 if hard == resource.RLIM_INFINITY else min(hard, 4096)
    if soft < want:
        resource.setrlimit(resource.RLIMIT_NOFILE, (want, hard))

    env = dict(os.environ)
    env["LD_PRELOAD"] = os.path.abspath(args.slow_resolver)
    only, skip = set(filter(None, args.only.split(","))), set(filter(None, args.skip.split(",")))
    chosen = [p for p in PHASES if (not only or p[1] in only) and p[1] not in skip]

    def fresh():
        sim = Sim(os.path.abspath(args.sim), ["--speed", "20"], env=env)
        if sim.port is None:
            raise SystemExit("zel-sim did not start: " + sim.errors())
        c = wire.Client(sim.port)
        for _ in range(50):
            c.call("getLastMeasures", [("count", Int(1))])
        c.close()
        time.sleep(0.3)
        return sim, sim.rss_kib()

    began = time.monotonic()
    sim, rss_start = fresh()
    rows, ok = [], True
    for row, _, name, fn in chosen:
        r = run_phase(sim, fn)
        r["rss"] = sim.rss_kib() if r["alive"] else -1
        r["threads"] = sim.threads() if r["alive"] else -1
        good = (r["alive"] and not r["frozen"] and r["failures"] == 0 and r["p99"] <= P99_S and
                r["worst"] <= WORST_S and r["rss"] - rss_start <= RSS_GROWTH_KIB and r["threads"] <= THREADS_MAX)
        ok = ok and good
        rows.append((row, name, r, good))
        print("%-2s %-30s %s: %d calls, p99 %.0f ms, worst %.0f ms, %d reconnects, %d failed; RSS %+d KiB, "
              "%d threads; %s%s"
              % (row, name, "ok" if good else "FAILED", r["calls"], r["p99"] * 1000, r["worst"] * 1000,
                 r["reconnects"], r["failures"], r["rss"] - rss_start if r["rss"] >= 0 else 0, r["threads"],
                 r["note"], "" if r["alive"] else " (the simulator died)"), flush=True)
        # A simulator that died, or left its monitor unanswered, is not fit
        # for the next flood: a fresh one takes it.
        if not r["alive"] or r["frozen"] or r["failures"]:
            sim.stop()
            sim.remove_files()
            sim, rss_start = fresh()
    if args.library and (not only or "library" in only) and "library" not in skip:
        good, note = library_endpoint(sim, os.path.abspath(args.library))
        ok = ok and good
        print("%-2s %-30s %s: %s" % ("2", "library's observer endpoint", "ok" if good else "FAILED", note), flush=True)
    for c in KEPT:
        c.close()
    errors = sim.errors()
    status = sim.stop()
    sim.remove_files()
    lines = errors.count("\n")
    print("simulator: RSS at start %d KiB; %d log lines; exit %s on SIGTERM; %.0f s in all"
          % (rss_start, lines, status, time.monotonic() - began))
    if status != 0:
        ok = False
    print("bounds: every call answered, p99 <= %.0f ms, worst <= %.0f ms, RSS within %d KiB of the start, "
          "at most %d threads" % (P99_S * 1000, WORST_S * 1000, RSS_GROWTH_KIB, THREADS_MAX))
    print("hostile test: " + ("passed" if ok else "FAILED"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
