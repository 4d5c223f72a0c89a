"""End-to-end tests of devsim, the device simulator.

Each test builds its own pair of network namespaces joined by a veth pair:
devsim runs in one ("device side", device addresses 10.77.1.2 and up), and a
small Python peer runs in the other ("program side", 10.77.1.1) and talks to
it the way the program does. Nothing is sent outside these namespaces.

The devsim binary is taken from $DEVSIM, else from native/tools/devsim/devsim
under $SONDAR_BUILD (default: build/ in the repository). Run as root: /usr/bin/python3 -m pytest tests/e2e
"""

import json
import os
import signal
import subprocess
import time
from pathlib import Path

import pytest

from lab import wait_for
from rpc_texts import READ, REBOOT, write

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("SONDAR_BUILD", REPO / "build"))
DEVSIM = os.environ.get("DEVSIM") or str(BUILD / "native" / "tools" / "devsim" / "devsim")
PYTHON = "/usr/bin/python3"
PEER_IP = "10.77.1.1"
REQUEST = "ff0402fb"

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")

# The program side of every exchange. It runs inside the peer namespace and
# prints one JSON value. Discovery uses two sockets on port 23, as the
# program's own socket sees both: one bound to the peer address (requests go
# out from it, unicast answers come back to it) and one bound to the
# wildcard address (the only kind of socket Linux gives broadcasts to).
PEER_HELPER = r'''
import json, select, socket, struct, sys, time

def discover(a):
    local = a["local"]
    tx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    rx = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    for s in (tx, rx):
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_BROADCAST, 1)
        s.setsockopt(socket.SOL_SOCKET, 33, 4 << 20)  # SO_RCVBUFFORCE
    tx.bind((local, 23))
    rx.bind(("", 23))
    sends = sorted(a["sends"])
    start = time.monotonic()
    deadline = start + a["timeout"]
    expect = a.get("expect")
    quiet_until = None
    got = []
    while True:
        now = time.monotonic()
        while sends and now - start >= sends[0][0]:
            _, dst, payload = sends.pop(0)
            tx.sendto(bytes.fromhex(payload), (dst, 23))
        if expect is not None and len(got) >= expect and not sends and quiet_until is None:
            quiet_until = now + a.get("linger", 0.3)
        end = min(deadline, quiet_until) if quiet_until else deadline
        if now >= end:
            break
        wait = end - now
        if sends:
            wait = min(wait, max(0.0, start + sends[0][0] - now))
        ready, _, _ = select.select([tx, rx], [], [], wait)
        for s in ready:
            data, (ip, port) = s.recvfrom(65536)
            if ip == local:
                continue  # our own broadcast, looped back
            got.append({"src": ip, "port": port, "hex": data.hex(),
                        "t": time.monotonic() - start, "via": "unicast" if s is tx else "wildcard"})
    return got

def tcp(a):
    s = socket.create_connection((a["host"], a["port"]), timeout=a.get("timeout", 3.0))
    data = bytes.fromhex(a["hex"])
    split = a.get("split")
    start = time.monotonic()
    if split:
        s.sendall(data[:split])
        time.sleep(0.2)
        s.sendall(data[split:])
    else:
        s.sendall(data)
    chunks, status = [], "closed"
    try:
        while True:
            piece = s.recv(65536)
            if not piece:
                break
            chunks.append({"t": time.monotonic() - start, "hex": piece.hex()})
    except socket.timeout:
        status = "timeout"
    except ConnectionResetError:
        status = "reset"
    s.close()
    return {"chunks": chunks, "status": status}

def tcp_together(a):
    # Every request goes out first, then all answers are read as they come:
    # "t" is when each connection ended, counted from the first connect.
    start = time.monotonic()
    pending = {}
    for host, payload in a["requests"]:
        s = socket.create_connection((host, a["port"]), timeout=2.0)
        s.sendall(bytes.fromhex(payload))
        pending[s] = {"host": host, "hex": ""}
    done = []
    deadline = start + a["timeout"]
    while pending and time.monotonic() < deadline:
        ready, _, _ = select.select(list(pending), [], [], max(0.0, deadline - time.monotonic()))
        for s in ready:
            piece = s.recv(65536)
            if piece:
                pending[s]["hex"] += piece.hex()
                continue
            entry = pending.pop(s)
            entry["t"] = time.monotonic() - start
            done.append(entry)
            s.close()
    return done

def abandon(a):
    # Sends each request and closes at once: with a FIN, or with an RST.
    for host, payload, reset in a["requests"]:
        s = socket.create_connection((host, a["port"]), timeout=2.0)
        s.sendall(bytes.fromhex(payload))
        if reset:
            s.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        s.close()
    return len(a["requests"])

def connect(a):
    s = socket.socket()
    s.settimeout(2.0)
    try:
        s.connect((a["host"], a["port"]))
        return "connected"
    except ConnectionRefusedError:
        return "refused"
    except (socket.timeout, OSError):
        return "unanswered"  # nobody holds the address: no ARP answer

args = json.loads(sys.argv[1])
print(json.dumps(globals()[args["op"]](args)))
'''


