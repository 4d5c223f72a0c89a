"""End-to-end tests of the warning Sondar.exe shows before the network
settings of a device it may not reach as listed: one whose address another
listed row has, or one outside the subnet of the local address that heard
it. The program's namespace and the devices share one bridged segment; each
device has a namespace of its own whose Ethernet MAC address is the one it
reports, so that two devices answer from one address and one from a foreign
subnet (by broadcast). Discovery answers carry fixed delays, which fix the
order of the rows.

One run of the program serves every case, under wine on a virtual desktop,
driven and read from outside with uiprobe.
"""

import os
import time

import pytest

import lab
from rpc_texts import READ

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")

APP = "10.77.1.1"
DIRECT, SHARED, FOREIGN = "10.77.1.20", "10.77.1.100", "10.77.9.100"
MAC_D, MAC_A, MAC_B, MAC_F = "00-1A-2B-3C-4D-0D", "00-1A-2B-3C-4D-0A", "00-1A-2B-3C-4D-0B", "00-1A-2B-3C-4D-0F"
LIST, NETWORK_SETTINGS = 1000, 1009
IDCANCEL, IDYES, IDNO = 2, 6, 7
SETTINGS_TITLE = "Local Area Connection Properties"

# In the order they answer: (address, MAC address, devsim options, gateway).
DEVICES = [
    (DIRECT, MAC_D, "", None),
    (SHARED, MAC_A, "delay=200", None),
    (SHARED, MAC_B, "delay=400", None),
    (FOREIGN, MAC_F, "broadcast=1 delay=600", "10.77.9.1"),
]

SHARED_TAIL = " Its settings may be read from and written to another device.\n\nGo on?"
FOREIGN_TEXT = (f"The device {FOREIGN} ({MAC_F}) is outside the subnet 10.77.1.0/24 of the local address {APP} "
                "that heard it; it may not be reachable, or another device with this address may be reached "
                "instead. Give this computer an address in the device's subnet, then search again.\n\nGo on?")

# Time for a request that should not come: a reachable device's exchange
# takes milliseconds.
SETTLE = 1.0


def settings(ip):
    return f"ipmode=0 address={ip} netmask=255.255.255.0 gateway={ip.rsplit('.', 1)[0]}.1"


class Sondar:
    """The running program, its devices and the probe that drives it."""

    def __init__(self, app, session, probe, window, sims):
        self.app, self.session, self.probe, self.window, self.sims = app, session, probe, window, sims

    def rows(self):
        return self.probe.ok("rows", self.window, LIST)["rows"]

    def row_of(self, mac):
        return next(i for i, row in enumerate(self.rows()) if row[1] == mac)

    def requests(self, *macs):
        """The JSON-RPC requests these devices received, as texts."""
        return [bytes.fromhex(r["hex"]).decode() for mac in macs for r in self.sims[mac].records("tcp")]

    def main_window(self):
        return next(w for w in self.probe.ok("windows")["windows"] if w["hwnd"] == self.window)

    def dialogs(self):
        """The program's visible dialog boxes other than the main window."""
        return self.probe.dialogs(self.window)

    def wait_other_dialog(self):
        return lab.wait_for(lambda: (found := self.dialogs()) and found[0], 10, "a dialog over the main window")

    def message_box(self):
        """The message box over the main window: its handle, text and buttons."""
        box = self.wait_other_dialog()
        children = self.probe.ok("children", box["hwnd"])["children"]
        texts = [c["text"] for c in children if c["class"].lower() == "static" and c["text"]]
        buttons = [(c["id"], c["text"].replace("&", "")) for c in children if c["class"] == "Button"]
        return box, texts, buttons

    def answer_no(self, box):
        # Enter answers with the default button.
        self.probe.ok("key", box["hwnd"], "RETURN")
        self.probe.ok("waitgone", 5000, box["hwnd"])


@pytest.fixture(scope="module")
def sondar(tmp_path_factory):
    work = tmp_path_factory.mktemp("reach-warning")
    with lab.Lab() as net:
        lan = net.segment()
        app = net.namespace("app")
        lan.attach(app, APP + "/24")
        sims = {}
        for ip, mac, extra, gateway in DEVICES:
            _, sims[mac] = net.device(lan, work, ip + "/24", mac, f"{settings(ip)} {extra}".strip(), gateway)
        with lab.sondar_window(net, app, work) as (session, probe, window):
            program = Sondar(app, session, probe, window, sims)
            lab.wait_for(lambda: len(program.rows()) == len(DEVICES), 10, "every device listed")
            yield program


