#!/usr/bin/python3
"""zelctl against zel-sim: every subcommand's exit status and output, the
JSON parsed and compared with the simulator's state file, the saved files
compared with the stored measure, the simulator's faults and a missing
server. Each test class is one ctest entry; each starts simulators of its
own on free loopback ports.

    zelctl_sim_test.py ZELCTL ZEL_SIM [unittest arguments]
"""

import datetime
import json
import os
import pty
import re
import select
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import xml.etree.ElementTree as ET

ZELCTL = ZEL_SIM = None
SVG = "{http://www.w3.org/2000/svg}"
LEAD_LINES = {"Pb-La": 10.551, "Pb-Lb": 12.614, "Pb-Ka": 74.969}


def iso(epoch):
    """A date of the simulator's state (epoch seconds or null) as zelctl writes it."""
    t = datetime.datetime.fromtimestamp(epoch or 0, datetime.timezone.utc)
    return t.strftime("%Y-%m-%dT%H:%M:%SZ")


class Sim:
    """One simulator process with a state file of its own."""

    def __init__(self, *args, state=None):
        self.dir = tempfile.TemporaryDirectory(prefix="zelctl-test-")
        self.state_path = os.path.join(self.dir.name, "state.json")
        if state is not None:
            with open(self.state_path, "w") as f:
                json.dump(state, f)
        self.proc = subprocess.Popen(
            [ZEL_SIM, "--port", "0", "--bind", "127.0.0.1", "--speed", "50", "--seed", "11",
             "--state", self.state_path, *args],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        line = self.proc.stdout.readline()
        m = re.fullmatch(r"zel-sim: serving on TCPIP:127\.0\.0\.1:(\d+)\n", line)
        if not m:
            self.stop()
            raise RuntimeError("zel-sim did not start: %r" % line)
        self.port = int(m.group(1))

    def state(self):
        with open(self.state_path) as f:
            return json.load(f)

    def file(self, name):
        return os.path.join(self.dir.name, name)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.wait(10)
        self.proc.stdout.close()
        self.dir.cleanup()


def zelctl(sim_or_port, *args, timeout=60, env=None):
    port = sim_or_port if isinstance(sim_or_port, int) else sim_or_port.port
    return subprocess.run([ZELCTL, *args, "--port", str(port)], capture_output=True, text=True,
                          timeout=timeout, env=env)


class SimTest(unittest.TestCase):
    sim_args = ()
    sim_state = None

    def setUp(self):
        self.sim = Sim(*self.sim_args, state=self.sim_state)

    def tearDown(self):
        self.sim.stop()

    def ok(self, *args, **kw):
        r = zelctl(self.sim, *args, **kw)
        self.assertEqual(r.returncode, 0, "zelctl %s: %s" % (" ".join(args), r.stderr))
        self.assertEqual(r.stderr, "") if args[0] not in ("watch", "measure") else None
        return r

    def refused(self, code, *args, **kw):
        r = zelctl(self.sim, *args, **kw)
        self.assertEqual(r.returncode, code, "zelctl %s: %s%s" % (" ".join(args), r.stdout, r.stderr))
        self.assertRegex(r.stderr, r"\Azelctl: [^\n]+\n\Z", "one line on stderr")
        return r.stderr

    def config(self):
        return json.loads(self.ok("config", "get").stdout)


def assert_matches_state(test, doc, state, path=""):
    """zelctl's document against the simulator's state: same keys' values,
    dates as ISO 8601, durations in seconds."""
    if isinstance(doc, dict):
        for key, value in doc.items():
            test.assertIn(key, state, path + key)
            assert_matches_state(test, value, state[key], path + key + ".")
    elif isinstance(doc, list):
        test.assertEqual(len(doc), len(state), path)
        for i, (a, b) in enumerate(zip(doc, state)):
            assert_matches_state(test, a, b, "%s[%d]." % (path, i))
    elif isinstance(doc, str) and re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", doc) and not isinstance(state, str):
        test.assertEqual(doc, iso(state), path)
    elif isinstance(doc, float) or isinstance(state, float):
        test.assertAlmostEqual(doc, state, places=6, msg=path)
    else:
        test.assertEqual(doc, state, path)


class Info(SimTest):
    def test_json_is_the_simulators_characteristics(self):
        doc = json.loads(self.ok("info", "--json").stdout)
        assert_matches_state(self, doc, self.sim.state()["characteristics"])
        self.assertEqual(len(doc["versions"]), 5)

    def test_table_is_aligned(self):
        out = self.ok("info").stdout
        rows = [re.match(r"(\S+)( +)(.*)", line) for line in out.splitlines()]
        self.assertTrue(all(rows), out)
        starts = {len(m.group(1)) + len(m.group(2)) for m in rows}
        self.assertEqual(len(starts), 1, out)
        values = {m.group(1): m.group(3) for m in rows}
        chars = self.sim.state()["characteristics"]
        self.assertEqual(values["serialNumber"], chars["serialNumber"])
        for v in chars["versions"]:
            self.assertEqual(values["versions." + v["componentName"]], v["version"])

    def test_set_writes_the_changes_and_reads_them_back(self):
        path = self.sim.file("chars.json")
        with open(path, "w") as f:
            json.dump({"serialNumber": "ZEL-FIELD-7", "resolution": 150.5}, f)
        out = self.ok("info", "set", path).stdout
        self.assertIn("serialNumber: \"ZEL-SIM-0001\" -> \"ZEL-FIELD-7\"", out)
        chars = self.sim.state()["characteristics"]
        self.assertEqual((chars["serialNumber"], chars["resolution"]), ("ZEL-FIELD-7", 150.5))


class Config(SimTest):
    def test_get_is_the_simulators_configuration(self):
        out = self.sim.file("config.json")
        self.ok("config", "get", "--out", out)
        with open(out) as f:
            doc = json.load(f)
        assert_matches_state(self, doc, self.sim.state()["configuration"])
        self.assertEqual(doc["acq"]["frequency"], 0.25)
        self.assertIsInstance(doc["dpp"]["amptekConfig"], list)
        self.assertEqual(doc, self.config(), "--out and stdout agree")

    def test_get_then_set_changes_nothing(self):
        out = self.sim.file("config.json")
        self.ok("config", "get", "--out", out)
        before = self.sim.state()
        r = self.ok("config", "set", out)
        self.assertEqual(r.stdout, "configuration: no changes\n")
        self.assertEqual(self.sim.state(), before)

    def test_set_changes_what_the_file_names_and_reads_it_back(self):
        doc = self.config()
        doc["acq"]["calibration"]["maxDuration"] = 4.5
        doc["storage"]["dataSets"].append({"name": "field", "sequenceMaxValue": 77})
        doc["algorithm"]["globals"]["t_0"] = "2026-06-01T12:00:00Z"
        path = self.sim.file("edited.json")
        with open(path, "w") as f:
            json.dump(doc, f)
        dry = self.ok("config", "set", path, "--dry-run")
        self.assertIn("acq.calibration.maxDuration: 3.0 -> 4.5", dry.stdout)
        self.assertIn("dry run", dry.stdout)
        self.assertEqual(self.sim.state()["configuration"]["acq"]["calibration"]["maxDuration"], 3.0)

        out = self.ok("config", "set", path).stdout
        self.assertIn("4 changes", out)
        self.assertIn("storage.dataSets[2].name: (none) -> \"field\"", out)
        self.assertIn("written and read back", out)
        state = self.sim.state()["configuration"]
        self.assertEqual(state["acq"]["calibration"]["maxDuration"], 4.5)
        self.assertEqual(state["storage"]["dataSets"][2], {"name": "field", "sequenceMaxValue": 77})
        self.assertEqual(iso(state["algorithm"]["globals"]["t_0"]), "2026-06-01T12:00:00Z")
        self.assertEqual(self.config(), doc)

    def test_a_file_that_does_not_fit_is_refused_and_nothing_is_sent(self):
        cases = [
            ({"acq": {"calibration": {"maxDuration": 3, "colour": 1}}}, "acq.calibration.colour"),
            ({"acq": {"frequency": "quarter"}}, "acq.frequency"),
            ({"version": 1.5}, "version"),
            ({"algorithm": {"xRaylinesL": {"P_K": "yes"}}}, "algorithm.xRaylinesL.P_K"),
            ({"algorithm": {"globals": {"t_0": 0}}}, "algorithm.globals.t_0"),
            ({"dpp": {"amptekConfig": ["X=1;"] * 101}}, "dpp.amptekConfig"),
            ({"storage": {"dataSets": [{"name": "s"}] * 51}}, "storage.dataSets"),
            ({"storage": {"dataSets": [{"name": 5}]}}, "storage.dataSets[0].name"),
        ]
        before = self.sim.state()
        for i, (doc, key_path) in enumerate(cases):
            with self.subTest(key_path):
                path = self.sim.file("bad%d.json" % i)
                with open(path, "w") as f:
                    json.dump(doc, f)
                err = self.refused(4, "config", "set", path)
                self.assertIn(": %s: " % key_path, err)
                self.assertIn("nothing was sent", err)
        self.assertEqual(self.sim.state(), before)
        with open(self.sim.file("garbage.json"), "w") as f:
            f.write("{ not json")
        self.assertIn("not a JSON document", self.refused(4, "config", "set", self.sim.file("garbage.json")))
        self.assertIn("could not read", self.refused(4, "config", "set", self.sim.file("missing.json")))

    def test_reset_restores_the_defaults(self):
        defaults = self.config()
        path = self.sim.file("edited.json")
        with open(path, "w") as f:
            json.dump({"acq": {"measure": {"leadDetectionThreshold": 2.5}}}, f)
        self.ok("config", "set", path)
        self.assertEqual(self.config()["acq"]["measure"]["leadDetectionThreshold"], 2.5)
        self.assertEqual(self.ok("config", "reset").stdout, "configuration reset\n")
        self.assertEqual(self.config(), defaults)


def svg_points(path_d):
    return [(float(x), float(y)) for x, y in re.findall(r"[ML] ?([-\d.]+) ([-\d.]+)", path_d)]


class Measure(SimTest):
    def measure(self, *args):
        svg, csv = self.sim.file("m.svg"), self.sim.file("m.csv")
        r = self.ok("measure", "--svg", svg, "--csv", csv, *args)
        return r, svg, csv

    def stored(self, measure_id):
        return json.loads(self.ok("spectrum", str(measure_id), "--json").stdout)

    def test_result_and_files_are_the_stored_measure(self):
        r, svg, csv = self.measure("--property", "lead=2.0", "--sample-type", "3")
        m = re.search(r"^lead: ([\d.]+) ± ([\d.]+) mg/cm², decision (\d) \((\w+)\)$", r.stdout, re.M)
        self.assertTrue(m, r.stdout)
        stored_id = int(re.search(r"^stored as measure (\d+)", r.stdout, re.M).group(1))
        stored = self.stored(stored_id)
        detection = stored["detectionResult"]
        self.assertAlmostEqual(float(m.group(1)), detection["value"], places=3)
        self.assertAlmostEqual(float(m.group(2)), detection["sigma"], places=3)
        self.assertEqual((int(m.group(3)), m.group(4)), (1, "positive"))
        self.assertAlmostEqual(detection["value"], 2.0, delta=0.5)
        self.assertRegex(r.stdout, r"measure: [\d.]+ s of 3\.0 s \(\d+%\), \d+ counts\n", "plain progress lines")

        # The CSV is the stored spectrum, channel by channel, on its energy scale.
        info = stored["spectrumInformation"]
        with open(csv) as f:
            lines = f.read().splitlines()
        self.assertEqual(lines[0], "channel,energy_keV,counts")
        rows = [line.split(",") for line in lines[1:]]
        self.assertEqual([int(c) for _, _, c in rows], stored["spectrum"])
        self.assertEqual(len(rows), 8192)
        for ch, kev, _ in rows[::512]:
            self.assertAlmostEqual(float(kev), (info["offset"] + int(ch) * info["evChannel"]) / 1000, places=5)

        # The plot: a path through every channel, the lead lines where the
        # path puts their energies, the result in the title.
        root = ET.parse(svg).getroot()
        self.assertEqual(root.tag, SVG + "svg")
        path = root.find(".//%spath[@id='spectrum']" % SVG)
        points = svg_points(path.get("d"))
        self.assertEqual(len(points), 8192)
        e0 = info["offset"] / 1000
        e1 = (info["offset"] + 8191 * info["evChannel"]) / 1000
        (x0, _), (x1, _) = points[0], points[-1]
        markers = {g.get("id"): g for g in root.iter(SVG + "g") if g.get("class") == "line-marker"}
        self.assertEqual(set(markers), set(LEAD_LINES))
        for name, kev in LEAD_LINES.items():
            line = markers[name].find(SVG + "line")
            self.assertEqual(line.get("x1"), line.get("x2"))
            self.assertAlmostEqual(float(line.get("x1")), x0 + (kev - e0) / (e1 - e0) * (x1 - x0), delta=0.02)
            self.assertIn("keV", markers[name].find(SVG + "text").text)
        title = root.find(".//%stext[@id='title']" % SVG).text
        self.assertIn("Measure %d" % stored_id, title)
        self.assertIn("%.3f ± %.3f mg/cm²" % (detection["value"], detection["sigma"]), title)

    def test_json_output_and_the_decision_follow_the_lead(self):
        for lead, decision in (("0", 0), ("4.0", 1)):
            with self.subTest(lead=lead):
                r = self.ok("measure", "--json", "--property", "lead=" + lead)
                doc = json.loads(r.stdout)
                self.assertEqual(doc["detectionResult"]["decision"], decision)
                stored = self.stored(doc["id"])
                del stored["spectrum"]
                self.assertEqual(doc, stored)
                self.assertIn("measure:", r.stderr, "progress goes to stderr beside JSON")

    def test_a_refused_start_ends_at_once(self):
        # The server refuses a lead content that is not a number.
        started = time.monotonic()
        err = self.refused(1, "measure", "--timeout", "30", "--property", "lead=much")
        self.assertLess(time.monotonic() - started, 5)
        self.assertIn("zel_start_measure returned -3: the server refused", err)

    def test_auto_stop_ends_before_the_acquisition_time(self):
        r = self.ok("measure", "--json", "--auto-stop", "--property", "lead=6")
        self.assertLess(json.loads(r.stdout)["spectrumInformation"]["duration"], 3.0)

    def test_measures_lists_the_last_ones_newest_first(self):
        ids = [json.loads(self.ok("measure", "--json").stdout)["id"] for _ in range(4)]
        doc = json.loads(self.ok("measures", "--last", "3", "--json").stdout)
        self.assertEqual([m["id"] for m in doc], ids[::-1][:3])
        self.assertEqual(doc[0], {k: v for k, v in self.stored(ids[-1]).items() if k != "spectrum"})
        table = self.ok("measures", "--last", "3").stdout.splitlines()
        self.assertEqual(len(table), 4)
        self.assertEqual([int(row.split()[0]) for row in table[1:]], ids[::-1][:3])

    def test_spectrum_without_files_prints_the_csv(self):
        measure_id = json.loads(self.ok("measure", "--json").stdout)["id"]
        out = self.ok("spectrum", str(measure_id)).stdout.splitlines()
        self.assertEqual(out[0], "channel,energy_keV,counts")
        self.assertEqual([int(row.split(",")[2]) for row in out[1:]], self.stored(measure_id)["spectrum"])
        self.assertIn("zel_get_measure returned false", self.refused(1, "spectrum", "4242"))


class LiveProgress(SimTest):
    sim_state = {"configuration": {"acq": {"calibration": {"maxDuration": 100}}}}

    def test_a_terminal_gets_one_line_redrawn_in_place(self):
        controller, terminal = pty.openpty()
        proc = subprocess.Popen([ZELCTL, "measure", "--port", str(self.sim.port)], stdin=terminal,
                                stdout=terminal, stderr=terminal)
        os.close(terminal)
        screen = b""
        deadline = time.time() + 30
        while time.time() < deadline:
            ready, _, _ = select.select([controller], [], [], 0.5)
            if ready:
                try:
                    chunk = os.read(controller, 65536)
                except OSError:
                    break
                if not chunk:
                    break
                screen += chunk
        proc.wait(10)
        os.close(controller)
        text = screen.decode("utf-8")
        self.assertEqual(proc.returncode, 0, text)
        redraws = text.split("\r\x1b[K")
        self.assertGreater(len(redraws), 5, text)
        self.assertRegex(redraws[-1].splitlines()[0], r"^ *100\.0 s \[█{24}\] 100% +\d+ counts │[ ▁▂▃▄▅▆▇█]{28}│$")
        self.assertNotIn("measure: ", text, "no plain lines on a terminal")
        self.assertRegex(text, r"\nlead: [\d.]+ ± [\d.]+ mg/cm², decision \d")

    def test_ctrl_c_stops_the_measure_and_keeps_its_result(self):
        proc = subprocess.Popen([ZELCTL, "measure", "--json", "--port", str(self.sim.port)],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        first = proc.stderr.readline()
        self.assertTrue(first.startswith("measure: "), first)
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 130, err)
        self.assertIn("stopping the measure", err)
        doc = json.loads(out)
        self.assertLess(doc["spectrumInformation"]["duration"], 100)
        self.assertEqual(json.loads(self.ok("measures", "--last", "1", "--json").stdout)[0]["id"], doc["id"])
        # The observer was withdrawn: the server calls back nobody, and a new
        # registration on the same port works.
        self.ok("watch", "--count", "1")


    def test_a_measure_aborted_elsewhere_times_out(self):
        proc = subprocess.Popen([ZELCTL, "measure", "--timeout", "2", "--port", str(self.sim.port)],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertTrue(proc.stdout.readline().startswith("measure: "))
        self.ok("abort")
        started = time.time()
        out, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 6, out + err)
        self.assertRegex(err, r"\Azelctl: no spectrum or result from the server for 2 s[^\n]*\n\Z")
        self.assertLess(time.time() - started, 10)


class Watch(SimTest):
    def test_every_notification_one_json_line(self):
        watch = subprocess.Popen([ZELCTL, "watch", "--json", "--duration", "3", "--port", str(self.sim.port)],
                                 stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.assertIn("watching", watch.stderr.readline())
        self.ok("acquire", "--counts", "20000")
        out, _ = watch.communicate(timeout=30)
        self.assertEqual(watch.returncode, 0)
        events = [json.loads(line) for line in out.splitlines()]
        kinds = {e["kind"] for e in events}
        self.assertEqual(kinds, {"status", "spectrum", "detection"})
        status = next(e for e in events if e["kind"] == "status")
        self.assertEqual(set(status["conditions"]),
                         {"temperature", "acceleratingVoltage", "readyForAcquisition", "acceptableTemperature",
                          "acceptableAcceleratingVoltage"})
        spectra = [e for e in events if e["kind"] == "spectrum"]
        self.assertGreaterEqual(spectra[-1]["totalCounts"], 20000)
        self.assertIn(next(e for e in events if e["kind"] == "detection")["detection"]["decisionName"],
                      ("negative", "positive", "inconclusive"))

    def test_text_lines_until_the_count(self):
        r = self.ok("watch", "--count", "3")
        lines = r.stdout.splitlines()
        self.assertEqual(len(lines), 3)
        for line in lines:
            self.assertRegex(line, r"^status \d: temperature -?[\d.]+ \((not )?acceptable\), accelerating voltage")


class Control(SimTest):
    sim_state = {"configuration": {"acq": {"calibration": {"maxDuration": 40}}}}

    def test_runs_start_and_stop(self):
        before = self.config()["acq"]["measure"]["calibration"]["lastCalibrationDate"]
        self.assertEqual(self.ok("calibrate").stdout, "calibration started\n")
        self.assertIn("the server refused", self.refused(1, "acquire", "--counts", "1000"))
        self.assertIn("startAccuracyCheck returned -1", self.refused(1, "accuracy-check"))
        self.assertEqual(self.ok("stop").stdout, "stop requested\n")
        deadline = time.time() + 10
        while self.config()["acq"]["measure"]["calibration"]["lastCalibrationDate"] == before:
            self.assertLess(time.time(), deadline, "the calibration never wrote its date")
            time.sleep(0.1)

        self.assertIn("accuracy check started", self.ok("accuracy-check").stdout)
        self.assertEqual(self.ok("abort").stdout, "aborted\n")
        self.assertEqual(self.ok("acquire", "--duration", "0.5").stdout, "acquisition of 0.5 s started\n")
        self.ok("abort")
        self.assertIn("zel_acquisition_byCount returned 0", self.refused(1, "acquire", "--counts", "0"))
        self.assertIn("zel_acquisition_byDuration returned 0", self.refused(1, "acquire", "--duration", "0"))

    def test_log_level(self):
        self.assertEqual(self.ok("log-level", "0", "3").stdout, "log level of component 0 set to 3\n")

    def test_usage_errors_and_help(self):
        for args in (["acquire"], ["acquire", "--counts", "1", "--duration", "1"], ["measure", "--callback-port", "0"],
                     ["log-level", "1"], ["spectrum"], ["config"], ["measure", "--sample-type", "x"],
                     ["measure", "--property", "a", "b"], ["measure", *["--property", "p"] * 51]):
            with self.subTest(args=args):
                r = zelctl(self.sim, *args)
                self.assertEqual(r.returncode, 2)
                self.assertRegex(r.stderr, r"\Azelctl: [^\n]+ \(see zelctl --help\)\n\Z")
        help_text = subprocess.run([ZELCTL, "--help"], capture_output=True, text=True)
        self.assertEqual(help_text.returncode, 0)
        self.assertIn("Exit status:", help_text.stdout)
        self.assertIn("130  interrupted", help_text.stdout)

    def test_host_and_port_from_the_environment(self):
        env = dict(os.environ, ZEL_HOST="127.0.0.1", ZEL_PORT=str(self.sim.port))
        r = subprocess.run([ZELCTL, "info", "--json"], capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Faults(unittest.TestCase):
    """Each fault kind reaches zelctl as one line and a non-zero exit, within
    the library's time-outs."""

    CASES = [
        # fault, command, exit status, what the line says
        ("getLastMeasures:status", ["measures"], 1, "getLastMeasures returned false"),
        ("startSpectrumAcquisitionByCounts:status", ["acquire", "--counts", "10"], 1,
         "zel_acquisition_byCount returned 0: the server refused"),
        ("getZELConfiguration:raise", ["config", "get"], 1, "zel_get_configuration returned 2"),
        ("getInstrumentCharacteristics:drop", ["info"], 1, "zel_get_characteristics returned 2"),
        ("getMeasure:malformed", ["spectrum", "1"], 1, "zel_get_measure returned false"),
        ("startMeasure:raise", ["measure"], 1, "zel_start_measure returned 2"),
        ("registerObserver:drop", ["measure"], 5, "zel_registerObserver returned 2"),
        ("setZELConfiguration:malformed", ["config", "set", "{file}"], 1, "zel_set_configuration returned 2"),
        ("getMeasure:stall", ["spectrum", "1"], 1, "zel_get_measure returned false"),
    ]

    def test_each_fault_gives_its_line(self):
        for fault, command, code, text in self.CASES:
            with self.subTest(fault=fault):
                sim = Sim("--fault", fault)
                try:
                    edit = sim.file("edit.json")
                    with open(edit, "w") as f:
                        json.dump({"version": 2}, f)
                    args = [a.replace("{file}", edit) for a in command]
                    started = time.time()
                    r = zelctl(sim, *args, timeout=40)
                    self.assertEqual(r.returncode, code, r.stdout + r.stderr)
                    self.assertRegex(r.stderr, r"\Azelctl: [^\n]+\n\Z")
                    self.assertIn(text, r.stderr)
                    self.assertLess(time.time() - started, 20)
                finally:
                    sim.stop()

    def test_no_server_gives_the_connect_line(self):
        port = free_port()
        r = zelctl(port, "info")
        self.assertEqual(r.returncode, 3)
        self.assertEqual(r.stderr, "zelctl: could not connect to 127.0.0.1:%d (zel_connect returned -1)\n" % port)


if __name__ == "__main__":
    ZELCTL, ZEL_SIM = sys.argv[1], sys.argv[2]
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
