"""End-to-end tests of the main window of Sondar.exe, as a user sees it: the
program runs under wine on a virtual desktop in an application namespace,
simulated devices answer from namespaces linked to it, and everything is read
and driven from outside the program with uiprobe.

Answers are given fixed delays so that they arrive in a known order, at least
150 ms apart, and none before 300 ms after a request (so that a list emptied
by a new search can be seen empty).
"""

import os
import struct
import time
from pathlib import Path

import pytest

import lab

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")

APP1, APP2 = "10.77.1.1", "10.77.2.1"
LIST, SEARCH, OPEN_IN_BROWSER, NETWORK_SETTINGS = 1000, 1005, 1008, 1009
REQUEST = "ff0402fb"
STATE_KEY = r"HKCU\Software\Orlanso\Sondar\SondarDlg"

# 64 bytes, none of them zero: the row shows the first 63.
LONG_DESCRIPTION = "Description-of-sixty-four-bytes-exactly-0123456789abcdefghijklmn"
assert len(LONG_DESCRIPTION) == 64

# Per device link: the device profiles and the row each one makes (None: the
# answer repeats a listed MAC address and adds no row). Rows are listed in the
# order of the delays, whichever link the answer comes from.
LINK1_DEVICES = [
    (f"ip=10.77.1.2 mac=00-1A-2B-3C-4D-5E serial=42 format=1 version=0x20016 desc={LONG_DESCRIPTION} delay=300",
     ["10.77.1.2", "00-1A-2B-3C-4D-5E", "0000002A", "2.16", LONG_DESCRIPTION[:63]]),
    ("ip=10.77.1.3 mac=00-1A-2B-3C-4D-03 serial=255 format=0 version=0xFFFFFFFF desc=Boiler%20room delay=600",
     ["10.77.1.3", "00-1A-2B-3C-4D-03", "000000FF", "-1", "Boiler room"]),
    ("ip=10.77.1.4 mac=00-00-00-00-00-00 serial=16 format=1 version=0x20015 desc=No%20MAC%20first delay=1050",
     ["10.77.1.4", "00-00-00-00-00-00", "00000010", "2.15", "No MAC first"]),
    ("ip=10.77.1.5 mac=00-1A-2B-3C-4D-07 serial=1 format=1 version=0x80000000 desc=Top%20bit delay=1350",
     ["10.77.1.5", "00-1A-2B-3C-4D-07", "00000001", "8000.0", "Top bit"]),
]
LINK2_DEVICES = [
    # Bytes of code page 1252, the ANSI code page of these sessions; 0x80 and
    # 0x9C are no Latin-1 letters there.
    ("ip=10.77.2.2 mac=00-1A-2B-3C-4D-02 serial=7 format=0 version=0x20016 desc=Caf%E9%20%80%9C delay=450",
     ["10.77.2.2", "00-1A-2B-3C-4D-02", "00000007", "131094", "Caf\u00e9 \u20ac\u0153"]),
    # The first device again, reached over the second link.
    ("ip=10.77.2.3 mac=00-1A-2B-3C-4D-5E serial=99 format=1 version=0x20015 desc=Second%20link delay=750", None),
    ("ip=10.77.2.4 mac=00-1A-2B-3C-4D-04 serial=2 format=1 version=0x20015 desc=Pump delay=900",
     ["10.77.2.4", "00-1A-2B-3C-4D-04", "00000002", "2.15", "Pump"]),
    ("ip=10.77.2.5 mac=00-00-00-00-00-00 serial=5 format=1 version=0x20016 desc=No%20MAC%20second delay=1200", None),
]
DEVICE_ROWS = sorted((int(p.rsplit("delay=", 1)[1]), row) for p, row in LINK1_DEVICES + LINK2_DEVICES if row)
EXPECTED_ROWS = [row for _, row in DEVICE_ROWS]
# Rows by what they are, for the selection cases.
ROW_2_16, ROW_CP1252, ROW_MINUS_1, ROW_2_15, ROW_NO_MAC, ROW_TOP_BIT = range(6)


def sondar_pids(ns):
    """The Linux processes of the namespace that run Sondar.exe (wine shows
    the Windows program as the first word of the command line)."""
    pids = []
    for pid in lab.run("ip", "netns", "pids", ns.name, check=False).stdout.split():
        try:
            argv0 = Path(f"/proc/{pid}/cmdline").read_bytes().split(b"\0")[0]
        except OSError:
            continue
        if argv0.lower().endswith(b"sondar.exe"):
            pids.append(int(pid))
    return pids


