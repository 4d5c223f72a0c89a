"""`sondar-cli serve` in a lab namespace, and an HTTP client that talks to it
from inside that namespace: each request runs on a thread that has joined
the namespace (setns affects only the calling thread), so the test process
itself never touches the machine's own interfaces."""

import concurrent.futures
import contextlib
import ctypes
import http.client
import json
import os
import queue
import socket
import threading

import lab

CLONE_NEWNET = 0x40000000
CHROMIUM, CHROMEDRIVER = "/usr/bin/chromium", "/usr/bin/chromedriver"
_libc = ctypes.CDLL(None, use_errno=True)


def _setns(fd, what):
    if _libc.setns(fd, CLONE_NEWNET) != 0:
        raise OSError(ctypes.get_errno(), f"setns into {what}")


def _join_namespace(name):
    fd = os.open(f"/run/netns/{name}", os.O_RDONLY)
    try:
        _setns(fd, name)
    finally:
        os.close(fd)


@contextlib.contextmanager
def inside(ns):
    """The calling thread in namespace `ns` for a while: what it starts (a
    browser and its driver) and the sockets it opens are there. Back in its
    own namespace afterwards."""
    home = os.open("/proc/thread-self/ns/net", os.O_RDONLY)
    try:
        _join_namespace(ns.name)
        try:
            yield
        finally:
            _setns(home, "the thread's own namespace")
    finally:
        os.close(home)


class Reply:
    def __init__(self, status, headers, body):
        self.status, self.headers, self.body = status, headers, body

    def json(self):
        return json.loads(self.body)

    def header(self, name):
        return self.headers.get(name.lower())


class Served:
    """A running `sondar-cli serve` (`process`), its address, and its token
    as printed on the first line of its output."""

    def __init__(self, ns, process, first_line):
        self.ns, self.process = ns, process
        self.url = first_line.strip()
        rest = self.url[len("http://"):]
        self.host, rest = rest.split("/", 1)
        self.address, port = self.host.split(":")
        self.port = int(port)
        self.token = rest.split("token=", 1)[1]
        self._pool = concurrent.futures.ThreadPoolExecutor(
            max_workers=6, initializer=_join_namespace, initargs=(ns.name,))

    def close(self):
        self._pool.shutdown(wait=False, cancel_futures=True)

    def _run(self, fn, timeout=60):
        return self._pool.submit(fn).result(timeout)

    def request(self, method, path, body=None, headers=None, bearer=True, timeout=60):
        """One request on a connection of its own; the Bearer token unless
        `bearer` is false, the Host header as a browser sends it unless
        `headers` gives one."""
        sent = {"Host": self.host}
        if bearer:
            sent["Authorization"] = f"Bearer {self.token}"
        sent.update(headers or {})
        if isinstance(body, (dict, list)):
            body = json.dumps(body)

        def send():
            connection = http.client.HTTPConnection(self.address, self.port, timeout=timeout)
            try:
                connection.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
                for name, value in sent.items():
                    if value is not None:
                        connection.putheader(name, value)
                data = body.encode() if isinstance(body, str) else body
                if data is not None:
                    connection.putheader("Content-Length", str(len(data)))
                connection.endheaders(data)
                response = connection.getresponse()
                return Reply(response.status, {k.lower(): v for k, v in response.getheaders()},
                             response.read().decode())
            finally:
                connection.close()

        return self._run(send, timeout + 5)

    def raw(self, data, timeout=10):
        """Sends `data` as it is and returns all that comes back until the
        server closes the connection."""
        def send():
            with socket.create_connection((self.address, self.port), timeout=timeout) as s:
                s.sendall(data)
                received = b""
                while chunk := s.recv(65536):
                    received += chunk
                return received

        return self._run(send, timeout + 5)

    def events(self):
        """An open event stream: its events arrive in `Events.queue` as
        (name, data as JSON)."""
        return Events(self)


class Events:
    def __init__(self, served):
        self.queue = queue.Queue()
        self._served = served
        self._stop = threading.Event()
        self._socket = None
        ready = threading.Event()
        self._thread = threading.Thread(target=self._read, args=(ready,), daemon=True)
        self._thread.start()
        ready.wait(10)

    def _read(self, ready):
        _join_namespace(self._served.ns.name)
        s = socket.create_connection((self._served.address, self._served.port), timeout=60)
        self._socket = s
        s.sendall((f"GET /api/events HTTP/1.1\r\nHost: {self._served.host}\r\n"
                   f"Authorization: Bearer {self._served.token}\r\n\r\n").encode())
        buffer = b""
        headers_done = False
        while not self._stop.is_set():
            try:
                chunk = s.recv(65536)
            except OSError:
                break
            if not chunk:
                break
            buffer += chunk
            if not headers_done and b"\r\n\r\n" in buffer:
                buffer = buffer.split(b"\r\n\r\n", 1)[1]
                headers_done = True
                ready.set()
            while headers_done and b"\n\n" in buffer:
                block, buffer = buffer.split(b"\n\n", 1)
                fields = dict(line.split(": ", 1) for line in block.decode().split("\n")
                              if ": " in line and not line.startswith(":"))
                if "event" in fields:
                    self.queue.put((fields["event"], json.loads(fields["data"])))
        ready.set()

    def until(self, predicate, timeout=20, what="event"):
        """The events up to and with the first for which `predicate(name,
        data)` is true."""
        seen = []
        deadline = lab.time.monotonic() + timeout
        while True:
            left = deadline - lab.time.monotonic()
            if left <= 0:
                raise AssertionError(f"no {what} within {timeout} s; saw {seen}")
            try:
                event = self.queue.get(timeout=left)
            except queue.Empty:
                continue
            seen.append(event)
            if predicate(*event):
                return seen

    def ended(self):
        """Whether the stream has ended (the server closed it)."""
        return not self._thread.is_alive()

    def close(self):
        self._stop.set()
        if self._socket:
            try:
                self._socket.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass


def chromium_options(profile):
    """Headless Chromium as the page's tests and benchmark run it: as root
    (no sandbox), with a profile of its own, talking to nobody but the page."""
    from selenium import webdriver

    options = webdriver.ChromeOptions()
    options.binary_location = CHROMIUM
    for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                     f"--user-data-dir={profile}", "--window-size=1280,800", "--no-proxy-server",
                     "--no-first-run", "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--disable-default-apps", "--lang=en-US"):
        options.add_argument(argument)
    options.ignore_local_proxy_environment_variables()
    return options


def start(ns, *args, popen=None):
    """`sondar-cli serve ARGS` in `ns` (or as `popen(arguments)` starts it:
    the Windows build under wine); returns the Served once its first line
    is printed."""
    pipes = {"stdout": lab.subprocess.PIPE, "stderr": lab.subprocess.PIPE}
    if popen:
        process = popen(["serve", *args], **pipes)
    else:
        process = ns.popen(lab.SONDAR_CLI, "serve", *args, **pipes)
    line = process.stdout.readline().decode()
    if not line.startswith("http://"):
        process.kill()
        raise AssertionError(f"serve printed {line!r}; stderr {process.stderr.read().decode()!r}")
    return Served(ns, process, line)
