"""A zel-sim client that speaks corvane's wire format itself (framed
MessagePack, docs/wire-format.md), for tests that must send what the library
never would: any value, any frame, any number of connections.

Tuples are written as Tuple(class_name, [(name, value), ...]) with typed
values (Int, Double, Bool, Str, Period, Date, Tuple, TupleList, StrList,
IntArray); replies decode into Reply(status, fields), fields a dict of name
to plain Python values (sub-tuples as dicts)."""

import socket
import struct
import time

SERVER_CLASS = "com.sarvel.zel.ZELServer"
SERVER_SERVICE = "zel_server"
MAX_FRAME = 16 * 1024 * 1024


# ---- MessagePack, the part the wire uses -------------------------------------

def _uint(n):
    if n < 0x80:
        return bytes([n])
    if n <= 0xff:
        return b"\xcc" + bytes([n])
    if n <= 0xffff:
        return b"\xcd" + struct.pack(">H", n)
    if n <= 0xffffffff:
        return b"\xce" + struct.pack(">I", n)
    return b"\xcf" + struct.pack(">Q", n)


def pack_int(n):
    if n >= 0:
        return _uint(n)
    if n >= -32:
        return struct.pack(">b", n)
    if n >= -(1 << 31):
        return b"\xd2" + struct.pack(">i", n)
    return b"\xd3" + struct.pack(">q", n)


def pack_str(s):
    b = s.encode() if isinstance(s, str) else bytes(s)
    n = len(b)
    if n < 32:
        return bytes([0xa0 | n]) + b
    if n <= 0xff:
        return b"\xd9" + bytes([n]) + b
    if n <= 0xffff:
        return b"\xda" + struct.pack(">H", n) + b
    return b"\xdb" + struct.pack(">I", n) + b


def pack_array_header(n):
    if n < 16:
        return bytes([0x90 | n])
    if n <= 0xffff:
        return b"\xdc" + struct.pack(">H", n)
    return b"\xdd" + struct.pack(">I", n)


def pack_bin(b):
    n = len(b)
    if n <= 0xff:
        return b"\xc4" + bytes([n]) + b
    if n <= 0xffff:
        return b"\xc5" + struct.pack(">H", n) + b
    return b"\xc6" + struct.pack(">I", n) + b


class _Reader:
    def __init__(self, data):
        self.d = data
        self.i = 0

    def take(self, n):
        if self.i + n > len(self.d):
            raise ValueError("truncated")
        b = self.d[self.i:self.i + n]
        self.i += n
        return b

    def value(self):
        t = self.take(1)[0]
        if t < 0x80:
            return t
        if t >= 0xe0:
            return t - 0x100
        if 0xa0 <= t <= 0xbf:
            return self.take(t & 0x1f).decode("utf-8", "replace")
        if 0x90 <= t <= 0x9f:
            return [self.value() for _ in range(t & 0x0f)]
        simple = {0xc0: None, 0xc2: False, 0xc3: True}
        if t in simple:
            return simple[t]
        fixed = {0xcc: ">B", 0xcd: ">H", 0xce: ">I", 0xcf: ">Q", 0xd0: ">b", 0xd1: ">h", 0xd2: ">i",
                 0xd3: ">q", 0xcb: ">d", 0xca: ">f"}
        if t in fixed:
            fmt = fixed[t]
            return struct.unpack(fmt, self.take(struct.calcsize(fmt)))[0]
        if t in (0xd9, 0xda, 0xdb):
            n = struct.unpack({0xd9: ">B", 0xda: ">H", 0xdb: ">I"}[t], self.take({0xd9: 1, 0xda: 2, 0xdb: 4}[t]))[0]
            return self.take(n).decode("utf-8", "replace")
        if t in (0xc4, 0xc5, 0xc6):
            n = struct.unpack({0xc4: ">B", 0xc5: ">H", 0xc6: ">I"}[t], self.take({0xc4: 1, 0xc5: 2, 0xc6: 4}[t]))[0]
            return bytes(self.take(n))
        if t in (0xdc, 0xdd):
            n = struct.unpack(">H" if t == 0xdc else ">I", self.take(2 if t == 0xdc else 4))[0]
            return [self.value() for _ in range(n)]
        raise ValueError("unexpected MessagePack byte 0x%02x" % t)