class Desktop:
    """A wine session in the application namespace that starts Sondar.exe on
    its virtual desktop (as often as a test wants, one at a time) and reads
    it with one uiprobe."""

    def __init__(self, net, app, workdir):
        self.app = app
        self.session = lab.WineSession(net, app, workdir)
        self.probe = None

    def reg(self, *args):
        result = self.session.run("reg", *args)
        assert result.returncode == 0, result.stdout + result.stderr
        return result.stdout

    def start(self):
        """Starts the program; returns its main window's handle."""
        assert not sondar_pids(self.app), "the previous run is still there"
        self.session.start_on_desktop(lab.SONDAR_EXE)
        if self.probe is None:
            self.probe = self.session.probe()
        return self.probe.ok("wait", 30000, "#32770", "Sondar")["hwnd"]

    def wait_for_exit(self, window):
        self.probe.ok("waitgone", 10000, window)
        lab.wait_for(lambda: not sondar_pids(self.app), 10, "Sondar.exe to exit")

    def rows(self, window):
        return self.probe.ok("rows", window, LIST)["rows"]

    def buttons(self, window):
        return tuple(self.probe.ok("enabled", window, b)["enabled"] for b in (OPEN_IN_BROWSER, NETWORK_SETTINGS))

    def window_state(self):
        """The stored window state as bytes, None when there is none."""
        result = self.session.run("reg", "query", STATE_KEY, "/v", "WState")
        for line in result.stdout.splitlines():
            words = line.split()
            if words[:1] == ["WState"]:
                assert words[1] == "REG_BINARY", line
                return bytes.fromhex(words[2]) if len(words) > 2 else b""
        return None

    def close(self):
        if self.probe:
            self.probe.close()
        self.session.close()


def address_of(profile):
    return profile.split()[0].removeprefix("ip=")


def request_count(sim, source):
    return sum(1 for r in sim.records("udp") if r["src"] == f"{source}:23" and r["hex"] == REQUEST)


def answer_count(sim):
    return len(sim.records("udp-sent"))


# One program run among eight devices on two links, shared by the tests below
# that only read it or set the selection they need.

@pytest.fixture(scope="module")
def listing(tmp_path_factory):
    work = tmp_path_factory.mktemp("listing")
    with lab.Lab() as net:
        app = net.namespace("app")
        sims = []
        for app_address, devices in ((APP1, LINK1_DEVICES), (APP2, LINK2_DEVICES)):
            dev = net.namespace("dev")
            _, dev_if = net.link(app, app_address + "/24", dev, address_of(devices[0][0]) + "/24")
            for profile, _ in devices[1:]:
                dev.add_address(address_of(profile) + "/24", dev_if)
            sims.append(lab.Devsim(net, dev, work, [profile for profile, _ in devices]))
        desktop = Desktop(net, app, work)
        try:
            # winebrowser hands http addresses to the programs listed here.
            browser_log = work / "browser.log"
            browser = work / "browser.sh"
            browser.write_text(f'#!/bin/sh\nprintf "%s\\n" "$*" >> {browser_log}\n')
            browser.chmod(0o755)
            desktop.reg("add", r"HKCU\Software\Wine\WineBrowser", "/v", "Browsers", "/d", browser, "/f")

            window = desktop.start()
            desktop.buttons_at_start = desktop.buttons(window)
            desktop.window, desktop.sims, desktop.browser_log = window, sims, browser_log
            wait_until_listed(desktop)
            desktop.buttons_after_rows = desktop.buttons(window)
            yield desktop
        finally:
            desktop.close()


def wait_until_listed(desktop):
    """Waits for the last row; the answers that add none came before it."""
    lab.wait_for(lambda: len(desktop.rows(desktop.window)) >= len(EXPECTED_ROWS), 20, "every device listed")
    assert answer_count(desktop.sims[0]) == len(LINK1_DEVICES) * request_count(desktop.sims[0], APP1)
    assert answer_count(desktop.sims[1]) == len(LINK2_DEVICES) * request_count(desktop.sims[1], APP2)