def run(*command, stdin=None):
    subprocess.run(command, input=stdin, check=True, capture_output=True, text=True)


class Network:
    """Two namespaces, "sdv-<pid>-<n>-dev" holding devsim and "...-peer"
    holding the program side, joined by a veth pair."""

    counter = 0

    def __init__(self, tmp_path):
        Network.counter += 1
        base = f"sdv-{os.getpid()}-{Network.counter}"
        self.dev_ns = base + "-dev"
        self.peer_ns = base + "-peer"
        self.tmp = tmp_path
        self.processes = []
        self.created = []

    def create(self):
        for ns in (self.dev_ns, self.peer_ns):
            run("ip", "netns", "add", ns)
            self.created.append(ns)
        run("ip", "-n", self.dev_ns, "link", "add", "vd", "type", "veth", "peer", "name", "vp", "netns", self.peer_ns)
        for ns, link in ((self.dev_ns, "vd"), (self.peer_ns, "vp")):
            run("ip", "-n", ns, "link", "set", "lo", "up")
            run("ip", "-n", ns, "link", "set", link, "up")
        run("ip", "-n", self.peer_ns, "addr", "add", PEER_IP + "/24", "dev", "vp")
        # A fixed neighbour entry, so that a burst of answers from hundreds of
        # device addresses does not wait in (and overflow) the ARP queue.
        links = subprocess.run(["ip", "-n", self.peer_ns, "-j", "link", "show", "vp"],
                               check=True, capture_output=True, text=True).stdout
        peer_mac = json.loads(links)[0]["address"]
        run("ip", "-n", self.dev_ns, "neigh", "replace", PEER_IP, "lladdr", peer_mac, "dev", "vd", "nud", "permanent")

    def add_device_addresses(self, addresses):
        batch = "".join(f"addr add {a}/24 dev vd\n" for a in addresses)
        run("ip", "-n", self.dev_ns, "-batch", "-", stdin=batch)

    def start_devsim(self, profiles=None, devices_file=None, extra=()):
        self.record = self.tmp / "record.jsonl"
        ready = self.tmp / "ready"
        command = ["ip", "netns", "exec", self.dev_ns, DEVSIM, "--record", str(self.record),
                   "--ready-file", str(ready), *extra]
        if devices_file:
            command += ["--devices-file", str(devices_file)]
        for profile in profiles or ():
            command += ["--device", profile]
        process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.processes.append(process)
        deadline = time.monotonic() + 10
        while not (ready.exists() and ready.read_text() == "ready\n"):
            if process.poll() is not None:
                raise AssertionError(f"devsim exited with {process.returncode}: {process.stderr.read()}")
            assert time.monotonic() < deadline, "devsim did not become ready"
            time.sleep(0.02)
        return process

    def peer(self, op, **arguments):
        arguments["op"] = op
        result = subprocess.run(["ip", "netns", "exec", self.peer_ns, PYTHON, "-c", PEER_HELPER,
                                 json.dumps(arguments)], capture_output=True, text=True, timeout=30)
        if result.returncode != 0:
            raise AssertionError(f"peer {op} {arguments}: {result.stderr.strip().splitlines()[-1:]}")
        return json.loads(result.stdout)

    def discover(self, expect=None, timeout=2.0, sends=None, linger=0.3):
        sends = sends or [[0.0, "255.255.255.255", REQUEST]]
        return self.peer("discover", local=PEER_IP, sends=sends, expect=expect, timeout=timeout, linger=linger)

    def rpc(self, host, text, **options):
        reply = self.peer("tcp", host=host, port=2353, hex=text.encode("latin-1").hex(), **options)
        reply["bytes"] = b"".join(bytes.fromhex(c["hex"]) for c in reply["chunks"])
        return reply

    def records(self, proto=None):
        lines = [json.loads(line) for line in self.record.read_text().splitlines()]
        return [line for line in lines if proto is None or line["proto"] == proto]

    def wait_for_record(self, predicate, timeout=5.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = [line for line in self.records() if predicate(line)]
            if found:
                return found
            time.sleep(0.05)
        raise AssertionError("record line did not appear")

    def close(self):
        for process in self.processes:
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            process.stdout.close()
            process.stderr.close()
        for ns in self.created:
            subprocess.run(["ip", "netns", "del", ns], capture_output=True)


@pytest.fixture
def net(tmp_path):
    assert Path(DEVSIM).exists(), f"devsim not built at {DEVSIM} (set DEVSIM)"
    network = Network(tmp_path)
    try:
        network.create()
        yield network
    finally:
        network.close()


def device_ip(n):
    return f"10.77.{1 + n // 250}.{2 + n % 250}"


def checksum_ok(frame):
    return sum(frame[:frame[1]]) % 256 == 0


def by_source(replies):
    result = {}
    for reply in replies:
        result.setdefault(reply["src"], []).append(reply)
    return result


def test_answers_carry_the_encoded_fields_and_everything_is_recorded(net):
    net.add_device_addresses(["10.77.1.2", "10.77.1.3", "10.77.1.4", "10.77.1.5"])
    process = net.start_devsim([
        "ip=10.77.1.2 format=1 serial=7 aux=78563412 mac=00-11-22-33-44-55 version=0x20016 length=20",
        "ip=10.77.1.3 format=2 serial=42 mac=00-1A-2B-3C-4D-5E version=131094 desc=Pump%201%C0",
        "ip=10.77.1.4 length=4",
        "ip=10.77.1.5 length=10 badsum=1 extra=abcd",
    ])
    replies = by_source(net.discover(expect=4))

    assert sorted(replies) == ["10.77.1.2", "10.77.1.3", "10.77.1.4", "10.77.1.5"]
    assert all(len(r) == 1 and r[0]["port"] == 23 and r[0]["via"] == "unicast" for r in replies.values())
    assert replies["10.77.1.2"][0]["hex"] == "fe140201077856341200112233445516000200b9"
    assert replies["10.77.1.4"][0]["hex"] == "fe0402fc"

    full = bytes.fromhex(replies["10.77.1.3"][0]["hex"])
    assert len(full) == 84 and full[:3] == b"\xfe\x54\x02" and checksum_ok(full)
    assert full[3] == 2 and full[4] == 42
    assert full[9:15] == bytes.fromhex("001a2b3c4d5e")
    assert int.from_bytes(full[15:19], "little") == 0x20016
    assert full[19:83] == b"Pump 1\xc0".ljust(64, b"\0")

    bad = bytes.fromhex(replies["10.77.1.5"][0]["hex"])
    assert len(bad) == 12 and bad[1] == 10 and bad[10:] == b"\xab\xcd"
    assert sum(bad[:10]) % 256 == 1

    udp = net.records("udp")
    assert udp == [{"proto": "udp", "src": "10.77.1.1:23", "dst": "255.255.255.255:23", "hex": REQUEST}]
    sent = net.records("udp-sent")
    assert sorted((s["device"], s["dst"], s["hex"]) for s in sent) == sorted(
        (ip, "10.77.1.1:23", r[0]["hex"]) for ip, r in replies.items())

    process.send_signal(signal.SIGTERM)
    assert process.wait(timeout=5) == 0


def test_each_request_is_answered_once_by_the_devices_it_addresses(net):
    net.add_device_addresses(["10.77.1.2", "10.77.1.3"])
    net.start_devsim(["ip=10.77.1.2", "ip=10.77.1.3"])
    # A unicast request reaches the device's own socket, a subnet broadcast
    # the wildcard one; neither may be answered twice. Near-requests are
    # only recorded.
    replies = net.discover(sends=[[0.0, "10.77.1.3", REQUEST], [0.1, "255.255.255.255", "ff0402fa"],
                                  [0.2, "255.255.255.255", "ff0402fb00"], [0.3, "10.77.1.255", REQUEST]],
                           expect=3, timeout=2.0)

    assert [(r["src"], r["via"]) for r in replies if r["t"] < 0.3] == [("10.77.1.3", "unicast")]
    assert sorted(r["src"] for r in replies if r["t"] >= 0.3) == ["10.77.1.2", "10.77.1.3"]
    assert [(u["dst"], u["hex"]) for u in net.records("udp")] == [
        ("10.77.1.3:23", REQUEST), ("255.255.255.255:23", "ff0402fa"), ("255.255.255.255:23", "ff0402fb00"),
        ("10.77.1.255:23", REQUEST)]
    assert sorted(s["device"] for s in net.records("udp-sent")) == ["10.77.1.2", "10.77.1.3", "10.77.1.3"]


def test_broadcast_delayed_and_silent_devices(net):
    net.add_device_addresses(["10.77.1.2", "10.77.1.3", "10.77.1.4", "10.77.1.5"])
    net.start_devsim(["ip=10.77.1.2 broadcast=1 serial=2", "ip=10.77.1.3 delay=700 serial=3",
                      "ip=10.77.1.4 silent=1", "ip=10.77.1.5 serial=5"])
    # A second request while the delayed answer to the first is pending.
    replies = by_source(net.discover(sends=[[0.0, "255.255.255.255", REQUEST], [0.2, "255.255.255.255", REQUEST]],
                                     expect=6, timeout=3.0))

    assert "10.77.1.4" not in replies
    assert [r["via"] for r in replies["10.77.1.2"]] == ["wildcard", "wildcard"]
    quick = [r["t"] for r in replies["10.77.1.5"]]
    delayed = [r["t"] for r in replies["10.77.1.3"]]
    assert len(quick) == 2 and len(delayed) == 2
    assert quick[1] < 0.6, "the second request must be served while an answer is delayed"
    assert delayed[0] >= 0.65 and delayed[1] >= 0.85

    assert [s["dst"] for s in net.records("udp-sent") if s["device"] == "10.77.1.2"] == ["255.255.255.255:23"] * 2
    # The broadcast answers also reach devsim's own wildcard socket.
    looped = [u for u in net.records("udp") if u["src"] == "10.77.1.2:23"]
    assert len(looped) == 2 and all(u["dst"] == "255.255.255.255:23" for u in looped)


def write_moving_to(address):
    return write(0, address, "255.255.255.0", "10.77.1.254")


def test_settings_change_and_reboot_move_the_device(net):
    net.add_device_addresses(["10.77.1.2", "10.77.1.3"])
    net.start_devsim(["ip=10.77.1.2 serial=2", "ip=10.77.1.3 serial=3"])

    # The request arrives in two pieces and is not followed by anything.
    got = net.rpc("10.77.1.2", READ, split=40)
    assert got["status"] == "closed" and len(got["chunks"]) == 1
    assert json.loads(got["bytes"]) == {"jsonrpc": "2.0", "id": 4858, "result": {
        "inet_ipmode": 0, "inet_address": "10.77.1.2", "inet_netmask": "255.255.255.0",
        "inet_gateway": "10.77.1.1"}}

    assert json.loads(net.rpc("10.77.1.2", write_moving_to("10.77.1.50"))["bytes"]) == {
        "jsonrpc": "2.0", "result": "ok", "id": 8796}
    assert json.loads(net.rpc("10.77.1.2", REBOOT)["bytes"])["result"] == "ok"
    restart = net.wait_for_record(lambda line: line["proto"] == "restart")
    assert restart == [{"proto": "restart", "device": "10.77.1.2", "address": "10.77.1.50", "ipmode": 0}]

    replies = by_source(net.discover(expect=2))
    assert sorted(replies) == ["10.77.1.3", "10.77.1.50"]
    assert bytes.fromhex(replies["10.77.1.50"][0]["hex"])[4] == 2  # the same device, at its new address
    moved = json.loads(net.rpc("10.77.1.50", READ)["bytes"])["result"]
    assert moved == {"inet_ipmode": 0, "inet_address": "10.77.1.50", "inet_netmask": "255.255.255.0",
                     "inet_gateway": "10.77.1.254"}
    # The old address is gone from the interface, as from a real device that moved.
    assert net.peer("connect", host="10.77.1.2", port=2353) == "unanswered"

    tcp = net.records("tcp")
    assert [(t["port"], t["device"], bytes.fromhex(t["hex"]).decode()) for t in tcp] == [
        (2353, "10.77.1.2", READ), (2353, "10.77.1.2", write_moving_to("10.77.1.50")), (2353, "10.77.1.2", REBOOT),
        (2353, "10.77.1.50", READ)]
    assert all(t["src"].startswith("10.77.1.1:") for t in tcp)


def test_answer_variants_and_refused_settings(net):
    net.add_device_addresses(["10.77.1.2", "10.77.1.3"])
    net.start_devsim(["ip=10.77.1.2 answer=quoted get-extra=1 get-missing=inet_netmask set-error=1 "
                      "address=192.168.1.20 gateway=192.168.1.1",
                      "ip=10.77.1.3 get-raw=%7B%22result%22%3A%20%7B%22inet_ipmode%22%3A"])

    result = json.loads(net.rpc("10.77.1.2", READ)["bytes"])["result"]
    assert result["inet_ipmode"] == "0" and result["inet_address"] == "192.168.1.20"
    assert result["inet_gateway"] == "192.168.1.1" and "inet_netmask" not in result
    assert len(result) > 3

    refused = json.loads(net.rpc("10.77.1.2", write_moving_to("10.77.1.60"))["bytes"])
    assert refused == {"jsonrpc": "2.0", "error": {"code": -32000, "message": "refused"}, "id": 8796}
    net.rpc("10.77.1.2", REBOOT)
    restart = net.wait_for_record(lambda line: line["proto"] == "restart")
    assert restart[0]["address"] == "10.77.1.2"  # nothing was kept, so nothing moved

    assert net.rpc("10.77.1.3", READ)["bytes"] == b'{"result": {"inet_ipmode":'


def test_tcp_faults(net):
    net.add_device_addresses(["10.77.1.2", "10.77.1.3", "10.77.1.4", "10.77.1.5"])
    net.start_devsim(["ip=10.77.1.2 tcp-fault=silent", "ip=10.77.1.3 tcp-fault=slow get-raw=%7B%22a%22%3A1%7D",
                      "ip=10.77.1.4 tcp-fault=flood", "ip=10.77.1.5 tcp-fault=reset"])

    assert net.rpc("10.77.1.2", READ, timeout=1.0) == {"chunks": [], "status": "timeout", "bytes": b""}

    slow = net.rpc("10.77.1.3", READ)
    assert slow["bytes"] == b'{"a":1}' and slow["status"] == "closed"
    assert len(slow["chunks"]) == 7 and slow["chunks"][-1]["t"] - slow["chunks"][0]["t"] >= 1.0

    flood = net.rpc("10.77.1.4", READ)
    assert len(flood["bytes"]) == 65536
    assert json.loads(flood["bytes"])["result"]["inet_address"] == "10.77.1.4"

    assert net.rpc("10.77.1.5", READ)["status"] == "reset"
    # Every request was recorded, whatever became of its answer.
    assert sorted(t["device"] for t in net.records("tcp")) == ["10.77.1.2", "10.77.1.3", "10.77.1.4", "10.77.1.5"]


def test_web_page_names_the_device(net):
    net.add_device_addresses(["10.77.1.2"])
    net.start_devsim(["ip=10.77.1.2 mac=00-1A-2B-3C-4D-5E"])
    page = net.peer("tcp", host="10.77.1.2", port=80, hex=b"GET / HTTP/1.1\r\nHost: 10.77.1.2\r\n\r\n".hex())
    text = b"".join(bytes.fromhex(c["hex"]) for c in page["chunks"]).decode()
    assert text.startswith("HTTP/1.0 200 OK\r\n")
    assert "<title>Device</title>" in text and "00-1A-2B-3C-4D-5E" in text
    assert net.records("http") == [{"proto": "http", "device": "10.77.1.2", "path": "/"}]


def test_two_hundred_devices_answer_one_request(net):
    count = 200
    addresses = [device_ip(n) for n in range(count)]
    net.add_device_addresses(addresses)
    devices = net.tmp / "devices.txt"
    devices.write_text("# one device per line\n" + "".join(f"ip={a} serial={n % 256}\n" for n, a in enumerate(addresses)))
    net.start_devsim(devices_file=devices)

    replies = by_source(net.discover(expect=count, timeout=5.0))
    assert sorted(replies) == sorted(addresses)
    assert all(len(r) == 1 and checksum_ok(bytes.fromhex(r[0]["hex"])) for r in replies.values())
    assert len(net.records("udp-sent")) == count


def test_spread_answers_over_the_given_time(net):
    addresses = [device_ip(n) for n in range(20)]
    net.add_device_addresses(addresses)
    net.start_devsim([f"ip={a}" for a in addresses], extra=["--spread-ms", "500", "--no-tcp"])
    times = sorted(r["t"] for r in net.discover(expect=20, timeout=3.0))
    assert len(times) == 20
    assert times[-1] - times[0] >= 0.4


def test_rpc_delay_holds_every_answer_while_everything_else_goes_on(net):
    delayed = [f"10.77.1.{n}" for n in range(2, 7)]
    net.add_device_addresses([*delayed, "10.77.1.7", "10.77.1.8"])
    net.start_devsim([f"ip={a} rpc-delay=300" for a in delayed[:-1]] +
                     [f"ip={delayed[-1]} rpc-delay=300 reboot-ms=700",
                      "ip=10.77.1.7 rpc-delay=300 tcp-fault=flood", "ip=10.77.1.8"])

    single = net.rpc("10.77.1.2", READ)
    assert single["chunks"][0]["t"] >= 0.29
    assert json.loads(single["bytes"])["result"]["inet_address"] == "10.77.1.2"

    # Five delayed devices, each asked something else (errors too), and one
    # without delay: together they take about one delay, not five, and the
    # quick device is not held up by them.
    requests = [["10.77.1.2", READ], ["10.77.1.3", write_moving_to("10.77.1.60")], ["10.77.1.4", "{}"],
                ["10.77.1.5", '{"method": "factory.reset", "id": 5}'], ["10.77.1.6", READ], ["10.77.1.8", READ]]
    answers = {a["host"]: a for a in net.peer("tcp_together", port=2353, timeout=5.0,
                                              requests=[[h, r.encode().hex()] for h, r in requests])}
    assert sorted(answers) == sorted(h for h, _ in requests)
    replies = {h: json.loads(bytes.fromhex(a["hex"])) for h, a in answers.items()}
    assert replies["10.77.1.3"]["result"] == "ok"
    assert replies["10.77.1.4"]["error"]["code"] == -32600
    assert replies["10.77.1.5"]["error"]["code"] == -32601
    assert all(answers[h]["t"] >= 0.3 for h in delayed)
    assert max(answers[h]["t"] for h in delayed) < 1.2
    assert answers["10.77.1.8"]["t"] < 0.25

    # The fault applies to the delayed answer.
    flood = net.rpc("10.77.1.7", READ)
    assert flood["chunks"][0]["t"] >= 0.29 and len(flood["bytes"]) == 65536

    # The restart is due reboot-ms after the answer, not after the request.
    asked = time.monotonic()
    reboot = net.rpc("10.77.1.6", REBOOT)
    assert reboot["chunks"][0]["t"] >= 0.29 and json.loads(reboot["bytes"])["result"] == "ok"
    assert net.records("restart") == []
    net.wait_for_record(lambda line: line["proto"] == "restart")
    assert time.monotonic() - asked >= 0.95

    # Every request was recorded, whatever its answer.
    assert sorted(t["device"] for t in net.records("tcp")) == sorted(
        ["10.77.1.2", "10.77.1.2", "10.77.1.3", "10.77.1.4", "10.77.1.5", "10.77.1.6", "10.77.1.6", "10.77.1.7",
         "10.77.1.8"])


def open_descriptors(process):
    return len(os.listdir(f"/proc/{process.pid}/fd"))


def test_peer_leaving_during_the_rpc_delay_is_cleaned_up(net):
    net.add_device_addresses(["10.77.1.2", "10.77.1.3"])
    # A silent answer would keep its connection open until the peer leaves:
    # one that left during the delay must not be waited for.
    process = net.start_devsim(["ip=10.77.1.2 rpc-delay=300 tcp-fault=silent", "ip=10.77.1.3 rpc-delay=300"])
    before = open_descriptors(process)

    assert net.peer("abandon", port=2353, requests=[[host, READ.encode().hex(), reset]
                                                    for host in ("10.77.1.2", "10.77.1.3")
                                                    for reset in (False, True)]) == 4
    # Still serving while the abandoned answers are pending, and after them.
    assert json.loads(net.rpc("10.77.1.3", READ)["bytes"])["result"]["inet_address"] == "10.77.1.3"
    wait_for(lambda: open_descriptors(process) == before, 5.0, "the abandoned connections to close")
    assert process.poll() is None


def test_no_return_device_goes_down_for_good_at_its_restart(net):
    net.add_device_addresses(["10.77.1.2", "10.77.1.3"])
    net.start_devsim(["ip=10.77.1.2 serial=2 no-return=1 reboot-ms=100", "ip=10.77.1.3 serial=3"])

    # Until its reboot the device is like any other.
    assert sorted(by_source(net.discover(expect=2))) == ["10.77.1.2", "10.77.1.3"]
    assert json.loads(net.rpc("10.77.1.2", write_moving_to("10.77.1.50"))["bytes"])["result"] == "ok"
    assert json.loads(net.rpc("10.77.1.2", REBOOT)["bytes"])["result"] == "ok"
    net.wait_for_record(lambda line: line["proto"] == "down")
    assert net.records("down") == [{"proto": "down", "device": "10.77.1.2"}]
    assert net.records("restart") == []

    replies = net.discover(sends=[[0.0, "255.255.255.255", REQUEST], [0.1, "10.77.1.2", REQUEST],
                                  [0.2, "10.77.1.3", REQUEST]], expect=2, timeout=1.5)
    assert [r["src"] for r in replies] == ["10.77.1.3", "10.77.1.3"]
    for port in (2353, 80):
        assert net.peer("connect", host="10.77.1.2", port=port) == "refused"
    assert json.loads(net.rpc("10.77.1.3", READ)["bytes"])["result"]["inet_address"] == "10.77.1.3"

    # The stored settings were not applied: no new address was added.
    addresses = subprocess.run(["ip", "-n", net.dev_ns, "-br", "addr", "show", "dev", "vd"],
                               check=True, capture_output=True, text=True).stdout
    assert "10.77.1.2/" in addresses and "10.77.1.50" not in addresses


def interface_addresses(net):
    return subprocess.run(["ip", "-n", net.dev_ns, "-br", "addr", "show", "dev", "vd"],
                          check=True, capture_output=True, text=True).stdout


def settings_of(net, host):
    return json.loads(net.rpc(host, READ)["bytes"])["result"]


def test_refused_reboot_changes_nothing_and_a_raw_reboot_answer_still_restarts(net):
    net.add_device_addresses(["10.77.1.2", "10.77.1.3"])
    net.start_devsim(["ip=10.77.1.2 serial=2 reboot-error=1 reboot-ms=100 down-ms=0",
                      "ip=10.77.1.3 serial=3 reboot-raw=%7B%22result%22%3A%20%22ok%22 reboot-ms=100 down-ms=0"])

    assert json.loads(net.rpc("10.77.1.2", write_moving_to("10.77.1.50"))["bytes"])["result"] == "ok"
    refused = net.rpc("10.77.1.2", REBOOT)
    assert refused["status"] == "closed"
    assert refused["bytes"] == b'{"jsonrpc":"2.0","error":{"code":-32000,"message":"refused"},"id":1257}'

    # The raw answer is sent as it is, and the device restarts as usual.
    assert json.loads(net.rpc("10.77.1.3", write_moving_to("10.77.1.60"))["bytes"])["result"] == "ok"
    assert net.rpc("10.77.1.3", REBOOT)["bytes"] == b'{"result": "ok"'
    net.wait_for_record(lambda line: line["proto"] == "restart")
    time.sleep(0.3)  # well past the refusing device's reboot-ms too
    assert net.records("restart") == [{"proto": "restart", "device": "10.77.1.3", "address": "10.77.1.60",
                                       "ipmode": 0}]
    assert net.records("away") == [] and net.records("down") == []

    # The refusing device did not restart: the old settings are in force, at
    # the old address, and the new one was never added.
    assert settings_of(net, "10.77.1.2") == {"inet_ipmode": 0, "inet_address": "10.77.1.2",
                                             "inet_netmask": "255.255.255.0", "inet_gateway": "10.77.1.1"}
    assert sorted(by_source(net.discover(expect=2))) == ["10.77.1.2", "10.77.1.60"]
    assert "10.77.1.50" not in interface_addresses(net)


def test_restart_takes_the_device_away_for_down_ms(net):
    net.add_device_addresses(["10.77.1.2", "10.77.1.3", "10.77.1.4"])
    # Away long enough for the checks below to run within it on a loaded machine.
    net.start_devsim(["ip=10.77.1.2 serial=2 reboot-ms=100 down-ms=4000", "ip=10.77.1.3 serial=3",
                      "ip=10.77.1.4 serial=4 reboot-ms=100 down-ms=0"])

    assert json.loads(net.rpc("10.77.1.2", write_moving_to("10.77.1.50"))["bytes"])["result"] == "ok"
    asked = time.monotonic()
    assert json.loads(net.rpc("10.77.1.2", REBOOT)["bytes"])["result"] == "ok"
    net.wait_for_record(lambda line: line["proto"] == "away")
    assert net.records("away") == [{"proto": "away", "device": "10.77.1.2", "ms": 4000}]

    # Away: no answer to a broadcast or to a request sent to its address, its
    # ports refuse connections; the other devices are served meanwhile.
    replies = net.discover(sends=[[0.0, "255.255.255.255", REQUEST], [0.05, "10.77.1.2", REQUEST]],
                           expect=2, timeout=0.3, linger=0.1)
    assert sorted(r["src"] for r in replies) == ["10.77.1.3", "10.77.1.4"]
    for port in (2353, 80):
        assert net.peer("connect", host="10.77.1.2", port=port) == "refused"
    assert settings_of(net, "10.77.1.3")["inet_address"] == "10.77.1.3"
    # A device with down-ms=0 restarts at once and is never away.
    assert json.loads(net.rpc("10.77.1.4", REBOOT)["bytes"])["result"] == "ok"
    net.wait_for_record(lambda line: line["proto"] == "restart" and line["device"] == "10.77.1.4")
    assert [line["device"] for line in net.records("restart")] == ["10.77.1.4"], "checked while still away"

    # Back after down-ms, counted from the restart moment, with the settings
    # it was sent, at its new address.
    restart = net.wait_for_record(lambda line: line["proto"] == "restart" and line["device"] == "10.77.1.2",
                                  timeout=10)
    assert time.monotonic() - asked >= 0.1 + 4.0
    assert restart == [{"proto": "restart", "device": "10.77.1.2", "address": "10.77.1.50", "ipmode": 0}]
    replies = by_source(net.discover(sends=[[0.0, "255.255.255.255", REQUEST], [0.1, "10.77.1.50", REQUEST]],
                                     expect=4))
    assert sorted(replies) == ["10.77.1.3", "10.77.1.4", "10.77.1.50"]
    assert [bytes.fromhex(r["hex"])[4] for r in replies["10.77.1.50"]] == [2, 2]
    assert settings_of(net, "10.77.1.50") == {"inet_ipmode": 0, "inet_address": "10.77.1.50",
                                              "inet_netmask": "255.255.255.0", "inet_gateway": "10.77.1.254"}
    assert net.peer("connect", host="10.77.1.2", port=2353) == "unanswered"
    # The order of the record: the away line before the restart line.
    assert [(line["proto"], line["device"]) for line in net.records() if line["proto"] in ("away", "restart")] == [
        ("away", "10.77.1.2"), ("restart", "10.77.1.4"), ("restart", "10.77.1.2")]


def test_restart_keep_and_restart_netmask_and_gateway(net):
    net.add_device_addresses(["10.77.1.2", "10.77.1.3", "10.77.1.4"])
    net.start_devsim(["ip=10.77.1.2 serial=2 reboot-ms=100 down-ms=300 restart-keep=1",
                      "ip=10.77.1.3 serial=3 reboot-ms=100 down-ms=300 restart-gateway=10.77.1.9",
                      "ip=10.77.1.4 serial=4 reboot-ms=100 down-ms=300 restart-netmask=255.255.255.128"])

    for host, target in (("10.77.1.2", "10.77.1.50"), ("10.77.1.3", "10.77.1.60"), ("10.77.1.4", "10.77.1.70")):
        assert json.loads(net.rpc(host, write_moving_to(target))["bytes"])["result"] == "ok"
        assert json.loads(net.rpc(host, REBOOT)["bytes"])["result"] == "ok"
    wait_for(lambda: len(net.records("restart")) == 3, 5.0, "three restarts")
    assert sorted((r["device"], r["address"]) for r in net.records("restart")) == [
        ("10.77.1.2", "10.77.1.2"), ("10.77.1.3", "10.77.1.60"), ("10.77.1.4", "10.77.1.70")]
    assert sorted(r["device"] for r in net.records("away")) == ["10.77.1.2", "10.77.1.3", "10.77.1.4"]

    # restart-keep: back where it was, with the settings it had.
    assert settings_of(net, "10.77.1.2") == {"inet_ipmode": 0, "inet_address": "10.77.1.2",
                                             "inet_netmask": "255.255.255.0", "inet_gateway": "10.77.1.1"}
    # restart-gateway and restart-netmask: the settings sent, but for that one value.
    assert settings_of(net, "10.77.1.60") == {"inet_ipmode": 0, "inet_address": "10.77.1.60",
                                              "inet_netmask": "255.255.255.0", "inet_gateway": "10.77.1.9"}
    assert settings_of(net, "10.77.1.70") == {"inet_ipmode": 0, "inet_address": "10.77.1.70",
                                              "inet_netmask": "255.255.255.128", "inet_gateway": "10.77.1.254"}
    assert sorted(by_source(net.discover(expect=3))) == ["10.77.1.2", "10.77.1.60", "10.77.1.70"]
    addresses = interface_addresses(net)
    assert "10.77.1.50" not in addresses and "10.77.1.60/24" in addresses and "10.77.1.70/25" in addresses
