"""uiprobe's own tests: it drives probe_target (a small dialog with one control
of each kind) under wine and every answer is checked against what the
dialog holds and against what the dialog reports it received.

Everything runs inside a network namespace made here, with its own Xvfb
display and its own copy of a booted wine prefix. Needs root, wine, Xvfb and
the Windows x86_64 build (SONDAR_WIN64_BUILD, by default build/win64).

    sudo /usr/bin/python3 -m pytest tests/e2e/test_uiprobe.py
"""

import fcntl
import json
import os
import queue
import shutil
import subprocess
import threading
import time
from pathlib import Path

import pytest

REPO = Path(__file__).resolve().parents[2]
BUILD = Path(os.environ.get("SONDAR_WIN64_BUILD", REPO / "build" / "win64"))
UIPROBE = BUILD / "tools" / "uiprobe" / "uiprobe.exe"
TARGET = BUILD / "tools" / "uiprobe" / "probe_target.exe"
# A booted prefix, made once and copied for every run (booting takes ~10 s).
BASE_PREFIX = Path(os.environ.get("SONDAR_WINE_BASE", "/tmp/sondar-wine-base"))
# wine's own messages, for finding out why a run failed (e.g. err+all).
WINEDEBUG = os.environ.get("SONDAR_WINEDEBUG", "-all")

# probe_target's control ids
LIST, OK, DISABLED, MESSAGE, RADIO_STATIC, RADIO_AUTO, IPADDRESS, EDIT = 100, 1, 102, 103, 110, 111, 120, 130

ROWS = [
    ["alpha", "10.77.0.1", "first"],
    ["beta", "10.77.0.2", "Gr\u00fc\u00dfe \u20ac"],
    ["gamma", "10.77.0.3", 'say "hi" \\ tab\there'],
    ["delta", "10.77.0.4", ""],
]

LVS_REPORT, LVS_SHOWSELALWAYS = 0x0001, 0x0008
LVS_EX_GRIDLINES, LVS_EX_FULLROWSELECT = 0x0001, 0x0020
LV_VIEW_DETAILS = 1
TTF_IDISHWND = 0x0001


def run(*args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, text=True, **kwargs)


def poll(read, want, timeout=5.0):
    """Calls read until it returns want (posted input acts later than it is
    posted) and returns the last value read."""
    deadline = time.monotonic() + timeout
    value = read()
    while value != want and time.monotonic() < deadline:
        time.sleep(0.05)
        value = read()
    return value


class LineReader:
    """Collects the lines a process writes, from a thread, so that reads can
    time out."""

    def __init__(self, stream):
        self.lines = queue.Queue()
        threading.Thread(target=self._pump, args=(stream,), daemon=True).start()

    def _pump(self, stream):
        for line in stream:
            self.lines.put(line.rstrip("\n"))
        self.lines.put(None)

    def next(self, timeout):
        try:
            return self.lines.get(timeout=timeout)
        except queue.Empty:
            return None


class WineSession:
    """A network namespace, an Xvfb display in it and a wine prefix of our own."""

    def __init__(self, netns, display, prefix):
        self.netns, self.display, self.prefix = netns, display, prefix

    def command(self, *args):
        return ["ip", "netns", "exec", self.netns, "env", f"WINEPREFIX={self.prefix}",
                f"DISPLAY={self.display}", f"WINEDEBUG={WINEDEBUG}", *args]

    def popen(self, *args, **kwargs):
        return subprocess.Popen(self.command(*args), text=True, encoding="utf-8", **kwargs)


