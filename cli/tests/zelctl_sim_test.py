#!/usr/bin/python3
"""zelctl against zel-sim: every subcommand's exit status and output, the
JSON parsed and compared with the simulator's state file, the saved files
compared with the stored measure, the simulator's faults and a missing
server. Each test class is one ctest entry; each starts simulators of its
own on free loopback ports.

    zelctl_sim_test.py ZELCTL ZEL_SIM [unittest arguments]
"""

import datetime
import fcntl
import html.parser
import json
import os
import pty
import re
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import struct
import termios
import time
import unittest
import xml.etree.ElementTree as ET

import jsonschema

ZELCTL = ZEL_SIM = None
SVG = "{http://www.w3.org/2000/svg}"
# Every line zel-sim draws, by the plot's marker id: the labelled ones and
# the minor ones, whose marker is a tick named by its tooltip.
MARKED_LINES = {"Ti-Ka": 4.511, "Zn-Ka": 8.639, "Pb-La": 10.551, "Pb-Lb": 12.614, "Ba-Ka": 32.194,
                "W-Ka": 59.318, "Pb-Ka2": 72.805, "Pb-Ka1": 74.969, "Compton-122": 87.66, "Compton-136": 94.85,
                "Co-57-122": 122.061, "Co-57-136": 136.474}
MINOR_LINES = {"Ca-Ka": 3.690, "Ba-La": 4.466, "Ti-Kb": 4.932, "Fe-Ka": 6.400, "Pb-Ll": 9.185, "Zn-Kb": 9.572,
               "Co-57-14": 14.413, "Pb-Lg": 14.765, "Ba-Kb": 36.378, "W-Ka2": 57.981, "W-Kb": 67.244,
               "Pb-Kb": 84.938}
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "schema", "zelctl.schema.json")) as _f:
    SCHEMA = json.load(_f)


def valid(test, document, definition):
    """The document against one definition of zelctl's JSON Schema."""
    schema = {"$schema": SCHEMA["$schema"], "$defs": SCHEMA["$defs"], "$ref": "#/$defs/" + definition}
    errors = sorted(jsonschema.Draft202012Validator(schema).iter_errors(document), key=str)
    test.assertEqual(errors, [], "%s: %s" % (definition, [e.message for e in errors[:3]]))
    return document


_startup = []


def a_second():
    """One second, plus what starting zelctl takes on this machine now (a
    sanitized build on a loaded machine takes a good part of one)."""
    if not _startup:
        started = time.monotonic()
        subprocess.run([ZELCTL, "--version"], capture_output=True, timeout=60)
        _startup.append(time.monotonic() - started)
    return 1.0 + 2 * _startup[0]