def test_rows_in_arrival_order_one_per_mac_address_with_the_first_answers_texts(listing):
    assert listing.rows(listing.window) == EXPECTED_ROWS


def test_columns_caption_and_the_smallest_size(listing):
    w = listing.window
    columns = listing.probe.ok("columns", w, LIST)["columns"]
    assert [(c["text"], c["width"]) for c in columns] == [
        ("IP address", 100), ("MAC address", 110), ("Serial Number", 80), ("Version", 50), ("Description", 200)]
    assert listing.probe.ok("caption", w)["text"] == "Sondar (version 2.1.2.0)"
    # Nothing has moved the window: its size now is its initial size.
    left, top, right, bottom = listing.probe.ok("rect", w)["rect"]
    minmax = listing.probe.ok("minmax", w)
    assert minmax["minTrack"] == [right - left, bottom - top]
    assert minmax["maxTrack"] == [65535, 65535]


def test_buttons_show_icons_and_balloon_tooltips_with_their_texts(listing):
    w = listing.window
    buttons = {c["id"]: c["hwnd"] for c in listing.probe.ok("children", w)["children"]
               if c["id"] in (SEARCH, OPEN_IN_BROWSER, NETWORK_SETTINGS)}
    assert all(listing.probe.ok("icon", w, id)["hasIcon"] for id in buttons)
    tips = [t for t in listing.probe.ok("tooltips", w)["tooltips"] if t["tools"]]
    assert len(tips) == 1
    TTS_ALWAYSTIP, TTS_BALLOON = 0x01, 0x40
    assert tips[0]["style"] & (TTS_ALWAYSTIP | TTS_BALLOON) == TTS_ALWAYSTIP | TTS_BALLOON
    # Each tool is a whole button: its id is the button's window.
    assert {t["id"]: t["text"] for t in tips[0]["tools"]} == {
        buttons[SEARCH]: "Search for devices on the network",
        buttons[OPEN_IN_BROWSER]: "Open in browser",
        buttons[NETWORK_SETTINGS]: "Network settings",
    }


def test_device_buttons_follow_the_latest_selection_change(listing):
    w = listing.window
    # Disabled at the start, and still after the rows came.
    assert listing.buttons_at_start == (False, False)
    assert listing.buttons_after_rows == (False, False)
    # (rows selected, first one focused) -> ("@", "#"); in this order, each
    # changing the selection of the one before.
    cases = [
        ([ROW_2_15], (True, False)),
        ([ROW_2_16], (True, True)),
        ([ROW_2_15], (True, False)),
        ([ROW_TOP_BIT], (True, True)),
        ([ROW_MINUS_1], (True, True)),
        ([ROW_CP1252], (True, True)),  # 0x20016 shown in format 0
        ([ROW_NO_MAC], (True, False)),
        # Two rows: the second one selected is the latest change.
        ([ROW_2_16, ROW_2_15], (True, False)),
        ([ROW_2_15, ROW_2_16], (True, True)),
        # Nothing selected: the change was a deselection.
        ([], (True, False)),
    ]
    seen = []
    for rows, _ in cases:
        assert listing.probe.ok("select", w, LIST, *rows)["rows"] == sorted(rows)
        seen.append((rows, listing.buttons(w)))
    assert seen == [(rows, buttons) for rows, buttons in cases]


def test_open_in_browser_opens_the_first_selected_rows_page_and_nothing_without_a_selection(listing):
    w = listing.window
    listing.probe.ok("select", w, LIST, ROW_CP1252, ROW_NO_MAC)  # the second and the fifth row
    assert listing.probe.ok("click", w, OPEN_IN_BROWSER)["posted"] is True
    lab.wait_for(lambda: listing.browser_log.exists(), 20, "the browser to be started")

    # "@" stays enabled once a row was selected and deselected again, and
    # does nothing then. (A click is posted, a selection sent: this order
    # lets the click that opens be handled before the selection changes.)
    listing.probe.ok("select", w, LIST, ROW_2_16)
    listing.probe.ok("select", w, LIST)
    assert listing.buttons(w)[0] is True
    assert listing.probe.ok("click", w, OPEN_IN_BROWSER)["posted"] is True
    time.sleep(2)  # room for a second, unwanted start
    assert listing.browser_log.read_text() == f"http://{EXPECTED_ROWS[ROW_CP1252][0]}/\n"