def unpack(data):
    return _Reader(data).value()


# ---- typed values and tuples -------------------------------------------------

class Int:
    def __init__(self, v): self.v = v
    def pack(self): return pack_int(1) + pack_int(self.v)


class Double:
    def __init__(self, v): self.v = v
    def pack(self): return pack_int(2) + b"\xcb" + struct.pack(">d", self.v)


class Bool:
    def __init__(self, v): self.v = v
    def pack(self): return pack_int(3) + (b"\xc3" if self.v else b"\xc2")


class Str:
    def __init__(self, v): self.v = v
    def pack(self): return pack_int(4) + pack_str(self.v)


class Period:
    def __init__(self, seconds, microseconds=0, flag=False):
        self.s, self.us, self.flag = seconds, microseconds, flag
    def pack(self):
        return pack_int(5) + b"\x93" + pack_int(self.s) + pack_int(self.us) + (b"\xc3" if self.flag else b"\xc2")


class Date:
    def __init__(self, v): self.v = v
    def pack(self): return pack_int(6) + (b"\xc0" if self.v is None else pack_int(self.v))


class Tuple:
    def __init__(self, class_name="", fields=()):
        self.class_name = class_name
        self.fields = list(fields)

    def encode(self):
        out = b"\x92" + pack_str(self.class_name) + pack_array_header(len(self.fields))
        for name, value in self.fields:
            out += b"\x93" + pack_str(name) + value.pack()
        return out

    def pack(self): return pack_int(7) + self.encode()


def nested(path, value):
    """The field that holds `value` at the dotted `path`: (first name, tuple)."""
    names = path.split(".")
    t = value
    for name in reversed(names[1:]):
        t = Tuple("", [(name, t)])
    return names[0], t


class TupleList:
    def __init__(self, tuples): self.tuples = list(tuples)
    def pack(self): return pack_int(8) + pack_array_header(len(self.tuples)) + b"".join(t.encode() for t in self.tuples)


class StrList:
    def __init__(self, texts): self.texts = list(texts)
    def pack(self): return pack_int(9) + pack_array_header(len(self.texts)) + b"".join(pack_str(t) for t in self.texts)


def decode_tuple(t):
    """[class, [[name, tag, value]...]] as a dict of name to value."""
    out = {}
    for name, tag, value in t[1]:
        if tag == 7:
            value = decode_tuple(value)
        elif tag == 8:
            value = [decode_tuple(e) for e in value]
        out[name] = value
    return out


# ---- frames ------------------------------------------------------------------

def frame(payload):
    return struct.pack(">I", len(payload)) + payload


def call_frame(call_id, operation, fields=(), cls=SERVER_CLASS, service=SERVER_SERVICE):
    request = Tuple(cls + "." + operation, fields)
    payload = (b"\x97" + pack_int(1) + pack_int(call_id) + pack_str(cls) + pack_str(service) + request.encode()
               + Tuple().encode() + Tuple().encode())
    return frame(payload)


class Closed(Exception):
    """The peer closed the connection, or sent nothing within the time."""


class Reply:
    def __init__(self, kind, status, fields):
        self.kind, self.status, self.fields = kind, status, fields

    def __repr__(self):
        return "Reply(kind=%d, status=%d)" % (self.kind, self.status)


class Client:
    """One connection to zel-sim, one call at a time."""

    def __init__(self, port, host="127.0.0.1", timeout=10.0):
        self.sock = socket.create_connection((host, port), timeout=timeout)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.next_id = 1

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass

    def _read(self, n):
        parts, left = [], n
        while left:
            try:
                b = self.sock.recv(min(left, 1 << 20))
            except (socket.timeout, OSError) as e:
                raise Closed(str(e))
            if not b:
                raise Closed("closed by the peer")
            parts.append(b)
            left -= len(b)
        return b"".join(parts)

    def call(self, operation, fields=()):
        call_id = self.next_id
        self.next_id += 1
        self.sock.sendall(call_frame(call_id, operation, fields))
        return self.read_reply()

    def read_reply(self):
        (length,) = struct.unpack(">I", self._read(4))
        message = unpack(self._read(length))
        kind = message[0]
        if kind == 2:
            return Reply(kind, message[2], decode_tuple(message[3]))
        return Reply(kind, message[2], {})