def parse_msa(text):
    """An EMSA/MAS file: its keywords (without units) and its counts."""
    keys, counts, in_data = {}, [], False
    for line in text.splitlines():
        if line.startswith("#"):
            name, _, value = line[1:].partition(":")
            name = name.split()[0].upper()
            keys.setdefault(name, value.strip())
            in_data = name == "SPECTRUM"
            if name == "ENDOFDATA":
                break
        elif in_data:
            counts += [float(v) for v in line.replace(",", " ").split()]
    return keys, counts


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
             "--rate-scale", "20", "--state", self.state_path, *args],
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
    if env is None and not isinstance(sim_or_port, int):
        env = dict(os.environ, ZELCTL_JOURNAL=sim_or_port.file("journal.jsonl"))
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
        self.assertEqual(r.stderr, "") if args[0] not in ("watch", "measure", "check") else None
        return r

    def refused(self, code, *args, **kw):
        r = zelctl(self.sim, *args, **kw)
        self.assertEqual(r.returncode, code, "zelctl %s: %s%s" % (" ".join(args), r.stdout, r.stderr))
        self.assertRegex(r.stderr, r"\Azelctl: [^\n]+\n\Z", "one line on stderr")
        return r.stderr

    def config(self):
        return json.loads(self.ok("config", "get").stdout)

    def journal(self):
        path = self.sim.file("journal.jsonl")
        if not os.path.exists(path):
            return []
        with open(path) as f:
            return [valid(self, json.loads(line), "journalEntry") for line in f]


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
        self.assertEqual(json.loads(self.ok("config", "get", "--out", "-").stdout), doc, "--out - is stdout")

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
        svg, csv, msa = self.sim.file("m.svg"), self.sim.file("m.csv"), self.sim.file("m.msa")
        r = self.ok("measure", "--svg", svg, "--csv", csv, "--msa", msa, *args)
        return r, svg, csv, msa

    def stored(self, measure_id):
        return valid(self, json.loads(self.ok("spectrum", str(measure_id), "--json").stdout), "spectrum")

    def test_result_and_files_are_the_stored_measure(self):
        r, svg, csv, msa = self.measure("--property", "lead=2.0", "--sample-type", "3")
        m = re.search(r"^lead: ([\d.]+) ± ([\d.]+) mg/cm², decision (\d) \((\w+)\)$", r.stdout, re.M)
        self.assertTrue(m, r.stdout)
        stored_id = int(re.search(r"^stored as measure (\d+)", r.stdout, re.M).group(1))
        stored = self.stored(stored_id)
        detection = stored["detectionResult"]
        self.assertAlmostEqual(float(m.group(1)), detection["value"], places=3)
        self.assertAlmostEqual(float(m.group(2)), detection["sigma"], places=3)
        self.assertEqual((int(m.group(3)), m.group(4)), (1, "positive"))
        self.assertAlmostEqual(detection["value"], 2.0, delta=1.0)
        self.assertRegex(r.stdout, r"measure: [\d.]+ s of 3\.0 s \(\d+%\), \d+ counts, lead ~ [\d.]+ \+- [\d.]+ "
                                   r"mg/cm2 so far \((positive|inconclusive|negative)\)\n", "plain progress lines")

        # The CSV is the stored spectrum, channel by channel, on its energy
        # scale, under a header with what a count rate needs.
        info = stored["spectrumInformation"]
        with open(csv) as f:
            lines = f.read().splitlines()
        header = dict(line[2:].split(": ", 1) for line in lines if line.startswith("# ") and ": " in line)
        self.assertEqual(int(header["id"]), stored_id)
        self.assertEqual(header["start"], info["startDate"])
        self.assertAlmostEqual(float(header["live_time_s"]), info["liveTime"], places=5)
        self.assertAlmostEqual(float(header["real_time_s"]), info["duration"], places=5)
        self.assertAlmostEqual(float(header["ev_per_channel"]), info["evChannel"], places=6)
        self.assertAlmostEqual(float(header["offset_ev"]), info["offset"], places=6)
        lines = [line for line in lines if not line.startswith("#")]
        self.assertEqual(lines[0], "channel,energy_keV,counts")
        rows = [line.split(",") for line in lines[1:]]
        self.assertEqual([int(c) for _, _, c in rows], stored["spectrum"])
        self.assertEqual(len(rows), 8192)
        for ch, kev, _ in rows[::512]:
            self.assertAlmostEqual(float(kev), (info["offset"] + int(ch) * info["evChannel"]) / 1000, places=5)

        # The MSA file, read by a parser of its own: the counts and the scale.
        with open(msa) as f:
            keys, counts = parse_msa(f.read())
        self.assertEqual(keys["FORMAT"], "EMSA/MAS Spectral Data File")
        self.assertEqual(int(keys["NPOINTS"]), 8192)
        self.assertEqual(counts, [float(c) for c in stored["spectrum"]])
        self.assertAlmostEqual(float(keys["XPERCHAN"]), info["evChannel"] / 1000, places=9)
        self.assertAlmostEqual(float(keys["OFFSET"]), info["offset"] / 1000, places=9)
        self.assertAlmostEqual(float(keys["LIVETIME"]), info["liveTime"], places=5)
        self.assertAlmostEqual(float(keys["REALTIME"]), info["duration"], places=5)
        self.assertEqual(keys["XUNITS"].lower(), "kev")

        # The plot: at most two points a pixel column, every line the
        # simulator draws marked where the plot puts its energy, the decision
        # window shaded around Pb L-beta, the result in the title.
        root = ET.parse(svg).getroot()
        self.assertEqual(root.tag, SVG + "svg")
        area = root.find(".//%sclipPath[@id='plot-area']/%srect" % (SVG, SVG))
        x0, width = float(area.get("x")), float(area.get("width"))
        points = svg_points(root.find(".//%spath[@id='spectrum']" % SVG).get("d"))
        self.assertLessEqual(len(points), 2 * width)
        e0 = info["offset"] / 1000
        e1 = (info["offset"] + 8191 * info["evChannel"]) / 1000
        markers = {g.get("id"): g for g in root.iter(SVG + "g") if g.get("class") == "line-marker"}
        self.assertEqual(set(markers), set(MARKED_LINES) | set(MINOR_LINES))
        for name, kev in {**MARKED_LINES, **MINOR_LINES}.items():
            line = markers[name].find(SVG + "line")
            self.assertEqual(line.get("x1"), line.get("x2"))
            self.assertAlmostEqual(float(line.get("x1")), x0 + (kev - e0) / (e1 - e0) * width, delta=0.02)
            named = markers[name].find(SVG + ("text" if name in MARKED_LINES else "title"))
            self.assertIn("keV", named.text, name)
        window = root.find(".//%srect[@id='decision-window']" % SVG)
        lb_x = x0 + (MARKED_LINES["Pb-Lb"] - e0) / (e1 - e0) * width
        self.assertLess(float(window.get("x")), lb_x)
        self.assertGreater(float(window.get("x")) + float(window.get("width")), lb_x)
        title = root.find(".//%stext[@id='title']" % SVG).text
        self.assertIn("Measure %d" % stored_id, title)
        self.assertIn("%.3f ± %.3f mg/cm²" % (detection["value"], detection["sigma"]), title)

    def test_json_output_and_the_decision_follow_the_lead(self):
        for lead, decision in (("0", 0), ("4.0", 1)):
            with self.subTest(lead=lead):
                r = self.ok("measure", "--json", "--property", "lead=" + lead)
                self.assertEqual(len(r.stdout.splitlines()), 1, "--json is compact")
                doc = valid(self, json.loads(r.stdout), "measure")
                self.assertEqual(list(doc)[0], "version")
                self.assertEqual(doc["detectionResult"]["decision"], decision)
                stored = self.stored(doc["id"])
                del stored["spectrum"]
                self.assertEqual(doc, stored)
                self.assertIn("measure:", r.stderr, "progress goes to stderr beside JSON")
        pretty = self.ok("measure", "--pretty").stdout
        self.assertGreater(len(pretty.splitlines()), 10, "--pretty is indented")
        valid(self, json.loads(pretty), "measure")

    def test_a_refused_start_fails_at_once_and_saves_nothing(self):
        # The server refuses a lead content that is not a number, and a start
        # while another run goes.
        started = time.monotonic()
        err = self.refused(1, "measure", "--property", "lead=much", "--csv", self.sim.file("x.csv"),
                           "--check-interval", "0")
        self.assertLess(time.monotonic() - started, a_second())
        self.assertIn("zel_start_measure returned -3: the server refused", err)
        self.ok("acquire", "--duration", "600")
        started = time.monotonic()
        err = self.refused(1, "measure", "--csv", self.sim.file("x.csv"), "--json", "--check-interval", "0")
        self.assertLess(time.monotonic() - started, a_second())
        self.assertIn("zel_start_measure returned -1: the server refused", err)
        self.ok("abort")
        self.assertFalse(os.path.exists(self.sim.file("x.csv")))
        self.assertEqual(self.journal(), [])

    def test_auto_stop_ends_before_the_acquisition_time(self):
        r = self.ok("measure", "--json", "--auto-stop", "--property", "lead=6")
        self.assertLess(json.loads(r.stdout)["spectrumInformation"]["duration"], 3.0)

    def test_measures_lists_the_last_ones_newest_first_with_the_journal(self):
        ids = [json.loads(self.ok("measure", "--json", "--room", "Hall %d" % i, "--component", "door",
                                  "--substrate", "wood").stdout)["id"] for i in range(4)]
        doc = valid(self, json.loads(self.ok("measures", "--last", "3", "--json").stdout), "measures")
        self.assertEqual([m["id"] for m in doc["measures"]], ids[::-1][:3])
        first = dict(doc["measures"][0])
        self.assertEqual(first.pop("journal")["properties"], ["room=Hall 3", "component=door", "substrate=wood"])
        self.assertEqual({"version": 1, **first}, {k: v for k, v in self.stored(ids[-1]).items() if k != "spectrum"})
        table = self.ok("measures", "--last", "3").stdout.splitlines()
        self.assertEqual(len(table), 4)
        self.assertEqual([int(row.split()[0]) for row in table[1:]], ids[::-1][:3])
        self.assertIn("room=Hall 3, component=door, substrate=wood", table[1])
        csv_path = self.sim.file("measures.csv")
        self.ok("measures", "--last", "2", "--csv", csv_path)
        import csv as csv_module
        with open(csv_path, newline="") as f:
            rows = list(csv_module.DictReader(f))
        self.assertEqual([int(row["id"]) for row in rows], ids[::-1][:2])
        self.assertEqual((rows[0]["kind"], rows[0]["room"], rows[0]["component"], rows[0]["substrate"]),
                         ("measure", "Hall 3", "door", "wood"))
        self.assertGreater(float(rows[0]["live_time_s"]), 0)

    def test_measures_csv_keeps_texts_a_spreadsheet_would_run_as_text(self):
        self.ok("measure", "--json", "--room", "=HYPERLINK(\"http://x\")", "--component", "@SUM(A1)")
        csv_path = self.sim.file("formulas.csv")
        self.ok("measures", "--last", "1", "--csv", csv_path)
        import csv as csv_module
        with open(csv_path, newline="") as f:
            row = list(csv_module.DictReader(f))[0]
        self.assertEqual((row["room"], row["component"]), ("'=HYPERLINK(\"http://x\")", "'@SUM(A1)"))

    def test_spectrum_without_files_prints_the_csv(self):
        measure_id = json.loads(self.ok("measure", "--json").stdout)["id"]
        out = [line for line in self.ok("spectrum", str(measure_id)).stdout.splitlines() if not line.startswith("#")]
        self.assertEqual(out[0], "channel,energy_keV,counts")
        self.assertEqual([int(row.split(",")[2]) for row in out[1:]], self.stored(measure_id)["spectrum"])
        self.assertIn("zel_get_measure returned false", self.refused(1, "spectrum", "4242"))