def colours(image, rect):
    left, top, right, bottom = rect
    crop = f"{right - left}x{bottom - top}+{left}+{top}"
    return int(lab.run("convert", image, "-crop", crop, "+repage", "-format", "%k", "info:").stdout)


def test_a_screenshot_shows_the_window_with_its_rows(listing, tmp_path):
    w = listing.window
    listing.probe.ok("select", w, LIST, ROW_2_16)
    time.sleep(0.5)  # the repaint
    shot = listing.session.screenshot(tmp_path / "main-window.png")
    print(f"screenshot: {shot}")
    assert lab.run("identify", "-format", "%wx%h", shot).stdout == "1280x800"  # the whole X screen
    # The window is drawn where it is; the desktop beside it is flat.
    left, top, right, bottom = listing.probe.ok("rect", w)["rect"]
    assert colours(shot, [left, top, right, bottom]) > 50
    assert colours(shot, [right + 10, top, right + 210, bottom]) == 1


def test_search_again_empties_the_list_at_once_and_lists_the_devices_again(listing):
    w = listing.window
    before = [request_count(sim, app) for sim, app in zip(listing.sims, (APP1, APP2))]
    assert listing.rows(w) == EXPECTED_ROWS
    listing.probe.ok("select", w, LIST, ROW_2_16)
    assert listing.buttons(w) == (True, True)
    assert listing.probe.ok("click", w, SEARCH)["posted"] is True
    # Empty before the first answer (300 ms after the request) can come back.
    lab.wait_for(lambda: listing.rows(w) == [], 2, "the list to be emptied")
    wait_until_listed(listing)
    assert listing.rows(w) == EXPECTED_ROWS
    after = [request_count(sim, app) for sim, app in zip(listing.sims, (APP1, APP2))]
    assert after == [n + 1 for n in before]
    # Neither emptying the list nor adding rows changes the buttons.
    assert listing.probe.ok("selected", w, LIST)["rows"] == []
    assert listing.buttons(w) == (True, True)


# The window rectangle kept across runs, and the three ways of closing.

def test_each_way_of_closing_ends_the_program_and_the_next_start_opens_where_it_closed(tmp_path):
    with lab.Lab() as net:
        desktop = Desktop(net, net.namespace("app"), tmp_path)
        try:
            assert desktop.window_state() is None
            window = desktop.start()
            probe = desktop.probe
            initial = probe.ok("rect", window)["rect"]
            width, height = initial[2] - initial[0], initial[3] - initial[1]

            closings = [
                ("Esc", lambda w: probe.ok("key", w, "ESCAPE")),
                ("close box", lambda w: assert_posted(probe.ok("close", w))),
                ("Enter on the list", lambda w: press_enter_on_the_list(probe, w)),
            ]
            expected_rect = initial
            for i, (name, close) in enumerate(closings):
                if i > 0:
                    window = desktop.start()
                assert probe.ok("rect", window)["rect"] == expected_rect, f"start before closing by {name}"
                # However big it opened, it cannot be made smaller than the template's size.
                assert probe.ok("minmax", window)["minTrack"] == [width, height]
                moved = [30 + 40 * i, 20 + 30 * i, 30 + 40 * i + width + 50 * i, 20 + 30 * i + height + 20 * i]
                probe.ok("move", window, *moved)
                closed_at = probe.ok("rect", window)["rect"]
                assert closed_at == moved
                close(window)
                desktop.wait_for_exit(window)
                assert desktop.window_state() == struct.pack("<4i", *closed_at), f"closed by {name}"
                expected_rect = closed_at

            # A stored value of another length is ignored: the window opens
            # as at a first start. The longer one starts with a usable rectangle.
            for value in ("0102", struct.pack("<4i", 100, 100, 900, 500).hex() + "00"):
                desktop.reg("add", STATE_KEY, "/v", "WState", "/t", "REG_BINARY", "/d", value, "/f")
                window = desktop.start()
                assert probe.ok("rect", window)["rect"] == initial, f"WState {value}"
                probe.ok("key", window, "ESCAPE")
                desktop.wait_for_exit(window)
        finally:
            desktop.close()


def assert_posted(answer):
    assert answer["posted"] is True, answer


def press_enter_on_the_list(probe, window):
    assert probe.ok("focus", window)["id"] == LIST
    probe.ok("key", window, "RETURN")
