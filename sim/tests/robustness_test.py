"""zel-sim against requests and files that a careless or hostile client
could produce: values no state file can hold, overflowing durations, an
unreadable state file, temporary files left by a kill, numbers that wrap
when loaded, and texts that would forge or flood the log.

    robustness_test.py --sim build/linux/bin/zel-sim [unittest options]
"""

import argparse
import json
import math
import os
import shutil
import stat
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wire  # noqa: E402
from simproc import Sim, sanitizer_report  # noqa: E402
from wire import Double, Period, Str, Tuple, TupleList  # noqa: E402

SIM = None
DONE, REFUSED, BAD_REQUEST = 1, -1, -3


def configuration(**groups):
    return [("configuration", Tuple("", list(groups.items())))]


def nested(path, value):
    """A tuple holding `value` at the dotted `path`."""
    names = path.split(".")
    t = value
    for name in reversed(names[1:]):
        t = Tuple("", [(name, t)])
    return names[0], t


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


def main():
    global SIM
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    args, rest = parser.parse_known_args()
    SIM = os.path.abspath(args.sim)
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
