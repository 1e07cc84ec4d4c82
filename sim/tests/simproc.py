"""zel-sim as a child process of a Python test: started on a free loopback
port, its stderr kept in a file, its resident memory read from /proc."""

import os
import signal
import subprocess
import tempfile


class Sim:
    def __init__(self, program, args=(), env=None, preexec=None):
        self.stderr_file = tempfile.NamedTemporaryFile(prefix="zel-sim-stderr-", delete=False)
        argv = [program, "--port", "0", "--bind", "127.0.0.1"]
        if "--speed" not in args:
            argv += ["--speed", "20"]
        argv += list(args)
        self.proc = subprocess.Popen(argv, stdout=subprocess.PIPE, stderr=self.stderr_file,
                                     env=env, preexec_fn=preexec)
        self.port = None
        line = self.proc.stdout.readline().decode(errors="replace").strip()
        prefix = "zel-sim: serving on TCPIP:"
        if line.startswith(prefix):
            self.port = int(line.rsplit(":", 1)[1])

    def errors(self):
        with open(self.stderr_file.name, "rb") as f:
            return f.read().decode(errors="replace")

    def rss_kib(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
        return -1

    def threads(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("Threads:"):
                    return int(line.split()[1])
        return -1

    def wait(self, seconds):
        try:
            return self.proc.wait(seconds)
        except subprocess.TimeoutExpired:
            return None

    def stop(self):
        """SIGTERM; the exit status (None when it did not end in 10 s)."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        status = self.wait(10)
        if status is None:
            self.proc.kill()
            self.proc.wait()
        if self.proc.stdout:
            self.proc.stdout.close()
        return status

    def remove_files(self):
        self.stderr_file.close()
        try:
            os.unlink(self.stderr_file.name)
        except OSError:
            pass

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.stop()
        self.remove_files()


def sanitizer_report(text):
    return any(m in text for m in ("ERROR: AddressSanitizer", "runtime error:", "ERROR: LeakSanitizer",
                                   "WARNING: ThreadSanitizer"))