def wait_port_open(port, seconds=10.0):
    deadline = time.time() + seconds
    while time.time() < deadline:
        try:
            socket.create_connection(("127.0.0.1", port), timeout=1.0).close()
            return True
        except OSError:
            time.sleep(0.05)
    return False


def reply_frame(call_id, status):
    return frame(b"\x94" + pack_int(2) + pack_int(call_id) + pack_int(status) + Tuple().encode())


class ObserverEndpoint:
    """An observer's endpoint, as the library opens one: answers Probes
    with 0 and calls with 1, and counts the calls (the notifications). A
    silent one accepts connections and never answers."""

    def __init__(self, silent=False):
        import threading
        self.silent = silent
        self.calls = 0
        self.lock = threading.Lock()
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(64)
        self.port = self.listener.getsockname()[1]
        self.open = True
        self.conns = []
        threading.Thread(target=self._accept, daemon=True).start()

    def _accept(self):
        import threading
        while self.open:
            try:
                s, _ = self.listener.accept()
            except OSError:
                return
            if not self.open:
                s.close()
                return
            self.conns.append(s)
            if not self.silent:
                threading.Thread(target=self._serve, args=(s,), daemon=True).start()

    def _serve(self, s):
        buf = b""
        try:
            while True:
                data = s.recv(1 << 16)
                if not data:
                    return
                buf += data
                while len(buf) >= 4:
                    (n,) = struct.unpack(">I", buf[:4])
                    if len(buf) < 4 + n:
                        break
                    message = unpack(buf[4:4 + n])
                    buf = buf[4 + n:]
                    if message[0] == 1:
                        with self.lock:
                            self.calls += 1
                    s.sendall(reply_frame(message[1], 1 if message[0] == 1 else 0))
        except OSError:
            return

    def description(self, host="127.0.0.1", port=None):
        return "zel_dotnet_observer@TCPIP:%s:%s" % (host, self.port if port is None else port)

    def close(self):
        self.open = False
        try:
            self.listener.shutdown(socket.SHUT_RDWR)  # wakes the accept waiting on it
        except OSError:
            pass
        self.listener.close()
        for s in self.conns:
            try:
                s.close()
            except OSError:
                pass


class Monitor:
    """A well-behaved client calling `operation` every `every_s` on a
    connection of its own (connecting again when the server closed it
    between calls, as corvane's proxy does) and timing each answer."""

    def __init__(self, port, operation="getLastMeasures", fields=(("count", Int(1)),), every_s=0.02):
        import threading
        self.port, self.operation, self.fields, self.every_s = port, operation, list(fields), every_s
        self.latencies = []
        self.failures = []
        self.reconnects = 0
        self.running = True
        self.thread = threading.Thread(target=self._run, daemon=True)
        self.thread.start()

    def _run(self):
        client = None
        while self.running:
            t0 = time.monotonic()
            try:
                if client is None:
                    client = Client(self.port, timeout=10.0)
                reply = client.call(self.operation, self.fields)
                if reply.kind != 2:
                    self.failures.append("kind %d" % reply.kind)
            except (Closed, OSError):
                # Closed between calls (the idle or connection limit): the
                # call is made again at once on a new connection.
                if client is not None:
                    client.close()
                client = None
                self.reconnects += 1
                try:
                    client = Client(self.port, timeout=10.0)
                    t0 = time.monotonic()
                    client.call(self.operation, self.fields)
                except (Closed, OSError) as e2:
                    self.failures.append(str(e2))
                    client = None
                    time.sleep(self.every_s)
                    continue
            self.latencies.append(time.monotonic() - t0)
            time.sleep(self.every_s)
        if client is not None:
            client.close()

    def stop(self):
        self.running = False
        self.thread.join(15)

    def worst(self):
        return max(self.latencies) if self.latencies else float("inf")

    def quantile(self, q):
        if not self.latencies:
            return float("inf")
        s = sorted(self.latencies)
        return s[min(len(s) - 1, int(q * len(s)))]
