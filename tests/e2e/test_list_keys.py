"""End-to-end tests of the keys a Windows list has in the main window of
Sondar.exe: F5 searches again as "*" does, Ctrl+A selects every row, Ctrl+C
copies rows to the clipboard as tab-separated text. Keys are typed through
the system's input queue (uiprobe sendkeys), so that Ctrl is seen as held,
and the clipboard is read from outside."""

import os
import time

import pytest

import lab
import test_main_window as main_window

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")

APP1, APP2 = "10.77.1.1", "10.77.2.1"
LIST, OPEN_IN_BROWSER, NETWORK_SETTINGS = 1000, 1008, 1009
HEADING = "IP address\tMAC address\tSerial Number\tVersion\tDescription"
# (link, profile, the row's line on the clipboard), in the order listed.
DEVICES = [
    (APP1, "ip=10.77.1.2 mac=00-1A-2B-3C-4D-01 serial=42 version=0x20016 desc=Boiler%20room delay=300",
     "10.77.1.2\t00-1A-2B-3C-4D-01\t0000002A\t2.16\tBoiler room"),
    # A description's tab is the device's text: escaped, as in the command line's CSV.
    (APP2, "ip=10.77.2.2 mac=00-1A-2B-3C-4D-02 serial=7 version=0x20015 desc=Pump%09north delay=450",
     "10.77.2.2\t00-1A-2B-3C-4D-02\t00000007\t2.15\tPump\\x09north"),
    (APP1, "ip=10.77.1.3 mac=00-1A-2B-3C-4D-03 serial=3 format=0 version=0x20016 desc=Fan delay=600",
     "10.77.1.3\t00-1A-2B-3C-4D-03\t00000003\t131094\tFan"),
    # A formula with terminal codes: no formula on the clipboard, and no code.
    (APP1, "ip=10.77.1.4 mac=00-1A-2B-3C-4D-04 serial=4 version=0x20016 desc=%40SUM(1%2B1)%1B]0;x%07 delay=750",
     "10.77.1.4\t00-1A-2B-3C-4D-04\t00000004\t2.16\t'@SUM(1+1)\\x1b]0;x\\x07"),
]


@pytest.fixture(scope="module")
def sondar(tmp_path_factory):
    work = tmp_path_factory.mktemp("list-keys")
    with lab.Lab() as net:
        app = net.namespace("app")
        sims = {}
        for link in (APP1, APP2):
            profiles = [p for l, p, _ in DEVICES if l == link]
            dev = net.namespace("dev")
            _, dev_if = net.link(app, link + "/24", dev, main_window.address_of(profiles[0]) + "/24")
            for profile in profiles[1:]:
                dev.add_address(main_window.address_of(profile) + "/24", dev_if)
            sims[link] = lab.Devsim(net, dev, work, profiles)
        desktop = main_window.Desktop(net, app, work)
        try:
            desktop.window = desktop.start()
            desktop.sims = sims
            wait_for_all_rows(desktop)
            yield desktop
        finally:
            desktop.close()


def wait_for_all_rows(desktop):
    lab.wait_for(lambda: len(desktop.rows(desktop.window)) == len(DEVICES), 20, "every device listed")


def copied(desktop):
    """Ctrl+C in the window, then the clipboard's text once it has changed."""
    before = desktop.probe.ok("clipboard")["text"]
    desktop.probe.ok("sendkeys", desktop.window, "CTRL+C")
    return lab.wait_for(lambda: (text := desktop.probe.ok("clipboard")["text"]) != before and text, 5,
                        "new text on the clipboard")


def clipboard_text(lines):
    return "".join(line + "\r\n" for line in [HEADING, *lines])


def test_ctrl_c_copies_the_selected_rows_in_the_order_shown_or_every_row(sondar):
    w = sondar.window
    assert sondar.probe.ok("focus", w)["id"] == LIST
    # Selected last row first: the order is the list's, not the selection's.
    assert sondar.probe.ok("select", w, LIST, 2, 1)["rows"] == [1, 2]
    assert copied(sondar) == clipboard_text([DEVICES[1][2], DEVICES[2][2]])
    # None selected: every row.
    sondar.probe.ok("select", w, LIST)
    assert copied(sondar) == clipboard_text([d[2] for d in DEVICES])
    # The list itself shows each description as the device sent it.
    assert [row[4] for row in sondar.rows(w)][3] == "@SUM(1+1)\x1b]0;x\x07"


def test_ctrl_a_selects_every_row_and_the_buttons_follow_the_first(sondar):
    w = sondar.window
    sondar.probe.ok("select", w, LIST, 1)  # a 2.15 device: "#" disabled
    assert sondar.buttons(w) == (True, False)
    sondar.probe.ok("sendkeys", w, "CTRL+A")
    every_row = list(range(len(DEVICES)))
    lab.wait_for(lambda: sondar.probe.ok("selected", w, LIST)["rows"] == every_row, 5, "every row selected")
    # The first row, a 2.16 device, is the one the commands act on.
    assert sondar.buttons(w) == (True, True)
    # Plain A is no shortcut.
    sondar.probe.ok("select", w, LIST, 1)
    sondar.probe.ok("sendkeys", w, "A")
    time.sleep(0.5)
    assert sondar.probe.ok("selected", w, LIST)["rows"] != every_row


def test_f5_searches_again_on_every_port_as_the_search_button_does(sondar):
    w = sondar.window
    before = {link: main_window.request_count(sim, link) for link, sim in sondar.sims.items()}
    assert sondar.probe.ok("select", w, LIST, 0)["rows"] == [0]
    sondar.probe.ok("sendkeys", w, "F5")
    # Emptied at once, before the first answer (300 ms after the request).
    lab.wait_for(lambda: sondar.rows(w) == [], 2, "the list emptied")
    wait_for_all_rows(sondar)
    after = {link: main_window.request_count(sim, link) for link, sim in sondar.sims.items()}
    assert after == {link: n + 1 for link, n in before.items()}
    assert [row[0] for row in sondar.rows(w)] == [main_window.address_of(p) for _, p, _ in DEVICES]