class LiveProgress(SimTest):
    sim_state = {"configuration": {"acq": {"calibration": {"maxDuration": 100}}}}

    def run_on_terminal(self, columns):
        controller, terminal = pty.openpty()
        fcntl.ioctl(terminal, termios.TIOCSWINSZ, struct.pack("HHHH", 24, columns, 0, 0))
        proc = subprocess.Popen([ZELCTL, "measure", "--property", "lead=3", "--port", str(self.sim.port)],
                                stdin=terminal, stdout=terminal, stderr=terminal,
                                env=dict(os.environ, ZELCTL_JOURNAL=self.sim.file("journal.jsonl")))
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
        return text

    def test_a_terminal_gets_one_line_redrawn_in_place_within_its_width(self):
        for columns in (80, 40):
            with self.subTest(columns=columns):
                text = self.run_on_terminal(columns)
                live, _, after = text.rpartition("\r\x1b[K")
                last = after.split("\r\n")[0]
                redraws = (live + "\r\x1b[K" + last).split("\r\x1b[K")[1:]
                self.assertGreater(len(redraws), 5, text)
                # Redrawn in place: no line break between redraws, and each
                # narrower than the terminal, so none wraps onto a new line.
                for line in redraws:
                    self.assertNotIn("\n", line)
                    self.assertLess(len(line), columns, line)
                self.assertRegex(last, r"^ *100\.0 s ")
                self.assertRegex(last, r" [\d.]+±[\d.]+ (pos|inc|neg)| ≈[\d.]+ ± [\d.]+ mg/cm² \w+", "the estimate")
                if columns == 80:
                    self.assertRegex(last, r"\[█+\] 100% ")
                    self.assertRegex(last, r"│[ ▁▂▃▄▅▆▇█]+│$")
                self.assertNotIn("measure: ", text, "no plain lines on a terminal")
                self.assertRegex(text, r"\nlead: [\d.]+ ± [\d.]+ mg/cm², decision \d")

    def test_ctrl_c_stops_the_measure_and_keeps_its_result(self):
        proc = subprocess.Popen([ZELCTL, "measure", "--json", "--check-interval", "0", "--port", str(self.sim.port)],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        first = proc.stderr.readline()
        self.assertTrue(first.startswith("measure: "), first)
        proc.send_signal(signal.SIGINT)
        out, err = proc.communicate(timeout=30)
        self.assertEqual(proc.returncode, 130, err)
        self.assertIn("stopping the measure", err)
        doc = json.loads(out)
        self.assertLess(doc["spectrumInformation"]["duration"], 100)
        self.assertEqual(json.loads(self.ok("measures", "--last", "1", "--json").stdout)["measures"][0]["id"], doc["id"])
        # The observer was withdrawn: the server calls back nobody, and a new
        # registration on the same port works.
        self.ok("watch", "--count", "1")


    def test_a_measure_aborted_elsewhere_times_out(self):
        proc = subprocess.Popen([ZELCTL, "measure", "--timeout", "2", "--check-interval", "0", "--port",
                                 str(self.sim.port)],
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
        events = [valid(self, json.loads(line), "watchEvent") for line in out.splitlines()]
        times = [datetime.datetime.strptime(e["time"], "%Y-%m-%dT%H:%M:%S.%fZ") for e in events]
        self.assertEqual(times, sorted(times), "timestamps in the order the notifications came")
        now = datetime.datetime.utcnow()
        self.assertLess(abs((now - times[-1]).total_seconds()), 60)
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
            self.assertRegex(line, r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z  status \d: temperature -?[\d.]+ "
                                   r"\((not )?acceptable\), accelerating voltage")


class Control(SimTest):
    # A calibration that lasts 8 s at the simulator's speed: it must still be
    # running when the refusals below have been tried and the stop is asked
    # for, also on a loaded machine (40, less than a second, was not always).
    sim_state = {"configuration": {"acq": {"calibration": {"maxDuration": 400}}}}

    def test_runs_start_and_stop(self):
        before = self.config()["acq"]["measure"]["calibration"]["lastCalibrationDate"]
        self.assertEqual(self.ok("calibrate").stdout, "calibration started\n")
        # A refusal ends at once with its line (a run is going).
        for args, text in ((["acquire", "--counts", "1000"], "the server refused"),
                           (["accuracy-check"], "startAccuracyCheck returned -1"),
                           (["calibrate"], "zel_startCalibration returned -1: the server refused")):
            started = time.time()
            self.assertIn(text, self.refused(1, *args))
            self.assertLess(time.time() - started, a_second(), args)
        self.assertEqual(self.ok("stop").stdout, "stop requested\n")
        # A stopped calibration is stored as a measure but leaves the scale
        # and its date as they were.
        time.sleep(0.5)
        self.assertEqual(self.config()["acq"]["measure"]["calibration"]["lastCalibrationDate"], before)
        # Nothing runs now: a stop is refused.
        self.assertIn("zel_request_stop_measure returned -1: the server refused", self.refused(1, "stop"))

        self.assertIn("accuracy check started", self.ok("accuracy-check").stdout)
        self.assertEqual(self.ok("abort").stdout, "aborted\n")
        self.assertEqual(self.ok("acquire", "--duration", "0.5").stdout, "acquisition of 0.5 s started\n")
        self.ok("abort")

    def test_log_level_and_its_refusal(self):
        self.assertEqual(self.ok("log-level", "0", "3").stdout, "log level of component 0 set to 3\n")
        r = zelctl(self.sim, "log-level", "0", "9")
        self.assertEqual(r.returncode, 1, r.stdout + r.stderr)
        self.assertEqual(r.stdout, "", "no 'set' when the server refused")
        self.assertIn("zel_set_logLevel returned false: the server refused", r.stderr)

    def test_usage_errors_in_plain_words_and_help(self):
        for args, text in (
                (["mesure"], "mesure is not a subcommand ("), (["config", "gte"], "gte is not a subcommand of config"),
                (["acquire"], None), (["acquire", "--counts", "1", "--duration", "1"], None),
                (["measure", "--callback-port", "0"], "must be a whole number from 1 to 65534, not 0"),
                (["log-level", "1"], None), (["spectrum"], None), (["config"], None),
                (["measure", "--sample-type", "x"], None), (["measure", "--property", "a", "b"], None),
                (["measure", *["--property", "p"] * 51], None),
                (["measure", *["--property", "p"] * 49, "--room", "a", "--component", "b"], "at most 50 properties"),
                (["acquire", "--counts", "0"], "--counts: must be a whole number from 1 to 2147483647, not 0"),
                (["acquire", "--counts", "-5"], "not -5"),
                (["acquire", "--duration", "0"], "--duration: must be a number of seconds above 0"),
                (["acquire", "--duration", "1e400"], "not 1e400"),
                (["measure", "--timeout", "-1"], "--timeout: must be a number of seconds above 0"),
                (["watch", "--count", "0"], "must be a whole number"),
                (["measures", "--last", "0"], "--last: must be a whole number from 1 to 100000, not 0")):
            with self.subTest(args=args):
                r = zelctl(self.sim, *args)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertRegex(r.stderr, r"\Azelctl: [^\n]+ \(see zelctl --help\)\n\Z")
                self.assertNotIn("1797693", r.stderr)
                if text:
                    self.assertIn(text, r.stderr)
        # Every help reads whole in a terminal of 80 columns.
        for args in ([], ["info"], ["config"], ["config", "set"], ["measure"], ["watch"], ["measures"],
                     ["spectrum"], ["acquire"], ["log-level"], ["check"], ["report"], ["stop"]):
            with self.subTest(help=args):
                r = subprocess.run([ZELCTL, *args, "--help"], capture_output=True, text=True)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertEqual([line for line in r.stdout.splitlines() if len(line) > 80], [])
        help_text = subprocess.run([ZELCTL, "--help"], capture_output=True, text=True)
        self.assertEqual(help_text.returncode, 0)
        self.assertIn("Exit status:", help_text.stdout)
        self.assertIn("130  interrupted", help_text.stdout)
        version = subprocess.run([ZELCTL, "--version"], capture_output=True, text=True)
        self.assertEqual(version.returncode, 0)
        self.assertRegex(version.stdout, r"\Azelctl \d+\.\d+\.\d+\n\Z")

    def test_host_and_port_before_or_after_the_subcommand_or_from_the_environment(self):
        env = dict(os.environ, ZEL_HOST="127.0.0.1", ZEL_PORT=str(self.sim.port))
        r = subprocess.run([ZELCTL, "info", "--json"], capture_output=True, text=True, env=env, timeout=60)
        self.assertEqual(r.returncode, 0, r.stderr)
        port = str(self.sim.port)
        for args in (["--host", "127.0.0.1", "--port", port, "info", "--json"],
                     ["--port=" + port, "config", "get"],
                     ["info", "--json", "--host=127.0.0.1", "--port", port]):
            with self.subTest(args=args):
                r = subprocess.run([ZELCTL, *args], capture_output=True, text=True, timeout=60)
                self.assertEqual(r.returncode, 0, r.stderr)
                json.loads(r.stdout)


class Inspection(SimTest):
    """The journal, calibration checks and the waits for a calibration's and
    an accuracy check's results."""

    def test_a_measure_is_journaled_with_its_sample_and_command(self):
        self.ok("measure", "--room", "Kitchen", "--component", "door frame", "--substrate", "wood",
                "--property", "lead=2", "--sample-type", "4")
        config = self.config()
        [entry] = self.journal()
        self.assertEqual((entry["kind"], entry["sampleType"]), ("measure", 4))
        self.assertEqual(entry["properties"], ["lead=2", "room=Kitchen", "component=door frame", "substrate=wood"])
        self.assertEqual(entry["server"], "127.0.0.1:%d" % self.sim.port)
        self.assertEqual(entry["commandLine"][1:3], ["measure", "--room"])
        self.assertEqual(entry["threshold"], config["acq"]["measure"]["leadDetectionThreshold"])
        self.assertEqual(entry["confidence"], config["algorithm"]["globals"]["conf"])
        stored = json.loads(self.ok("spectrum", str(entry["id"]), "--json").stdout)
        self.assertEqual(entry["start"], stored["spectrumInformation"]["startDate"])
        self.assertEqual(entry["liveTime"], stored["spectrumInformation"]["liveTime"])
        self.assertEqual(entry["realTime"], stored["spectrumInformation"]["duration"])
        self.assertEqual((entry["value"], entry["decision"]),
                         (stored["detectionResult"]["value"], stored["detectionResult"]["decision"]))
        # Its spectrum beside the journal.
        with open(os.path.join(self.sim.dir.name, entry["spectrumFile"])) as f:
            self.assertEqual(parse_msa(f.read())[1], [float(c) for c in stored["spectrum"]])
        # Appended, never rewritten.
        with open(self.sim.file("journal.jsonl"), "rb") as f:
            first = f.read()
        self.ok("measure")
        with open(self.sim.file("journal.jsonl"), "rb") as f:
            self.assertTrue(f.read().startswith(first))

    def test_the_journal_lives_in_the_users_data_folder_and_must_be_writable(self):
        data = self.sim.file("xdg")
        env = {k: v for k, v in os.environ.items() if k != "ZELCTL_JOURNAL"}
        r = zelctl(self.sim.port, "measure", env=dict(env, XDG_DATA_HOME=data))
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(data, "zelctl", "journal.jsonl")) as f:
            self.assertEqual(json.loads(f.readline())["kind"], "measure")
        # A journal that cannot be written stops the reading before it starts.
        os.mkdir(self.sim.file("blocked"))
        before = json.loads(self.ok("measures", "--json").stdout)["measures"]
        r = zelctl(self.sim.port, "measure", "--journal", self.sim.file("blocked"))
        self.assertEqual(r.returncode, 4, r.stderr)
        self.assertRegex(r.stderr, r"\Azelctl: could not open the journal [^\n]*blocked[^\n]*\n\Z")
        self.assertEqual(json.loads(self.ok("measures", "--json").stdout)["measures"], before)

    def test_check_passes_or_fails_on_the_mean_and_measure_warns_without_a_recent_pass(self):
        self.assertIn("no passing calibration check", self.ok("measure").stderr)
        for args, verdict, code in ((["--property", "lead=1.0", "--reference", "1.0", "--tolerance", "0.9"], "PASS", 0),
                                    (["--property", "lead=5"], "FAIL", 8)):
            with self.subTest(verdict=verdict):
                r = zelctl(self.sim, "check", *args)
                self.assertEqual(r.returncode, code, r.stdout + r.stderr)
                values = [float(v) for v in re.findall(r"^reading \d of 3 \(measure \d+\): ([\d.]+) ±", r.stdout, re.M)]
                self.assertEqual(len(values), 3, r.stdout)
                m = re.search(r"^check: mean ([\d.]+) mg/cm² against ([\d.]+) ± ([\d.]+): (PASS|FAIL)$", r.stdout, re.M)
                self.assertTrue(m, r.stdout)
                self.assertAlmostEqual(float(m.group(1)), sum(values) / 3, delta=0.002)
                self.assertEqual(m.group(4), verdict)
                check = self.journal()[-1]
                self.assertEqual((check["kind"], check["verdict"]), ("check", verdict))
                self.assertEqual(len(check["readings"]), 3)
                readings = [e for e in self.journal() if e["kind"] == "check-reading"][-3:]
                self.assertEqual([e["id"] for e in readings], check["readings"])
        self.assertEqual(self.config()["algorithm"]["accuracyChecks"]["Lim_deriv_Cvj"], 0.1, "the FAIL's tolerance")
        # After the PASS, no warning; a PASS older than the interval warns again.
        self.assertNotIn("calibration check", self.ok("measure").stderr)
        old = [e for e in self.journal() if e["verdict"] == "PASS"][-1]  # five hours ago, in a journal of its own
        old["recorded"] = (datetime.datetime.utcnow() - datetime.timedelta(hours=5)).strftime("%Y-%m-%dT%H:%M:%SZ")
        with open(self.sim.file("old.jsonl"), "w") as f:
            f.write(json.dumps(old) + "\n")
        warning = self.ok("measure", "--journal", self.sim.file("old.jsonl")).stderr
        self.assertRegex(warning, r"last passing calibration check was at [^,]+, 5\.0 h ago, more than 4 h")
        self.assertNotIn("calibration check",
                         self.ok("measure", "--journal", self.sim.file("old.jsonl"), "--check-interval", "6").stderr)
        doc = valid(self, json.loads(self.ok("check", "--json", "--property", "lead=1", "--tolerance", "0.9").stdout),
                    "check")
        self.assertEqual(doc["verdict"], "PASS")

    def test_calibrate_and_accuracy_check_wait_for_their_results(self):
        r = self.ok("calibrate", "--wait")
        m = re.search(r"^calibration done \(measure (\d+)\): ([-\d.e]+) eV per channel, offset ([-\d.e]+) eV", r.stdout, re.M)
        self.assertTrue(m, r.stdout)
        scale = self.config()["acq"]["measure"]["calibration"]
        self.assertAlmostEqual(float(m.group(2)), scale["evChannel"], delta=abs(scale["evChannel"]) * 1e-5)
        self.assertEqual(self.journal()[-1]["kind"], "calibration")
        r = zelctl(self.sim, "accuracy-check", "--wait")
        m = re.search(r"^accuracy check \(measure \d+\): ([\d.]+) ± [\d.]+ mg/cm² against ([\d.]+) to ([\d.]+): "
                      r"(PASS|FAIL)$", r.stdout, re.M)
        self.assertTrue(m, r.stdout + r.stderr)
        inside = float(m.group(2)) <= float(m.group(1)) <= float(m.group(3))
        self.assertEqual(m.group(4), "PASS" if inside else "FAIL")
        self.assertEqual(r.returncode, 0 if inside else 8)
        self.assertEqual(self.journal()[-1]["verdict"], m.group(4))


def chromium(*args):
    """Headless Chromium (Debian's package) on a page, with a profile of its own."""
    with tempfile.TemporaryDirectory(prefix="zelctl-chromium-") as profile:
        sandbox = ["--no-sandbox"] if os.geteuid() == 0 else []  # root only
        return subprocess.run(["chromium", "--headless", "--disable-gpu", *sandbox, "--user-data-dir=" + profile,
                               "--hide-scrollbars", *args], capture_output=True, text=True, timeout=120)


class ReportDom(html.parser.HTMLParser):
    """The report's readings rows, their decision cells, the plots inside
    them, and the checks' rows."""

    def __init__(self):
        super().__init__()
        self.readings, self.checks, self.rooms = [], [], []
        self.row = None
        self.in_h2 = False

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "tr" and attrs.get("class") in ("reading", "check"):
            self.row = {"kind": attrs["class"], "id": attrs.get("data-id"), "cells": [], "svg": 0}
            (self.readings if attrs["class"] == "reading" else self.checks).append(self.row)
        elif tag == "td" and self.row is not None:
            self.row["cells"].append({"class": attrs.get("class"), "text": ""})
        elif tag == "svg" and self.row is not None:
            self.row["svg"] += 1
        elif tag == "h2" and attrs.get("class") == "room":
            self.in_h2 = True
            self.rooms.append("")
        elif tag in ("img", "script", "link", "iframe"):
            raise AssertionError("the report is self-contained: no <%s>" % tag)

    def handle_endtag(self, tag):
        if tag == "tr":
            self.row = None
        elif tag == "h2":
            self.in_h2 = False

    def handle_data(self, data):
        if self.in_h2:
            self.rooms[-1] += data
        elif self.row is not None and self.row["cells"] and self.row["svg"] == 0:
            self.row["cells"][-1]["text"] += data


@unittest.skipUnless(shutil.which("chromium"), "needs Debian's chromium (scripts/bootstrap.sh installs it)")
class Report(SimTest):
    def test_the_report_in_a_browser_holds_the_readings_checks_and_plots(self):
        for lead, room, component in (("5", "Kitchen", "door"), ("0", "Kitchen", "wall"), ("4", "Hall", "stairs")):
            self.ok("measure", "--property", "lead=" + lead, "--room", room, "--component", component,
                    "--check-interval", "0")
        self.assertEqual(zelctl(self.sim, "check", "--property", "lead=5").returncode, 8)
        page, shot = self.sim.file("report.html"), self.sim.file("report.png")
        out = self.ok("report", "--html", page).stdout
        self.assertRegex(out, r"^report of 3 readings and 1 check \(\d+ spectr(um|a)\) written to ")
        # To standard output: the page alone, the summary on stderr.
        piped = zelctl(self.sim, "report", "--html", "-")
        self.assertEqual(piped.returncode, 0, piped.stderr)
        with open(page) as f:
            self.assertEqual(piped.stdout.split("; written ")[0], f.read().split("; written ")[0])
        self.assertRegex(piped.stdout, r"</html>\n$")
        self.assertIn("written to -", piped.stderr)
        # Only what was recorded since a date: nothing from tomorrow on.
        tomorrow = (datetime.datetime.utcnow() + datetime.timedelta(days=1)).strftime("%Y-%m-%d")
        self.assertIn("report of 0 readings and 0 checks",
                      self.ok("report", "--html", self.sim.file("empty.html"), "--since", tomorrow).stdout)

        r = chromium("--window-size=1200,1400", "--screenshot=" + shot, "file://" + page)
        self.assertEqual(r.returncode, 0, r.stderr[-2000:])
        with open(shot, "rb") as f:
            png = f.read()
        self.assertEqual(png[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", png[16:24]), (1200, 1400))
        r = chromium("--dump-dom", "file://" + page)
        self.assertEqual(r.returncode, 0, r.stderr[-2000:])
        dom = ReportDom()
        dom.feed(r.stdout)
        self.assertEqual(dom.rooms, ["Room: Hall", "Room: Kitchen"], "grouped by room")
        self.assertEqual(len(dom.readings), 3)
        by_id = {}
        for row in dom.readings:
            decision = row["cells"][4]
            self.assertEqual(decision["class"], decision["text"], "the decision cell is coloured by its class")
            self.assertEqual(row["svg"], 0 if decision["class"] == "negative" else 1, "a plot unless negative")
            by_id[int(row["id"])] = decision["class"]
        self.assertEqual(sorted(by_id.values()), ["negative", "positive", "positive"])
        [check] = dom.checks
        self.assertEqual([c["text"] for c in check["cells"]][1], "check")
        self.assertEqual(check["cells"][4]["class"], "FAIL")
        self.assertRegex(check["cells"][0]["text"], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$")

        # With the server gone, the plots come from the spectra the readings
        # saved beside the journal.
        port = self.sim.port
        self.sim.proc.send_signal(signal.SIGTERM)
        self.sim.proc.wait(10)
        again = self.sim.file("again.html")
        r = zelctl(port, "report", "--html", again, env=dict(os.environ, ZELCTL_JOURNAL=self.sim.file("journal.jsonl")))
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("cannot be reached; plots come from the journal's spectra only", r.stderr)
        dom_again = ReportDom()
        with open(again) as f:
            dom_again.feed(f.read())
        self.assertEqual([row["svg"] for row in dom_again.readings], [row["svg"] for row in dom.readings])


class Inputs(SimTest):
    """Record documents that cannot be sent as written: one line naming the
    file and the key, exit 4, and nothing sent."""

    def write(self, name, text):
        path = self.sim.file(name)
        with open(path, "w") as f:
            f.write(text)
        return path

    def test_each_bad_document_is_refused_before_anything_is_sent(self):
        big = self.sim.file("big.json")
        with open(big, "w") as f:
            f.write('{"dpp": {"amptekConfig": ["')
            chunk = "a" * (1 << 20)
            for _ in range(200):
                f.write(chunk)
            f.write('"]}}')
        cases = [
            # file, what the line says
            (self.write("nul.json", '{"dpp": {"amptekConfig": ["RESC=Y;\\u0000PURGE"]}}'),
             "dpp.amptekConfig[0]: a text holding a NUL character"),
            (self.write("nul2.json", '{"storage": {"dataSets": [{"name": "a\\u0000b", "sequenceMaxValue": 1}]}}'),
             "storage.dataSets[0].name: a text holding a NUL"),
            (self.write("dup.json", '{"acq": {"frequency": 0.5, "frequency": 0.25}}'),
             "acq.frequency: the key is given twice"),
            (self.write("dup2.json", '{"version": 1, "acq": {}, "version": 2}'), ": version: the key is given twice"),
            (self.write("huge.json", '{"acq": {"measure": {"leadDetectionThreshold": 1e400}}}'),
             "not a JSON document"),
            (self.write("long.json", '{"dpp": {"amptekConfig": ["%s"]}}' % ("x" * 70000)),
             "dpp.amptekConfig[0]: a text of 70000 bytes"),
            (big, "bytes, more than the 1048576 a record document may have"),
        ]
        before = self.sim.state()
        dead = free_port()
        for path, text in cases:
            with self.subTest(os.path.basename(path)):
                for port in (self.sim.port, dead):  # a server that is not there is never reached
                    started = time.time()
                    r = zelctl(port, "config", "set", path, env=os.environ)
                    self.assertEqual(r.returncode, 4, r.stderr[:300])
                    self.assertRegex(r.stderr, r"\Azelctl: [^\n]+\n\Z")
                    self.assertTrue(r.stderr.startswith("zelctl: " + path + ": "), r.stderr[:300])
                    self.assertIn(text, r.stderr)
                    self.assertIn("nothing was sent", r.stderr)
                    self.assertLess(time.time() - started, 5)
        self.assertEqual(self.sim.state(), before)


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
        ("startMeasure:raise", ["measure", "--check-interval", "0"], 1, "zel_start_measure returned 2"),
        ("registerObserver:drop", ["measure", "--check-interval", "0"], 5, "zel_registerObserver returned 2"),
        ("setZELConfiguration:malformed", ["config", "set", "{file}"], 1, "zel_set_configuration returned 2"),
        ("getMeasure:stall", ["spectrum", "1"], 1, "zel_get_measure returned false"),
        # Refusals (a negative status) end the command within a second.
        ("startMeasure:status", ["measure", "--check-interval", "0"], 1, "zel_start_measure returned -1: the server refused"),
        ("registerObserver:status", ["measure", "--check-interval", "0"], 5, "zel_registerObserver returned -1: the server refused"),
        ("getZELConfiguration:status", ["config", "get"], 1, "zel_get_configuration returned -1"),
        ("getZELConfiguration:status", ["config", "set", "{file}"], 1, "zel_get_configuration returned -1"),
        ("setZELConfiguration:status", ["config", "set", "{file}"], 1, "zel_set_configuration returned -1"),
        ("resetZELConfiguration:status", ["config", "reset"], 1, "zel_reset_configuration returned false"),
        ("getInstrumentCharacteristics:status", ["info"], 1, "zel_get_characteristics returned -1"),
        ("setLogLevel:status", ["log-level", "0", "1"], 1, "zel_set_logLevel returned false"),
        ("abort:status", ["abort"], 1, "zel_abort returned false"),
        ("startCalibration:status", ["calibrate"], 1, "zel_startCalibration returned -1"),
        ("startCalibration:status", ["calibrate", "--wait"], 1, "zel_startCalibration returned -1"),
        ("startAccuracyCheck:status", ["accuracy-check", "--wait"], 1, "startAccuracyCheck returned -1"),
        ("requestStopMeasure:status", ["stop"], 1, "zel_request_stop_measure returned -1"),
        ("unregisterObserver:status", ["watch", "--count", "1"], 1, "zel_unregisterObserver returned -1"),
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
                    # watch says where it listens first; the failure is the last line
                    err = r.stderr.split("\n", 1)[1] if command[0] == "watch" else r.stderr
                    self.assertRegex(err, r"\Azelctl: [^\n]+\n\Z")
                    self.assertIn(text, err)
                    self.assertLess(time.time() - started, a_second() if fault.endswith(":status") else 20)
                finally:
                    sim.stop()

    def test_no_server_gives_the_connect_line(self):
        port = free_port()
        r = zelctl(port, "info")
        self.assertEqual(r.returncode, 3)
        self.assertEqual(r.stderr, "zelctl: could not connect to 127.0.0.1:%d (zel_connect returned -1)\n" % port)


if __name__ == "__main__":
    ZELCTL, ZEL_SIM = sys.argv[1], sys.argv[2]
    # No run of the tests writes the user's own journal.
    _journal_dir = tempfile.TemporaryDirectory(prefix="zelctl-journal-")
    os.environ["ZELCTL_JOURNAL"] = os.path.join(_journal_dir.name, "journal.jsonl")
    unittest.main(argv=[sys.argv[0], *sys.argv[3:]], verbosity=2)
