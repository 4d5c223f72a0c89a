"""A private network lab for end-to-end runs: network namespaces joined by
veth pairs, simulated devices in them, and wine sessions (own prefix, own X
display, own wine server) inside the application's namespace.

Nothing here touches the machine's real interfaces: every address lives in a
namespace this module creates, and every namespace is removed on close.
"""

import contextlib
import fcntl
import io
import itertools
import json
import os
import re
import shutil
import signal
import subprocess
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("SONDAR_BUILD", ROOT / "build"))
WIN64 = BUILD / "win64"
SONDAR_EXE = WIN64 / "app" / "Sondar.exe"
UIPROBE_EXE = WIN64 / "tools" / "uiprobe" / "uiprobe.exe"
DISCOVERY_HOST_EXE = WIN64 / "tests" / "win" / "discovery_host.exe"
DEVSIM = BUILD / "native" / "tools" / "devsim" / "devsim"
SONDAR_CLI = BUILD / "native" / "cli" / "sondar-cli"
SONDAR_CLI_EXE = WIN64 / "cli" / "sondar-cli.exe"
# sondar-cli for each Linux architecture, statically linked, and what runs it
# here: the ARM builds run under qemu-user, invoked directly.
SONDAR_CLI_BUILDS = {
    "x86-64": ((), SONDAR_CLI),
    "arm64": (("qemu-aarch64-static",), BUILD / "linux-arm64" / "cli" / "sondar-cli"),
    "armhf": (("qemu-arm-static",), BUILD / "linux-armhf" / "cli" / "sondar-cli"),
}
PREFIX_TEMPLATE = BUILD / "wineprefix-template"
# Where sondar-cli records each change it makes to the host, one file each;
# /run is one for all the namespaces of the machine.
CHANGE_RECORDS = Path("/run/sondar-cli")

_counter = itertools.count()


def sondar_cli_command(build="x86-64"):
    """The command line that runs the given build of sondar-cli."""
    emulator, program = SONDAR_CLI_BUILDS[build]
    return [*emulator, program]


def version_text():
    """The programs' version, "2.1.2.0", from res/Version.h."""
    header = (ROOT / "res" / "Version.h").read_text()
    return ".".join(re.search(rf"#define SONDAR_VERSION_{part} (\d+)", header).group(1)
                    for part in ("MAJOR", "MINOR", "PATCH", "BUILD"))


def run(*args, check=True, **kwargs):
    return subprocess.run([str(a) for a in args], check=check, text=True, capture_output=True, **kwargs)


def _unique(tag):
    return f"s{os.getpid() % 100000}{next(_counter)}{tag}"


class Namespace:
    def __init__(self, name):
        self.name = name
        run("ip", "netns", "add", name)
        self.run("ip", "link", "set", "lo", "up")

    def command(self, *args):
        return ["ip", "netns", "exec", self.name, *[str(a) for a in args]]

    def run(self, *args, check=True, **kwargs):
        return subprocess.run(self.command(*args), check=check, text=True, capture_output=True, **kwargs)

    def popen(self, *args, **kwargs):
        return subprocess.Popen(self.command(*args), **kwargs)

    def add_address(self, address, device="lo"):
        self.run("ip", "addr", "add", address, "dev", device)

    def snmp_udp(self):
        """The namespace's UDP counters from /proc/net/snmp."""
        return self._snmp("Udp:")

    def snmp_tcp(self):
        """The namespace's TCP counters from /proc/net/snmp (ActiveOpens
        counts every connect, refused ones too)."""
        return self._snmp("Tcp:")

    def _snmp(self, prefix):
        lines = [l.split() for l in self.run("cat", "/proc/net/snmp").stdout.splitlines() if l.startswith(prefix)]
        return dict(zip(lines[0][1:], map(int, lines[1][1:])))

    def identity(self):
        """The device and inode of the namespace's file, as sondar-cli's
        records name it (their netns line); None once it is gone."""
        stat = run("stat", "-L", "-c", "%d %i", f"/run/netns/{self.name}", check=False)
        return tuple(map(int, stat.stdout.split())) if stat.returncode == 0 else None

    def change_records(self):
        """sondar-cli's records of changes made in this namespace: {path: text}."""
        identity = self.identity()
        return {path: text for path, text in _change_records().items()
                if identity and f"\nnetns {identity[0]} {identity[1]}\n" in text}

    def delete(self):
        # Processes left in the namespace would keep its interfaces alive.
        pids = run("ip", "netns", "pids", self.name, check=False).stdout.split()
        for pid in pids:
            try:
                os.kill(int(pid), signal.SIGKILL)
            except (ProcessLookupError, ValueError):
                pass
        # Records of changes made here would outlive it and pile up.
        for path in self.change_records():
            path.unlink(missing_ok=True)
        run("ip", "netns", "del", self.name, check=False)