@pytest.fixture(autouse=True)
def no_dialog_left_open(sondar):
    """A case that failed with a box or dialog open must not leave it to the next."""
    yield
    sondar.probe.close_dialogs(sondar.window)


def test_every_device_is_listed_once_per_mac_address(sondar):
    assert [row[:2] for row in sondar.rows()] == [[ip, mac] for ip, mac, _, _ in DEVICES]


def test_a_shared_address_is_warned_about_and_no_sends_nothing(sondar):
    opens = sondar.app.snmp_tcp()["ActiveOpens"]
    assert sondar.probe.ok("dblclick", sondar.window, LIST, sondar.row_of(MAC_A))["posted"]
    box, texts, buttons = sondar.message_box()
    assert texts == [f"The device {SHARED} ({MAC_A}) shares its address with {MAC_B}." + SHARED_TAIL]
    assert buttons == [(IDYES, "Yes"), (IDNO, "No")]
    # Modal over the main window, "No" the default and focused.
    assert box["owner"] == sondar.window
    assert not sondar.main_window()["enabled"]
    assert sondar.probe.ok("focus", box["hwnd"])["id"] == IDNO
    time.sleep(0.3)
    screenshot = sondar.session.screenshot(lab.BUILD / "reach-warning.png")
    print(f"screenshot: {screenshot}")

    sondar.answer_no(box)
    time.sleep(SETTLE)
    assert sondar.dialogs() == []
    assert sondar.app.snmp_tcp()["ActiveOpens"] == opens
    assert sondar.requests(MAC_A, MAC_B) == []
    assert sondar.main_window()["enabled"]


def test_yes_on_a_shared_address_goes_on_to_the_settings(sondar):
    # "#" on the second device at the address names the first.
    selection = sondar.probe.ok("select", sondar.window, LIST, sondar.row_of(MAC_B))
    assert selection["rows"] == [sondar.row_of(MAC_B)]
    assert sondar.probe.ok("click", sondar.window, NETWORK_SETTINGS)["posted"]
    box, texts, _ = sondar.message_box()
    assert texts == [f"The device {SHARED} ({MAC_B}) shares its address with {MAC_A}." + SHARED_TAIL]
    assert sondar.requests(MAC_A, MAC_B) == []

    assert sondar.probe.ok("click", box["hwnd"], IDYES)["posted"]
    sondar.probe.ok("waitgone", 5000, box["hwnd"])
    dialog = sondar.probe.ok("wait", 10000, "#32770", SETTINGS_TITLE)["hwnd"]
    # Whichever of the two the host's address resolution reached was read.
    assert sondar.requests(MAC_A, MAC_B) == [READ]
    assert sondar.probe.ok("click", dialog, IDCANCEL)["posted"]
    sondar.probe.ok("waitgone", 10000, dialog)
    time.sleep(SETTLE)
    assert sondar.requests(MAC_A, MAC_B) == [READ]


def test_a_foreign_device_names_the_subnet_and_what_to_do(sondar):
    opens = sondar.app.snmp_tcp()["ActiveOpens"]
    assert sondar.probe.ok("dblclick", sondar.window, LIST, sondar.row_of(MAC_F))["posted"]
    box, texts, buttons = sondar.message_box()
    assert texts == [FOREIGN_TEXT]
    assert buttons == [(IDYES, "Yes"), (IDNO, "No")]
    assert sondar.probe.ok("click", box["hwnd"], IDNO)["posted"]
    sondar.probe.ok("waitgone", 5000, box["hwnd"])
    time.sleep(SETTLE)
    assert sondar.dialogs() == []
    assert sondar.app.snmp_tcp()["ActiveOpens"] == opens
    assert sondar.requests(MAC_F) == []


def test_a_direct_device_opens_its_settings_without_a_warning(sondar):
    assert sondar.probe.ok("dblclick", sondar.window, LIST, sondar.row_of(MAC_D))["posted"]
    dialog = sondar.wait_other_dialog()
    assert dialog["title"] == SETTINGS_TITLE
    assert [d["hwnd"] for d in sondar.dialogs()] == [dialog["hwnd"]]
    assert sondar.requests(MAC_D) == [READ]
    assert sondar.probe.ok("click", dialog["hwnd"], IDCANCEL)["posted"]
    sondar.probe.ok("waitgone", 10000, dialog["hwnd"])
    time.sleep(SETTLE)
    assert sondar.requests(MAC_D) == [READ]
