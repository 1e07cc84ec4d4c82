"""zel-sim against requests and files that a careless or hostile client
could produce: values no state file can hold, overflowing durations, an
unreadable state file, temporary files left by a kill, numbers that wrap
when loaded, and texts that would forge or flood the log.

    robustness_test.py --sim build/linux/bin/zel-sim [unittest options]
"""

import argparse
import math
import os
import shutil
import sys
import tempfile
import threading
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire  # noqa: E402
from simproc import Sim, sanitizer_report  # noqa: E402
from wire import Double, Monitor, ObserverEndpoint, Period, Str, Tuple, TupleList, nested  # noqa: E402

SIM = None
SLOW_RESOLVER = None
DONE, REFUSED, BAD_REQUEST = 1, -1, -3
# What a client waits at the most for an answer while another client does
# what these tests try.
ANSWER_WITHIN_S = 0.1


def configuration(**groups):
    return [("configuration", Tuple("", list(groups.items())))]


class StateDir(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zel-sim-robust-")
        os.chmod(self.dir, 0o777)  # also for a simulator run as another user
        self.path = os.path.join(self.dir, "state.json")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def start(self, *args, **kw):
        sim = Sim(SIM, ["--state", self.path] + list(args), **kw)
        self.addCleanup(self.check_ended_cleanly, sim)
        return sim

    def check_ended_cleanly(self, sim):
        running = sim.proc.poll() is None
        status = sim.stop()
        errors = sim.errors()
        sim.remove_files()
        if running:
            self.assertEqual(status, 0, "the simulator did not end with 0 on SIGTERM")
        self.assertFalse(sanitizer_report(errors), errors)


class Refusals(StateDir):
    def test_values_no_file_can_hold_are_refused_and_the_file_still_loads(self):
        cases = [
            ("a NaN threshold", "setZELConfiguration",
             [nested("configuration.acq.measure.leadDetectionThreshold", Double(math.nan))]),
            ("+Inf resolution", "setInstrumentCharacteristics",
             [nested("characteristics.resolution", Double(math.inf))]),
            ("-Inf offset", "setZELConfiguration",
             [nested("configuration.acq.measure.calibration.offset", Double(-math.inf))]),
            ("a period of 2^62 s", "setZELConfiguration",
             [nested("configuration.acq.frequency", Period(1 << 62))]),
            ("a period of -2^62 s", "setZELConfiguration",
             [nested("configuration.acq.calibration.maxDuration", Period(-(1 << 62)))]),
            ("ten seconds as microseconds", "setZELConfiguration",
             [nested("configuration.acq.calibration.minDuration", Period(0, 10 ** 7))]),
            ("an acquisition of 2^62 s", "startSpectrumAcquisitionByDuration", [("duration", Period(1 << 62))]),
            ("an acquisition of 2^62 s and a second", "startSpectrumAcquisitionByDuration",
             [("duration", Period((1 << 63) - 1, 999999))]),
        ]
        sim = self.start()
        self.assertIsNotNone(sim.port, sim.errors())
        c = wire.Client(sim.port)
        before = c.call("getZELConfiguration").fields["configuration"]
        for what, operation, fields in cases:
            with self.subTest(what):
                self.assertEqual(c.call(operation, fields).status, BAD_REQUEST)
        self.assertEqual(c.call("getZELConfiguration").fields["configuration"], before)
        c.close()
        self.assertIsNone(sim.proc.poll(), sim.errors())
        self.assertEqual(sim.stop(), 0)
        again = self.start()
        self.assertIsNotNone(again.port, again.errors())

    def test_fields_a_list_element_does_not_know_are_not_stored(self):
        # The elements of a list are replaced whole: a field the schema does
        # not know would reach the file and stop the next start.
        sim = self.start()
        c = wire.Client(sim.port)
        element = Tuple("", [("name", Str("kept")), ("notAField", Double(math.nan)), ("other", Str("x"))])
        status = c.call("setZELConfiguration",
                        [nested("configuration.storage.dataSets", TupleList([element]))]).status
        self.assertEqual(status, DONE)
        c.close()
        self.assertEqual(sim.stop(), 0)
        again = self.start()
        self.assertIsNotNone(again.port, again.errors())
        stored = wire.Client(again.port).call("getZELConfiguration").fields["configuration"]
        self.assertEqual([d["name"] for d in stored["storage"]["dataSets"]], ["kept"])
        self.assertNotIn("notAField", stored["storage"]["dataSets"][0])


def as_nobody():
    os.setgroups([])
    os.setgid(65534)
    os.setuid(65534)


class StateFileOnDisk(StateDir):
    def test_an_unreadable_file_stops_start_up_with_one_line_and_is_left_unchanged(self):
        text = '{"characteristics": {"serialNumber": "MINE"}}\n'
        with open(self.path, "w") as f:
            f.write(text)
        os.chmod(self.path, 0o200)
        # Root reads any file: the simulator then runs as nobody.
        sim = self.start(preexec=as_nobody if os.geteuid() == 0 else None)
        self.assertIsNone(sim.port)
        self.assertEqual(sim.wait(10), 2)
        errors = sim.errors()
        self.assertEqual(errors.count("\n"), 1, errors)
        self.assertIn(self.path + ": cannot be read: Permission denied", errors)
        os.chmod(self.path, 0o600)
        with open(self.path) as f:
            self.assertEqual(f.read(), text)
        self.assertEqual(os.listdir(self.dir), ["state.json"])

    def test_small_ones(self):
        # A pid that no process has now, and one that this test has.
        dead = next(p for p in range(4000000, 3000000, -1) if not os.path.exists("/proc/%d" % p))
        mine = os.getpid()
        cases = [
            ("numbers that wrap", '{"configuration": {"version": 18446744073709551615}}',
             "configuration.version: integer out of the 32-bit range"),
            ("dates that wrap", '{"configuration": {"acq": {"measure": {"calibration": '
                                '{"lastCalibrationDate": 18446744073709551615}}}}}',
             "configuration.acq.measure.calibration.lastCalibrationDate: a date out of the 64-bit range"),
            ("1e300 s", '{"configuration": {"acq": {"frequency": 1e300}}}',
             "configuration.acq.frequency: a duration beyond"),
            ("-1e300 s", '{"configuration": {"acq": {"calibration": {"maxDuration": -1e300}}}}',
             "configuration.acq.calibration.maxDuration: a duration beyond"),
        ]
        for what, text, line in cases:
            with self.subTest(what):
                with open(self.path, "w") as f:
                    f.write(text)
                sim = self.start()
                self.assertEqual(sim.wait(10), 2)
                errors = sim.errors()
                self.assertIn(self.path + ": " + line, errors)
                self.assertEqual(errors.count("\n"), 1, errors)
                with open(self.path) as f:
                    self.assertEqual(f.read(), text)

        with self.subTest("temporary files left by kills"):
            os.unlink(self.path)
            for pid in (dead, mine):
                with open("%s.tmp.%d" % (self.path, pid), "w") as f:
                    f.write("{")
            sim = self.start()
            self.assertIsNotNone(sim.port, sim.errors())
            self.assertEqual(sorted(os.listdir(self.dir)), sorted(["state.json", "state.json.tmp.%d" % mine]))

        with self.subTest("a description with a new line, and a long one"):
            forged = "zel-sim: error: forged line"
            long_name = "A" * (1 << 20)
            c = wire.Client(sim.port)
            for d in ("x\n" + forged + "@TCPIP:127.0.0.2:7000", long_name + "@TCPIP:127.0.0.2:7000"):
                self.assertEqual(c.call("registerObserver", [("serviceDescription", Str(d))]).status, REFUSED)
            c.close()
            errors = sim.errors()
            self.assertFalse(any(l.startswith(forged) for l in errors.splitlines()), errors)
            self.assertIn("x\\x0a" + forged, errors)
            self.assertLess(len(errors), 4000, "a long description is logged whole")
            self.assertIn("... (%d bytes)" % len(long_name + "@TCPIP:127.0.0.2:7000"), errors)


class Freezes(StateDir):
    """No client can keep the others waiting: each case runs while a
    monitoring client reads the last measure (which takes the instrument's
    lock) every 20 ms."""

    def monitored(self, sim, action, seconds):
        monitor = Monitor(sim.port)
        time.sleep(0.2)
        action()
        time.sleep(seconds)
        monitor.stop()
        self.assertIsNone(sim.proc.poll(), sim.errors())
        self.assertEqual(monitor.failures, [])
        self.assertGreater(len(monitor.latencies), 20)
        self.assertLess(monitor.worst(), ANSWER_WITHIN_S,
                        "worst answer %.3f s of %d" % (monitor.worst(), len(monitor.latencies)))

    def set_or_skip(self, c, operation, fields):
        status = c.call(operation, fields).status
        if status == BAD_REQUEST:
            return False  # a value the simulator's ranges refuse cannot freeze it either
        self.assertEqual(status, DONE)
        return True

    def test_a_one_microsecond_acquisition_period_and_a_run(self):
        sim = self.start("--speed", "2")
        c = wire.Client(sim.port)
        if not self.set_or_skip(c, "setZELConfiguration", [nested("configuration.acq.frequency", Period(0, 1))]):
            return
        self.monitored(sim, lambda: self.assertEqual(c.call("startMeasure").status, DONE), 2.0)
        self.assertEqual(c.call("getLastMeasure").status, DONE, "the run did not end: " + sim.errors())

    def test_a_huge_resolution_on_a_tiny_scale_then_a_calibration(self):
        sim = self.start("--speed", "4")
        c = wire.Client(sim.port)
        if not (self.set_or_skip(c, "setInstrumentCharacteristics",
                                 [nested("characteristics.resolution", Double(1e10))]) and
                self.set_or_skip(c, "setZELConfiguration",
                                 [nested("configuration.acq.measure.calibration.evChannel", Double(1e-5))])):
            return
        self.monitored(sim, lambda: self.assertEqual(c.call("startCalibration").status, DONE), 1.5)
        self.assertEqual(c.call("getLastMeasure").status, DONE, "the run did not end: " + sim.errors())

    @unittest.skipUnless(sys.platform.startswith("linux"), "preloads a resolver")
    def test_registrations_naming_hosts_that_resolve_slowly(self):
        env = dict(os.environ)
        env["LD_PRELOAD"] = SLOW_RESOLVER
        env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":verify_asan_link_order=0"
        sim = self.start(env=env)
        answers = []

        def register_slow_names():
            def one(i):
                c = wire.Client(sim.port)
                t0 = time.monotonic()
                d = "zel_dotnet_observer@TCPIP:host%d.slow.test:7000" % i
                status = c.call("registerObserver", [("serviceDescription", Str(d))]).status
                answers.append((status, time.monotonic() - t0))
                c.close()
            threads = [threading.Thread(target=one, args=(i,)) for i in range(12)]
            for t in threads:
                t.start()
            for t in threads:
                t.join(30)

        self.monitored(sim, register_slow_names, 0.5)
        self.assertEqual(len(answers), 12)
        # Refused at once, as not resolved yet; never accepted.
        self.assertEqual({a[0] for a in answers}, {REFUSED})
        self.assertLess(max(a[1] for a in answers), 1.0)
        self.assertIn("its host name is not resolved yet", sim.errors())


class ObserverFloods(StateDir):
    def register(self, c, description):
        return c.call("registerObserver", [("serviceDescription", Str(description))]).status

    def test_aliases_of_one_endpoint_are_one_observer(self):
        sim = self.start()
        endpoint = ObserverEndpoint()
        self.addCleanup(endpoint.close)
        c = wire.Client(sim.port)
        aliases = ["127.0.0.1", "127.1", "localhost", "LOCALHOST", "0x7f.0.0.1", "2130706433"]
        for host in aliases:
            with self.subTest(host):
                self.assertEqual(self.register(c, endpoint.description(host)), DONE)
        self.assertEqual(self.register(c, endpoint.description(port="%05d" % endpoint.port)), DONE)
        time.sleep(0.5)  # ten status notifications at --speed 20
        self.assertEqual(len(endpoint.conns), 1, "bound more than once")
        self.assertEqual(sim.errors().count("registered by"), 1, sim.errors())
        calls = endpoint.calls
        self.assertGreater(calls, 0)
        self.assertLessEqual(calls, 16)
        # Any of its spellings unregisters it, and nothing arrives after.
        self.assertEqual(c.call("unregisterObserver", [("serviceDescription", Str(endpoint.description("127.1")))]
                                ).status, DONE)
        time.sleep(0.2)
        after = endpoint.calls
        time.sleep(0.3)
        self.assertEqual(endpoint.calls, after)

    def test_an_observer_dropped_before_it_unregisters_is_unregistered_all_the_same(self):
        # A host closes its endpoint before it tells the server: a delivery
        # in between fails and drops the observer, and the unregistration
        # that follows must not be refused for it.
        sim = self.start()
        endpoint = ObserverEndpoint()
        c = wire.Client(sim.port)
        self.assertEqual(self.register(c, endpoint.description()), DONE)
        endpoint.close()
        deadline = time.time() + 5
        while "dropped" not in sim.errors() and time.time() < deadline:
            time.sleep(0.02)
        self.assertIn("dropped", sim.errors())
        unregister = [("serviceDescription", Str(endpoint.description()))]
        self.assertEqual(c.call("unregisterObserver", unregister).status, DONE)
        self.assertEqual(c.call("unregisterObserver", unregister).status, REFUSED)

    def test_a_caller_registering_hundreds_gets_a_few_and_no_thread_each(self):
        sim = self.start("--speed", "1")
        time.sleep(0.3)
        threads_before = sim.threads()
        silent = [ObserverEndpoint(silent=True) for _ in range(10)]
        for e in silent:
            self.addCleanup(e.close)
        c = wire.Client(sim.port)
        statuses = [self.register(c, e.description()) for e in silent]
        # And more, to ports where nothing listens.
        statuses += [self.register(c, "zel_dotnet_observer@TCPIP:127.0.0.1:%d" % (20000 + i)) for i in range(190)]
        self.assertEqual(statuses.count(DONE), 8, statuses[:20])
        self.assertEqual(statuses.count(REFUSED), 192)
        time.sleep(1.5)  # a status notification for each: eight calls that never answer
        self.assertLessEqual(sim.threads() - threads_before, 16 + 2)


def main():
    global SIM, SLOW_RESOLVER
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--slow-resolver", required=True)
    args, rest = parser.parse_known_args()
    SIM = os.path.abspath(args.sim)
    SLOW_RESOLVER = os.path.abspath(args.slow_resolver)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