def _change_records():
    records = {}
    for path in sorted(CHANGE_RECORDS.glob("*")) if CHANGE_RECORDS.is_dir() else []:
        try:
            records[path] = path.read_text()
        except (FileNotFoundError, UnicodeDecodeError):
            pass
    return records


class Lab:
    """Namespaces and links; use as a context manager so all is removed."""

    def __init__(self):
        self.namespaces = []
        self.processes = []

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def namespace(self, tag):
        ns = Namespace(_unique(tag))
        self.namespaces.append(ns)
        return ns

    def link(self, a, a_address, b, b_address, b_mac=None):
        """A veth pair between namespaces a and b with the given CIDR addresses
        (and b's end with the Ethernet MAC address `b_mac` when given, so that a
        device played there has the MAC it reports); returns the interface
        names in a and in b."""
        a_if, b_if = _unique("a"), _unique("b")
        run("ip", "link", "add", a_if, "type", "veth", "peer", "name", b_if)
        if b_mac:
            run("ip", "link", "set", b_if, "address", _ethernet(b_mac))
        for ns, name, address in ((a, a_if, a_address), (b, b_if, b_address)):
            run("ip", "link", "set", name, "netns", ns.name)
            ns.run("ip", "addr", "add", address, "dev", name)
            ns.run("ip", "link", "set", name, "up")
        return a_if, b_if

    def segment(self, tag="br"):
        """An Ethernet segment: a bridge in a namespace of its own, which
        namespaces join with attach()."""
        return Segment(self.namespace(tag))

    def device(self, segment, workdir, address, mac, extra="", gateway=None):
        """A simulated device in a namespace of its own on `segment`, so that
        several can share one address: its interface has the Ethernet MAC
        address `mac`, the one devsim reports, and the CIDR `address`. With
        `gateway`, a default route through it (onlink, so that it need not be
        in the device's subnet): a device in a foreign subnet answers by
        broadcast (extra="broadcast=1") and its TCP answers have a way out.
        Returns the namespace and its Devsim."""
        ns = self.namespace("dev")
        interface = segment.attach(ns, address, mac)
        if gateway:
            ns.run("ip", "route", "add", "default", "via", gateway, "dev", interface, "onlink")
        ip = address.split("/")[0]
        return ns, Devsim(self, ns, workdir, [f"ip={ip} mac={mac} {extra}".strip()])

    def devices(self, segment, workdir, profiles, prefix=24, extra_args=()):
        """Simulated devices as on a real site: each in a namespace of its own
        on `segment`, its interface with the Ethernet MAC address it reports
        and its address in a /`prefix`. Started side by side; returns a
        DeviceGroup whose records are all of theirs."""
        sims = []
        for profile in profiles:
            ns = self.namespace("dev")
            ip = profile_value(profile, "ip")
            segment.attach(ns, f"{ip}/{prefix}", profile_value(profile, "mac") or devsim_default_mac(ip))
            sims.append(Devsim(self, ns, workdir, [profile], extra_args, wait=False))
        for sim in sims:
            sim.wait_ready()
        return DeviceGroup(sims)

    def router(self, inside, inside_address, outside, outside_address):
        """A namespace that forwards between two segments, with an address on
        each; a device behind it is reached through it, never by the
        discovery's broadcast."""
        ns = self.namespace("rt")
        inside.attach(ns, inside_address)
        outside.attach(ns, outside_address)
        ns.run("sysctl", "-qw", "net.ipv4.ip_forward=1")
        return ns

    def routers(self, inside, inside_address, subnets):
        """A namespace that forwards between `inside` (at the CIDR
        `inside_address`) and a new segment for each of `subnets` (its CIDR
        address there, "10.20.0.1/22"). Returns the namespace, the name of its
        interface on `inside`, and the segments in the order given."""
        ns = self.namespace("rt")
        inside_if = inside.attach(ns, inside_address)
        segments = []
        for address in subnets:
            segments.append(self.segment())
            segments[-1].attach(ns, address)
        ns.run("sysctl", "-qw", "net.ipv4.ip_forward=1")
        return ns, inside_if, segments

    def capture(self, ns, interface, port, workdir):
        """A capture of the UDP datagrams to `port` that arrive on `interface`
        of `ns`; started and ready when it returns."""
        return UdpCapture(self, ns, interface, port, workdir)

    def track(self, process):
        self.processes.append(process)
        return process

    def close(self):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        for ns in reversed(self.namespaces):
            ns.delete()
        self.namespaces.clear()
        self.processes.clear()