class Probe:
    """A running uiprobe: one command line in, one JSON line out."""

    def __init__(self, session, *options):
        self.process = session.popen("wine", str(UIPROBE), *options, stdin=subprocess.PIPE,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.reader = LineReader(self.process.stdout)

    def __call__(self, line, timeout=30):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.reader.next(timeout)
        assert answer is not None, f"no answer to {line!r}"
        return json.loads(answer)

    def ok(self, line, timeout=30):
        answer = self(line, timeout)
        assert answer["ok"] is True, f"{line!r}: {answer}"
        return answer

    def quit(self):
        if self.process.poll() is None:
            assert self("quit") == {"ok": True}
        self.process.wait(timeout=10)


class Target:
    """A running probe_target and the lines it prints."""

    def __init__(self, session, log):
        self.log = log
        with open(log, "w") as stderr:
            self.process = session.popen("wine", str(TARGET), stdout=subprocess.PIPE, stderr=stderr)
        self.reader = LineReader(self.process.stdout)
        self.seen = []

    def report(self):
        """What the target did, for a failure message."""
        while (line := self.reader.next(0.5)) is not None:
            self.seen.append(line)
        return (f"exit code {self.process.poll()}, printed {self.seen[-10:]}, "
                f"wine said {self.log.read_text()[-1500:]!r}")

    def expect(self, line, timeout=5.0):
        """Waits for line; returns the lines printed before it since the last call."""
        deadline = time.monotonic() + timeout
        before = []
        while True:
            got = self.reader.next(max(0.0, deadline - time.monotonic()))
            assert got is not None, f"target never printed {line!r}; it printed {before}"
            self.seen.append(got)
            if got == line:
                return before
            before.append(got)


def start_xvfb(netns):
    """Starts Xvfb in the namespace on a free display; returns (process, ':N').

    The display is named, so that Xvfb takes its lock file, which every other
    server respects, whatever its namespace.
    """
    first = os.getpid() % 100
    for number in [100 + (first + i) % 100 for i in range(100)]:
        if os.path.exists(f"/tmp/.X{number}-lock"):
            continue
        xvfb = subprocess.Popen(["ip", "netns", "exec", netns, "Xvfb", f":{number}", "-screen", "0", "1024x768x24",
                                 "-nolisten", "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 20
        while xvfb.poll() is None and time.monotonic() < deadline:
            if subprocess.run(["ip", "netns", "exec", netns, "xdpyinfo", "-display", f":{number}"],
                              capture_output=True).returncode == 0:
                return xvfb, f":{number}"
            time.sleep(0.1)
        if xvfb.poll() is None:
            xvfb.kill()
        xvfb.wait()  # the display was taken meanwhile
    pytest.fail("no free X display")


def ensure_base_prefix(netns, display):
    with open(f"{BASE_PREFIX}.lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if (BASE_PREFIX / "system.reg").exists():
            return
        booting = Path(f"{BASE_PREFIX}.boot{os.getpid()}")
        shutil.rmtree(booting, ignore_errors=True)
        env = ["ip", "netns", "exec", netns, "env", f"WINEPREFIX={booting}", f"DISPLAY={display}",
               "WINEDEBUG=-all"]
        run(*env, "wine", "wineboot", "-i", timeout=300)
        run(*env, "wineserver", "-w", timeout=120)
        booting.rename(BASE_PREFIX)


def copy_prefix(target):
    """Hard links of the base prefix, except the registry files wine rewrites."""
    run("cp", "-al", str(BASE_PREFIX), str(target))
    for hive in BASE_PREFIX.glob("*.reg"):
        (target / hive.name).unlink()
        shutil.copy2(hive, target / hive.name)


@pytest.fixture(scope="module")
def session(tmp_path_factory):
    if os.geteuid() != 0:
        pytest.skip("needs root for the network namespace")
    for tool in ("wine", "wineserver", "Xvfb", "xdpyinfo", "ip"):
        if not shutil.which(tool):
            pytest.skip(f"{tool} is not installed")
    assert UIPROBE.exists() and TARGET.exists(), f"build the Windows x86_64 tree first: {BUILD}"

    netns = f"uiprobe{os.getpid()}"
    run("ip", "netns", "add", netns)
    xvfb = None
    wine = None
    try:
        run("ip", "netns", "exec", netns, "ip", "link", "set", "lo", "up")
        xvfb, display = start_xvfb(netns)
        ensure_base_prefix(netns, display)
        prefix = tmp_path_factory.mktemp("wine") / "prefix"
        copy_prefix(prefix)
        wine = WineSession(netns, display, prefix)
        yield wine
    finally:
        if wine:
            subprocess.run(wine.command("wineserver", "-k"), capture_output=True, timeout=60)
        if xvfb:
            xvfb.terminate()
            xvfb.wait(timeout=10)
        subprocess.run(["ip", "netns", "del", netns], capture_output=True)


@pytest.fixture(scope="module")
def probe(session):
    p = Probe(session)
    yield p
    p.quit()


@pytest.fixture
def target(session, probe, tmp_path):
    """A fresh probe_target; .hwnd is its dialog."""
    t = Target(session, tmp_path / "target.log")
    found = probe("wait 20000 #32770 Probe target")
    if not found["ok"]:
        t.process.kill()
        pytest.fail(f"probe_target showed no dialog: {t.report()}")
    t.hwnd = found["hwnd"]
    t.expect(f"ready hwnd={t.hwnd}", timeout=10)
    yield t
    if probe(f"waitgone 0 {t.hwnd}")["ok"] is False:
        for window in probe.ok("windows")["windows"]:
            if window["class"] == "#32770" and window["title"] == "Probe box":
                probe(f"close {window['hwnd']}")
        probe(f"close {t.hwnd}")
        probe(f"waitgone 5000 {t.hwnd}")
    try:
        t.process.wait(timeout=10)
    except subprocess.TimeoutExpired:
        t.process.kill()
        t.process.wait()


def test_wait_finds_the_dialog_and_windows_describes_it(probe, target):
    assert probe.ok("wait 1000 * Probe tar") == {"ok": True, "hwnd": target.hwnd, "title": "Probe target"}
    assert probe.ok("wait 1000 #32770 *")["hwnd"] == target.hwnd
    assert probe.ok(f"caption {target.hwnd}") == {"ok": True, "text": "Probe target"}

    windows = {w["hwnd"]: w for w in probe.ok("windows")["windows"]}
    dialog = windows[target.hwnd]
    assert (dialog["class"], dialog["title"], dialog["visible"], dialog["enabled"]) == \
        ("#32770", "Probe target", True, True)
    tooltip = [w for w in windows.values() if w["class"] == "tooltips_class32" and w["owner"] == target.hwnd]
    assert len(tooltip) == 1 and tooltip[0]["pid"] == dialog["pid"] and tooltip[0]["visible"] is False

    # A title with spaces is matched as a whole; a hidden window is not waited for.
    for line in ("wait 300 * Probe  target", "wait 300 Button *", "wait 300 tooltips_class32 *"):
        answer = probe(line)
        assert answer["ok"] is False and "timeout" in answer["error"], line
    assert probe(f"waitgone 200 {target.hwnd}")["ok"] is False


def test_children_are_listed_with_state(probe, target):
    children = probe.ok(f"children {target.hwnd}")["children"]
    top = {c["id"]: c for c in children if c["parent"] == target.hwnd}
    expected = {
        LIST: ("SysListView32", "", True),
        OK: ("Button", "OK", True),
        DISABLED: ("Button", "Disabled", False),
        MESSAGE: ("Button", "Message", True),
        RADIO_STATIC: ("Button", "Static address", True),
        RADIO_AUTO: ("Button", "Automatic", True),
        IPADDRESS: ("SysIPAddress32", "10.77.0.5", True),
        EDIT: ("Edit", "", True),
    }
    assert {i: (c["class"], c["text"], c["enabled"]) for i, c in top.items()} == expected
    assert all(c["visible"] for c in children)
    # Deeper windows too: the list's header and the address control's four fields.
    assert [c["class"] for c in children if c["parent"] == top[LIST]["hwnd"]] == ["SysHeader32"]
    fields = [c["text"] for c in children if c["parent"] == top[IPADDRESS]["hwnd"]]
    assert fields == ["10", "77", "0", "5"]
    assert top[DISABLED]["style"] & 0x08000000  # WS_DISABLED

    for line, enabled in ((f"enabled {target.hwnd} {OK}", True), (f"enabled {target.hwnd} {DISABLED}", False)):
        assert probe.ok(line)["enabled"] is enabled
    assert probe.ok(f"text {target.hwnd} {MESSAGE}")["text"] == "Message"
    assert probe.ok(f"control {target.hwnd} {MESSAGE}")["hwnd"] == top[MESSAGE]["hwnd"]
    assert probe.ok(f"icon {target.hwnd} {DISABLED}")["hasIcon"] is True
    assert probe.ok(f"icon {target.hwnd} {MESSAGE}")["hasIcon"] is False


def test_move_rect_and_minmax(probe, target):
    assert probe.ok(f"move {target.hwnd} 20 30 720 530")["rect"] == [20, 30, 720, 530]
    assert probe.ok(f"rect {target.hwnd}")["rect"] == [20, 30, 720, 530]
    left, top, right, bottom = probe.ok(f"clientrect {target.hwnd}")["rect"]
    assert (left, top) == (0, 0) and 600 < right < 700 and 400 < bottom < 500

    # The dialog's own minimum, over the system defaults uiprobe sends.
    answer = probe.ok(f"minmax {target.hwnd}")
    assert answer["minTrack"] == [420, 330]
    assert answer["maxTrack"][0] > 420 and answer["maxTrack"][1] > 330


def test_list_rows_columns_and_style(probe, target):
    assert probe.ok(f"rows {target.hwnd} {LIST}")["rows"] == ROWS
    columns = probe.ok(f"columns {target.hwnd} {LIST}")["columns"]
    assert [(c["text"], c["width"]) for c in columns] == [("Name", 100), ("Address", 110), ("Note", 140)]

    style = probe.ok(f"liststyle {target.hwnd} {LIST}")
    assert style["style"] & LVS_REPORT and style["style"] & LVS_SHOWSELALWAYS
    assert style["lvExStyle"] & (LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES) == LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES
    assert style["view"] == LV_VIEW_DETAILS


def test_select_makes_the_list_notify(probe, target):
    assert probe.ok(f"selected {target.hwnd} {LIST}")["rows"] == []

    answer = probe.ok(f"select {target.hwnd} {LIST} 1 3")
    assert (answer["rows"], answer["focused"]) == ([1, 3], 1)
    target.expect("itemchanged item=1 selected=1")
    target.expect("itemchanged item=3 selected=1")
    assert probe.ok(f"selected {target.hwnd} {LIST}") == {"ok": True, "rows": [1, 3], "focused": 1}

    # Exactly the rows asked for: the others are deselected.
    assert probe.ok(f"select {target.hwnd} {LIST} 2")["rows"] == [2]
    changes = target.expect("itemchanged item=2 selected=1")
    assert "itemchanged item=1 selected=0" in changes and "itemchanged item=3 selected=0" in changes

    answer = probe(f"select {target.hwnd} {LIST} 0 4")
    assert answer == {"ok": False, "error": "no row 4"}
    assert probe.ok(f"selected {target.hwnd} {LIST}")["rows"] == [2]

    assert probe.ok(f"select {target.hwnd} {LIST}")["rows"] == []
    target.expect("itemchanged item=2 selected=0")


def test_double_clicks_reach_the_list(probe, target):
    assert probe.ok(f"dblclick {target.hwnd} {LIST} 2")["posted"] is True
    # As for a user: the first click selects the row, the second opens it.
    before = target.expect("dblclk item=2")
    assert "itemchanged item=2 selected=1" in before and "click item=2" in before
    assert probe.ok(f"selected {target.hwnd} {LIST}")["rows"] == [2]

    assert probe.ok(f"dblclickempty {target.hwnd} {LIST}")["posted"] is True
    before = target.expect("dblclk item=-1")
    assert "itemchanged item=2 selected=0" in before

    assert probe(f"dblclick {target.hwnd} {LIST} 4") == {"ok": False, "error": "no row 4"}


def test_clicks_act_only_where_a_user_could(probe, target):
    assert probe.ok(f"click {target.hwnd} {DISABLED}") == {"ok": True, "posted": False, "reason": "disabled"}

    answer = probe.ok(f"click {target.hwnd} {RADIO_AUTO}")
    assert answer["posted"] is True and answer["target"] == probe.ok(f"control {target.hwnd} {RADIO_AUTO}")["hwnd"]
    # The disabled button sent nothing before the radio button's click.
    before = target.expect(f"command id={RADIO_AUTO} code=0")
    assert not [line for line in before if line.startswith(f"command id={DISABLED} ")]
    assert probe.ok(f"checked {target.hwnd} {RADIO_AUTO}")["checked"] == 1
    assert probe.ok(f"checked {target.hwnd} {RADIO_STATIC}")["checked"] == 0
    assert probe.ok(f"focus {target.hwnd}")["id"] == RADIO_AUTO

    # A click lands on the deepest child under it: the address control's field.
    answer = probe.ok(f"clickat {target.hwnd} 160 182")
    fields = [c["hwnd"] for c in probe.ok(f"children {target.hwnd}")["children"] if c["class"] == "Edit"]
    assert answer["target"] in fields
    assert poll(lambda: probe.ok(f"focus {target.hwnd}")["hwnd"], answer["target"]) == answer["target"]


def test_keys_reach_the_dialog_manager(probe, target):
    focus = probe.ok(f"focus {target.hwnd}")
    assert (focus["id"], focus["class"], focus["active"]) == (LIST, "SysListView32", target.hwnd)

    for key, command in (("ESCAPE", "command id=2 code=0"), ("RETURN", "command id=1 code=0"),
                         ("27", "command id=2 code=0"), ("0x0D", "command id=1 code=0")):
        answer = probe.ok(f"key {target.hwnd} {key}")
        assert answer["target"] == focus["hwnd"]
        target.expect(command)
    assert probe(f"key {target.hwnd} NOSUCHKEY")["ok"] is False


def test_message_box_is_read_and_answered(probe, target):
    probe.ok(f"click {target.hwnd} {MESSAGE}")
    box = probe.ok("wait 5000 #32770 Probe box")["hwnd"]
    children = probe.ok(f"children {box}")["children"]
    assert "Hello from the box" in [c["text"] for c in children if c["class"] == "Static"]
    assert [(c["id"], c["text"]) for c in children if c["class"] == "Button"] == [(1, "OK"), (2, "Cancel")]
    assert probe.ok(f"focus {target.hwnd}")["active"] == box

    # The box is modal: its owner takes no clicks and cannot be closed.
    assert probe.ok(f"click {target.hwnd} {OK}") == {"ok": True, "posted": False, "reason": "disabled"}
    assert probe.ok(f"close {target.hwnd}") == {"ok": True, "posted": False, "reason": "disabled"}

    probe.ok(f"key {box} RETURN")
    probe.ok(f"waitgone 5000 {box}")
    target.expect("msgbox 1")

    probe.ok(f"bmclick {target.hwnd} {MESSAGE}")
    box = probe.ok("wait 5000 #32770 Probe box")["hwnd"]
    assert probe.ok(f"close {box}")["posted"] is True
    probe.ok(f"waitgone 5000 {box}")
    target.expect("msgbox 2")


def test_typing_and_setting_text(probe, target):
    probe.ok(f"click {target.hwnd} {EDIT}")
    edit = probe.ok(f"control {target.hwnd} {EDIT}")["hwnd"]
    assert poll(lambda: probe.ok(f"focus {target.hwnd}")["hwnd"], edit) == edit

    text = "h\u00e9llo  w\u00f6rld \u20ac"
    assert probe.ok(f"typetext {target.hwnd} {EDIT} {text}") == {"ok": True, "target": edit, "count": len(text)}
    assert poll(lambda: probe.ok(f"text {target.hwnd} {EDIT}")["text"], text) == text

    probe.ok(f"settext {target.hwnd} {EDIT} replaced text")
    assert probe.ok(f"text {target.hwnd} {EDIT}")["text"] == "replaced text"

    # Typed into the address control, the characters go to its focused field.
    probe.ok(f"setipaddress {target.hwnd} {IPADDRESS}")
    field = probe.ok(f"clickat {target.hwnd} 160 182")["target"]
    assert poll(lambda: probe.ok(f"focus {target.hwnd}")["hwnd"], field) == field
    assert probe.ok(f"typetext {target.hwnd} {IPADDRESS} 192")["target"] == field
    typed = {"ok": True, "value": 192 << 24, "text": "192.0.0.0", "filled": 1}
    assert poll(lambda: probe.ok(f"ipaddress {target.hwnd} {IPADDRESS}"), typed) == typed


def test_keys_typed_through_the_input_queue_hold_their_modifiers(probe, target):
    probe.ok(f"click {target.hwnd} {EDIT}")
    edit = probe.ok(f"control {target.hwnd} {EDIT}")["hwnd"]
    assert poll(lambda: probe.ok(f"focus {target.hwnd}")["hwnd"], edit) == edit
    probe.ok(f"settext {target.hwnd} {EDIT}")
    answer = probe.ok(f"sendkeys {target.hwnd} SHIFT+H I 0x31 SPACE")
    assert (answer["sent"], answer["foreground"]) == (10, target.hwnd)
    assert poll(lambda: probe.ok(f"text {target.hwnd} {EDIT}")["text"], "Hi1 ") == "Hi1 "
    # What the edit control copies, read from the clipboard.
    EM_SETSEL, WM_COPY = 0xB1, 0x301
    probe.ok(f"sendmsg {edit} {EM_SETSEL} 0 -1")
    probe.ok(f"sendmsg {edit} {WM_COPY} 0 0")
    assert probe.ok("clipboard")["text"] == "Hi1 "
    # Ctrl held: Ctrl+V pastes it at the end.
    probe.ok(f"sendmsg {edit} {EM_SETSEL} 4 4")
    probe.ok(f"sendkeys {target.hwnd} CTRL+V")
    assert poll(lambda: probe.ok(f"text {target.hwnd} {EDIT}")["text"], "Hi1 Hi1 ") == "Hi1 Hi1 "
    assert probe(f"sendkeys {target.hwnd} CTRL+NOSUCHKEY")["ok"] is False


def test_ip_address_control(probe, target):
    assert probe.ok(f"ipaddress {target.hwnd} {IPADDRESS}") == \
        {"ok": True, "value": (10 << 24) | (77 << 16) | 5, "text": "10.77.0.5", "filled": 4}
    assert probe.ok(f"setipaddress {target.hwnd} {IPADDRESS} 192.168.7.255")["text"] == "192.168.7.255"
    assert probe.ok(f"text {target.hwnd} {IPADDRESS}")["text"] == "192.168.7.255"
    assert probe.ok(f"setipaddress {target.hwnd} {IPADDRESS}") == \
        {"ok": True, "value": 0, "text": "0.0.0.0", "filled": 0}
    for bad in ("1.2.3", "1.2.3.256", "1.2.3.4.5", "a.b.c.d", "1.2.3.4x"):
        answer = probe(f"setipaddress {target.hwnd} {IPADDRESS} {bad}")
        assert answer == {"ok": False, "error": f"not an address: {bad}"}


def test_tooltips_with_their_texts(probe, target):
    tooltips = probe.ok(f"tooltips {target.hwnd}")["tooltips"]
    assert len(tooltips) == 1 and tooltips[0]["owner"] == target.hwnd
    message = probe.ok(f"control {target.hwnd} {MESSAGE}")["hwnd"]
    tools = [(t["hwnd"], t["id"], t["flags"] & TTF_IDISHWND, t["text"]) for t in tooltips[0]["tools"]]
    # A tool with its own text, and one whose text the dialog gives on request.
    assert tools == [(target.hwnd, message, TTF_IDISHWND, "Shows a message box"),
                     (target.hwnd, OK, 0, "Accepts the settings")]


def test_close_box_ends_the_dialog(probe, target):
    assert probe.ok(f"close {target.hwnd}") == {"ok": True, "posted": True}
    probe.ok(f"waitgone 5000 {target.hwnd}")
    target.expect("close")
    target.expect("exit 0")
    assert target.process.wait(timeout=10) == 0
    assert probe(f"caption {target.hwnd}") == {"ok": False, "error": f"no window {target.hwnd}"}


@pytest.mark.parametrize("line, error", [
    ("frobnicate 1", "unknown command: frobnicate"),
    ("", "empty line"),
    ("caption", "caption: missing argument 1"),
    ("caption 12x", "not a number: 12x"),
    ("caption 1", "no window 1"),
    ("sendmsg", "sendmsg: missing argument 1"),
])
def test_bad_commands_are_answered_with_an_error(probe, line, error):
    assert probe(line) == {"ok": False, "error": error}


def test_raw_messages_and_help(probe, target):
    list_hwnd = probe.ok(f"control {target.hwnd} {LIST}")["hwnd"]
    assert probe.ok(f"sendmsg {list_hwnd} 0x1004 0 0")["result"] == len(ROWS)  # LVM_GETITEMCOUNT
    commands = probe.ok("help")["commands"]
    for name in ("windows", "wait", "rows", "select", "dblclick", "tooltips", "ipaddress", "sendmsg", "quit"):
        assert name in commands


def test_virtual_desktop(session, probe, tmp_path):
    desktop = session.popen("wine", "explorer", "/desktop=probe,800x600", str(TARGET),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    on_desktop = Probe(session, "--desktop", "probe")
    try:
        dialog = on_desktop.ok("wait 20000 #32770 Probe target")["hwnd"]
        # Only threads attached to the virtual desktop see its windows.
        assert probe("wait 500 #32770 Probe target")["ok"] is False

        assert on_desktop.ok(f"rows {dialog} {LIST}")["rows"] == ROWS
        on_desktop.ok(f"click {dialog} {RADIO_AUTO}")
        assert poll(lambda: on_desktop.ok(f"checked {dialog} {RADIO_AUTO}")["checked"], 1) == 1

        subprocess.run(["ip", "netns", "exec", session.netns, "import", "-display", session.display,
                        "-window", "root", str(tmp_path / "desktop.png")], check=True, timeout=30)
        assert (tmp_path / "desktop.png").stat().st_size > 0

        assert on_desktop.ok(f"close {dialog}")["posted"] is True
        on_desktop.ok(f"waitgone 5000 {dialog}")
    finally:
        # The virtual desktop ends once no process is attached to it any more.
        on_desktop.quit()
        try:
            desktop.wait(timeout=30)
        except subprocess.TimeoutExpired:
            desktop.kill()
            pytest.fail("the virtual desktop did not end")
