"""A network of many simulated devices for the benchmark scripts: the
application's namespace and a device namespace joined by one veth pair, one
devsim playing N devices from N addresses of one /16 (with own_macs each
from a macvlan interface with the MAC address it reports), and a packet
capture on the application's side of the link.

Every address (10.77.0.0/16) lives in namespaces created here and removed on
close; nothing is sent on the machine's real interfaces.
"""

import ctypes
import os
import socket
import struct
import sys
import tempfile
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "e2e"))
import lab  # noqa: E402

APP_ADDRESS = "10.77.0.1"
LINK_PREFIX = 16
BARE_RECEIVE_EXE = lab.WIN64 / "tools" / "bench" / "bare_receive.exe"
ROW_WATCH_EXE = lab.WIN64 / "tools" / "bench" / "row_watch.exe"
PROC_INFO_EXE = lab.WIN64 / "tools" / "bench" / "proc_info.exe"


def device_address(i):
    """Device i (from 0): 10.77.1.1, 10.77.1.2, ... 250 to a third octet."""
    return f"10.77.{1 + i // 250}.{1 + i % 250}"


def device_profile(i):
    return (f"ip={device_address(i)} mac=00-1A-2B-{(i >> 16) & 255:02X}-{(i >> 8) & 255:02X}-{i & 255:02X} "
            f"serial={i % 256} desc=Device%20{i}")


class Capture:
    """Every IPv4 packet on one interface of a namespace, with the kernel's
    arrival time (wall clock, the clock wine's precise system time reads).
    The socket is opened inside the namespace, then read by a thread."""

    SO_TIMESTAMPNS = 35
    SO_RCVBUFFORCE = 33
    PACKET_OUTGOING = 4

    def __init__(self, ns, interface):
        self.packets = []  # (time, outgoing, src, dst, sport, dport, udp payload length)
        self._sock = self._open_in(ns, interface)
        self._thread = threading.Thread(target=self._read, daemon=True)
        self._thread.start()

    @staticmethod
    def _open_in(ns, interface):
        libc = ctypes.CDLL(None, use_errno=True)
        own = os.open("/proc/self/ns/net", os.O_RDONLY)
        target = os.open(f"/var/run/netns/{ns.name}", os.O_RDONLY)
        try:
            if libc.setns(target, 0x40000000) != 0:  # CLONE_NEWNET
                raise OSError(ctypes.get_errno(), "setns")
            try:
                sock = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(0x0800))
                sock.bind((interface, 0x0800))
            finally:
                libc.setns(own, 0x40000000)
        finally:
            os.close(own)
            os.close(target)
        sock.setsockopt(socket.SOL_SOCKET, Capture.SO_RCVBUFFORCE, 64 << 20)
        sock.setsockopt(socket.SOL_SOCKET, Capture.SO_TIMESTAMPNS, 1)
        return sock

    def _read(self):
        while True:
            try:
                data, ancillary, _, address = self._sock.recvmsg(2048, 64)
            except OSError:
                return
            stamp = next((struct.unpack("qq", d[:16]) for level, kind, d in ancillary
                          if level == socket.SOL_SOCKET and kind == self.SO_TIMESTAMPNS), None)
            if stamp is None or len(data) < 28 or data[9] != 17:
                continue
            header = (data[0] & 15) * 4
            sport, dport, length = struct.unpack("!HHH", data[header:header + 6])
            self.packets.append((stamp[0] + stamp[1] / 1e9, address[2] == self.PACKET_OUTGOING,
                                 socket.inet_ntoa(data[12:16]), socket.inet_ntoa(data[16:20]), sport, dport,
                                 length - 8))

    def mark(self):
        return len(self.packets)

    def answers_since(self, mark):
        """Discovery answers that reached the application's port 23 since mark."""
        return [p for p in self.packets[mark:] if not p[1] and p[3] == APP_ADDRESS and p[5] == 23]

    def close(self):
        self._sock.close()