class Segment:
    """A bridge in namespace `ns`; each attached namespace gets a veth pair
    whose other end is a port of the bridge."""

    BRIDGE = "br0"

    def __init__(self, ns):
        self.ns = ns
        ns.run("ip", "link", "add", self.BRIDGE, "type", "bridge")
        ns.run("ip", "link", "set", self.BRIDGE, "up")

    def attach(self, ns, address=None, mac=None):
        """Joins `ns` to the segment; its interface gets the CIDR `address`
        and the Ethernet MAC address `mac` ("00-1A-2B-3C-4D-5E") when given.
        Returns the interface's name in `ns`."""
        ns_if, port = _unique("a"), _unique("p")
        # Made inside the two namespaces: the host's own namespace never holds them.
        run("ip", "link", "add", ns_if, "netns", ns.name, "type", "veth", "peer", "name", port, "netns", self.ns.name)
        self.ns.run("ip", "link", "set", port, "master", self.BRIDGE)
        self.ns.run("ip", "link", "set", port, "up")
        if mac:
            ns.run("ip", "link", "set", ns_if, "address", _ethernet(mac))
        if address:
            ns.run("ip", "addr", "add", address, "dev", ns_if)
        ns.run("ip", "link", "set", ns_if, "up")
        return ns_if


def _ethernet(mac):
    """00-1A-2B-3C-4D-5E as ip(8) writes it."""
    return mac.replace("-", ":").lower()


def profile_value(profile, key):
    """The value of `key` in a devsim PROFILE ("ip=10.77.1.2 mac=..."), or None."""
    return next((item.split("=", 1)[1] for item in profile.split() if item.startswith(key + "=")), None)


def devsim_default_mac(ip):
    """The MAC address devsim reports for a device whose profile names none."""
    return "02-00-" + "-".join(f"{int(octet):02X}" for octet in ip.split("."))


class Devsim:
    """One devsim process playing the given devices in a namespace."""

    def __init__(self, lab, ns, workdir, profiles, extra_args=(), wait=True):
        self.record_path = Path(workdir) / f"devsim-{ns.name}.jsonl"
        self._ready = Path(workdir) / f"devsim-{ns.name}.ready"
        args = [DEVSIM, "--record", self.record_path, "--ready-file", self._ready, *extra_args]
        for profile in profiles:
            args += ["--device", profile]
        self.process = lab.track(ns.popen(*args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True))
        if wait:
            self.wait_ready()

    def wait_ready(self):
        wait_for(lambda: self._ready.exists() or self.process.poll() is not None, 10, "devsim ready")
        if self.process.poll() is not None:
            raise RuntimeError("devsim failed: " + self.process.stderr.read())

    def records(self, proto=None):
        if not self.record_path.exists():
            return []
        lines = [json.loads(l) for l in self.record_path.read_text().splitlines() if l.strip()]
        return [r for r in lines if proto is None or r.get("proto") == proto]


class UdpCapture:
    """udp_capture.py running in a namespace; packets() reads what it saw."""

    def __init__(self, lab, ns, interface, port, workdir):
        self.path = Path(workdir) / f"capture-{ns.name}-{interface}.jsonl"
        ready = Path(workdir) / f"capture-{ns.name}-{interface}.ready"
        script = Path(__file__).with_name("udp_capture.py")
        self.process = lab.track(ns.popen("python3", script, interface, port, self.path, ready,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True))
        wait_for(lambda: ready.exists() or self.process.poll() is not None, 10, "capture ready")
        if self.process.poll() is not None:
            raise RuntimeError("capture failed: " + self.process.stderr.read())

    def packets(self):
        """What arrived so far: [{"t": seconds, "src": ..., "dst": ...}]."""
        if not self.path.exists():
            return []
        return [json.loads(line) for line in self.path.read_text().splitlines() if line.strip()]


class DeviceGroup:
    """Devices played by several devsim processes, read as one."""

    def __init__(self, sims):
        self.sims = sims

    def records(self, proto=None):
        return [record for sim in self.sims for record in sim.records(proto)]


def wait_for(predicate, timeout, what="condition", interval=0.05):
    end = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > end:
            raise TimeoutError(f"timed out waiting for {what}")
        time.sleep(interval)


def _wine_env(prefix, display):
    env = dict(os.environ)
    env.update(WINEPREFIX=str(prefix), DISPLAY=display, WINEDEBUG="-all", LANG="en_US.UTF-8",
               WINEDLLOVERRIDES="mscoree,mshtml=")
    return env


# wine draws the caption buttons (the close box's cross) with the glyphs of
# the Marlett font. Debian's wine does not load the fonts of its own data
# directory (fonts-wine's /usr/share/wine/fonts), so without a copy in the
# prefix the close box is drawn with another font, as the letter "r".
MARLETT = Path("/usr/share/wine/fonts/marlett.ttf")


def _add_marlett(prefix):
    fonts = prefix / "drive_c" / "windows" / "Fonts"
    if MARLETT.exists() and fonts.is_dir() and not (fonts / MARLETT.name).exists():
        shutil.copy2(MARLETT, fonts)


def boot_prefix_template():
    """Boots the wine prefix that every run copies, once per build tree. The
    boot runs in a namespace of its own with only loopback."""
    PREFIX_TEMPLATE.parent.mkdir(parents=True, exist_ok=True)
    with open(str(PREFIX_TEMPLATE) + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if (PREFIX_TEMPLATE / "system.reg").exists():
            # A template booted before the font was added gets it too.
            _add_marlett(PREFIX_TEMPLATE)
            return PREFIX_TEMPLATE
        shutil.rmtree(PREFIX_TEMPLATE, ignore_errors=True)
        ns = Namespace(_unique("boot"))
        try:
            env = _wine_env(PREFIX_TEMPLATE, "")
            subprocess.run(ns.command("wine", "wineboot", "-i"), env=env, check=True, capture_output=True)
            # Without a window manager on the X display, wine waits for one
            # whenever a managed window is hidden; unmanaged windows do not.
            subprocess.run(ns.command("wine", "reg", "add", r"HKCU\Software\Wine\X11 Driver", "/v", "Managed",
                                      "/d", "N", "/f"), env=env, check=True, capture_output=True)
            subprocess.run(ns.command("wineserver", "-w"), env=env, check=True, capture_output=True)
        finally:
            ns.delete()
        _add_marlett(PREFIX_TEMPLATE)
    return PREFIX_TEMPLATE


def copy_prefix(target):
    """A prefix of its own for one run: hard links to the template's files,
    but real copies of the registry files, which wine rewrites."""
    template = boot_prefix_template()
    shutil.rmtree(target, ignore_errors=True)
    subprocess.run(["cp", "-al", str(template), str(target)], check=True)
    for reg in Path(target).glob("*.reg"):
        reg.unlink()
        shutil.copy2(template / reg.name, reg)
    return Path(target)


def _free_display():
    # Tests run side by side (pytest-xdist) look in ranges of their own, so
    # that two of them never both find the same display free.
    worker = os.environ.get("PYTEST_XDIST_WORKER", "gw0")
    first = 150 + 50 * (int(worker[2:]) % 5)
    for number in range(first, first + 50):
        if not Path(f"/tmp/.X11-unix/X{number}").exists() and not Path(f"/tmp/.X{number}-lock").exists():
            return number
    raise RuntimeError("no free X display")


class WineSession:
    """wine with its own prefix, X display and wine server, all inside `ns`."""

    def __init__(self, lab, ns, workdir, desktop="sondar", size="1024x700", display=None):
        """display: an X display to show the windows on (reached through its
        socket in /tmp/.X11-unix); None starts a private Xvfb."""
        self.lab, self.ns, self.desktop, self.size = lab, ns, desktop, size
        self.workdir = Path(workdir)
        self.prefix = copy_prefix(self.workdir / "wineprefix")
        self.xvfb = None
        if display is None:
            number = _free_display()
            display = f":{number}"
            self.xvfb = lab.track(ns.popen("Xvfb", display, "-nolisten", "tcp", "-screen", "0", "1280x800x24",
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            wait_for(lambda: Path(f"/tmp/.X11-unix/X{number}").exists(), 10, "Xvfb")
        self.display = display
        self.env = _wine_env(self.prefix, self.display)

    def popen(self, *args, **kwargs):
        kwargs.setdefault("env", self.env)
        return self.lab.track(self.ns.popen("wine", *args, **kwargs))

    def run(self, *args, timeout=60, input=None, **kwargs):
        """Runs a program to its end; its output as text, as subprocess.run
        with text=True gives it. The output goes through files, not pipes: a
        wine server or desktop that the run starts would hold the pipes open
        after the program has ended."""
        if isinstance(input, str):
            input = input.encode()
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run(self.ns.command("wine", *args), env=self.env, stdout=out, stderr=err,
                                  input=input, timeout=timeout, **kwargs)
            texts = []
            for file in (out, err):
                file.seek(0)
                texts.append(io.TextIOWrapper(file, errors="replace").read())
            return subprocess.CompletedProcess(done.args, done.returncode, *texts)

    def start_on_desktop(self, exe, *args):
        """Starts a GUI program on a virtual desktop, where wine draws window frames."""
        return self.popen("explorer", f"/desktop={self.desktop},{self.size}", exe, *args,
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def probe(self, desktop=""):
        """A uiprobe on this session's virtual desktop, or on the default
        desktop with desktop=None."""
        return UiProbe(self, self.desktop if desktop == "" else desktop)

    def screenshot(self, path):
        subprocess.run(["import", "-display", self.display, "-window", "root", str(path)], check=True,
                       capture_output=True)
        return path

    def reg_query(self, key, value):
        out = self.run("reg", "query", key, "/v", value).stdout
        return out

    def close(self):
        subprocess.run(self.ns.command("wineserver", "-k"), env=self.env, capture_output=True)
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            self.xvfb.wait()
        shutil.rmtree(self.prefix, ignore_errors=True)


@contextlib.contextmanager
def sondar_window(net, ns, workdir, **session_options):
    """Sondar.exe under wine in namespace `ns`, its main window up: yields
    (session, probe, window); the probe and the session are closed
    afterwards, also when the start failed."""
    session = WineSession(net, ns, workdir, **session_options)
    probe = None
    try:
        session.start_on_desktop(SONDAR_EXE)
        probe = session.probe()
        yield session, probe, probe.ok("wait", 30000, "#32770", "Sondar")["hwnd"]
    finally:
        if probe:
            probe.close()
        session.close()


class UiProbe:
    """Line-protocol driver of uiprobe.exe, which reads and drives the windows
    of the virtual desktop from outside the program."""

    def __init__(self, session, desktop):
        args = ["--desktop", desktop] if desktop else []
        # What it says on standard error (and wine with it) is kept, to tell why it ended.
        self.errors = session.workdir / f"uiprobe-{next(_counter)}.err"
        with open(self.errors, "w") as errors:
            self.process = session.popen(UIPROBE_EXE, *args, stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=errors, text=True, bufsize=1)

    def __call__(self, *words):
        self.process.stdin.write(" ".join(str(w) for w in words) + "\n")
        self.process.stdin.flush()
        line = self.process.stdout.readline()
        if not line:
            said = self.errors.read_text(errors="replace")[-2000:]
            raise RuntimeError(f"uiprobe ended (status {self.process.wait()}): {said}")
        return json.loads(line)

    def ok(self, *words):
        answer = self(*words)
        if not answer.get("ok"):
            raise AssertionError(f"uiprobe {' '.join(map(str, words))}: {answer}")
        return answer

    def dialogs(self, main_window):
        """The visible dialog boxes other than the program's main window."""
        return [w for w in self.ok("windows")["windows"]
                if w["class"] == "#32770" and w["hwnd"] != main_window and w["visible"]]

    def close_dialogs(self, main_window):
        """Closes what a failed case left open over the main window, so that
        it does not stand in the next case's way."""
        for dialog in self.dialogs(main_window):
            self("close", dialog["hwnd"])
            self("waitgone", 5000, dialog["hwnd"])

    def close(self):
        if self.process.poll() is None:
            try:
                self.process.stdin.write("quit\n")
                self.process.stdin.flush()
                self.process.wait(5)
            except (BrokenPipeError, subprocess.TimeoutExpired):
                self.process.kill()