class DeviceNetwork:
    """The lab: app namespace, device namespace, devsim with `count` devices
    answering within `spread_ms` (0: one burst), a wine session in the app
    namespace (unless wine=False) and a capture on the app's end of the link.
    With own_macs each device has an Ethernet MAC address of its own, so
    that apply can reach it; without, all share the link's."""

    def __init__(self, count, spread_ms=0, wine=True, own_macs=False):
        self.work = tempfile.TemporaryDirectory(prefix="sondar-bench-")
        self.lab = lab.Lab()
        try:
            self._build(count, spread_ms, wine, own_macs)
        except BaseException:
            self.close()
            raise

    def _build(self, count, spread_ms, wine, own_macs):
        work = Path(self.work.name)
        self.app = self.lab.namespace("app")
        self.dev = self.lab.namespace("dev")
        self.app_if, dev_if = self.lab.link(self.app, f"{APP_ADDRESS}/{LINK_PREFIX}", self.dev,
                                            f"10.77.0.2/{LINK_PREFIX}")
        self.profiles = [device_profile(i) for i in range(count)]
        app_mac = self.app.run("cat", f"/sys/class/net/{self.app_if}/address").stdout.strip()
        if own_macs:
            self._own_interfaces(work, dev_if, app_mac)
        else:
            batch = work / "addresses.batch"
            batch.write_text("".join(f"address add {p.split()[0][3:]}/{LINK_PREFIX} dev {dev_if}\n"
                                     for p in self.profiles))
            self.dev.run("ip", "-batch", batch)
        # The devices' first answers would otherwise wait in the neighbour
        # queue for address resolution, which holds only so many of them.
        self.dev.run("ip", "neigh", "replace", APP_ADDRESS, "lladdr", app_mac, "dev", dev_if, "nud", "permanent")
        devices = work / "devices.txt"
        devices.write_text("\n".join(self.profiles) + "\n")
        self.devsim = lab.Devsim(self.lab, self.dev, work, [], extra_args=[
            "--devices-file", devices, "--spread-ms", spread_ms, "--http-port", 0])
        if wine:
            self.session = lab.WineSession(self.lab, self.app, work)
        self.capture = Capture(self.app, self.app_if)

    def _own_interfaces(self, work, dev_if, app_mac):
        """Each device from an Ethernet MAC address of its own, the one it
        reports, as apply needs them (it checks the host's neighbour entry
        before each exchange): a macvlan interface per device on dev_if, in
        the one device namespace. A broadcast reaches dev_if and every
        macvlan; each device answers it once because strict reverse-path
        filtering drops it everywhere but on dev_if: a device's own traffic
        (its address's routing table of its own) stays on its interface, the
        way back to a broadcast's source (the main table) leaves by dev_if.
        The application's entries for the devices are pinned: the kernel's
        neighbour table, shared by every namespace, holds only about 1024
        learnt entries (pinned ones do not count)."""
        self.dev.run("sysctl", "-qw", "net.ipv4.conf.all.rp_filter=1")
        devices, pins = [], []
        for i, profile in enumerate(self.profiles):
            ip, mac = lab.profile_value(profile, "ip"), lab.profile_value(profile, "mac").replace("-", ":")
            devices.append(f"link add d{i} link {dev_if} address {mac} type macvlan mode bridge\n"
                           f"link set d{i} up\n"
                           f"address add {ip}/32 dev d{i}\n"
                           f"route add 10.77.0.0/{LINK_PREFIX} dev d{i} src {ip} table {1000 + i}\n"
                           f"rule add from {ip} table {1000 + i}\n"
                           f"neigh replace {APP_ADDRESS} lladdr {app_mac} dev d{i} nud permanent\n")
            pins.append(f"neigh replace {ip} lladdr {mac} dev {self.app_if} nud permanent\n")
        for ns, lines in ((self.dev, devices), (self.app, pins)):
            batch = work / f"{ns.name}.batch"
            batch.write_text("".join(lines))
            ns.run("ip", "-batch", batch)

    def rcvbuf_errors(self):
        return self.app.snmp_udp()["RcvbufErrors"]

    def close(self):
        if hasattr(self, "capture"):
            self.capture.close()
        if hasattr(self, "session"):
            self.session.close()
        self.lab.close()
        self.work.cleanup()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
