"""End-to-end tests of the network settings command of Sondar.exe: a
double-click on a row (or "#") reads the device's settings over JSON-RPC,
shows them in "Local Area Connection Properties", writes them back on OK and
asks the device to reboot.

One run of the program serves every case: it runs under wine on a virtual
desktop in an application namespace, simulated devices answer from two
namespaces linked to it, and the dialog is read and driven from outside with
uiprobe. Each device plays one case, so its record holds that case's requests
only. Discovery answers carry fixed delays, which fix the order of the rows.
The case that moves a device to a new address comes last.
"""

import os
import time
from dataclasses import dataclass

import pytest

import lab
from rpc_texts import READ, REBOOT, write

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")

APP1, APP2 = "10.77.1.1", "10.77.2.1"
LIST, SEARCH, NETWORK_SETTINGS = 1000, 1005, 1009
IDOK, IDCANCEL = 1, 2
IP_ADDRESS, IP_NETMASK, IP_GATEWAY, AUTOMATIC, FIXED = 1011, 1012, 1013, 1014, 1015
ADDRESS_CONTROLS = (IP_ADDRESS, IP_NETMASK, IP_GATEWAY)
DIALOG_TITLE = "Local Area Connection Properties"


@dataclass(frozen=True)
class Device:
    ip: str
    mac: str
    version: int
    mode: int  # what config.get reports: 0 fixed address, 1 automatic
    address: str
    netmask: str
    gateway: str
    delay: int  # ms before it answers a discovery request
    extra: str = ""

    def profile(self):
        return (f"ip={self.ip} mac={self.mac} version={self.version:#x} ipmode={self.mode} address={self.address} "
                f"netmask={self.netmask} gateway={self.gateway} delay={self.delay} {self.extra}").strip()

    @property
    def addresses(self):
        return [self.address, self.netmask, self.gateway]


# Link 1, one devsim: rows 0 to 4, 6 and the late device as row 7.
MOVING = Device("10.77.1.2", "00-1A-2B-3C-4D-01", 0x20016, 1, "10.77.1.2", "255.255.255.0", "10.77.1.1", 100)
AUTOMATIC_DEVICE = Device("10.77.1.3", "00-1A-2B-3C-4D-02", 0x20016, 1, "10.77.1.3", "255.255.0.0", "10.77.1.254",
                          250)
FIXED_DEVICE = Device("10.77.1.4", "00-1A-2B-3C-4D-03", 0x20016, 0, "10.77.1.4", "255.255.255.128", "10.77.1.126",
                      400)
REFUSING = Device("10.77.1.5", "00-1A-2B-3C-4D-04", 0x20016, 0, "10.77.1.5", "255.255.255.0", "10.77.1.1", 550,
                  "set-error=1")
OLD_FIRMWARE = Device("10.77.1.7", "00-1A-2B-3C-4D-05", 0x20015, 0, "10.77.1.7", "255.255.255.0", "10.77.1.1", 700)
TYPED_INTO = Device("10.77.1.9", "00-1A-2B-3C-4D-08", 0x20016, 0, "10.77.1.9", "255.255.255.0", "10.77.1.1", 1000)
LATE = Device("10.77.1.8", "00-1A-2B-3C-4D-07", 0x20016, 0, "10.77.1.8", "255.255.255.0", "10.77.1.1", 4000)
LINK1 = [MOVING, AUTOMATIC_DEVICE, FIXED_DEVICE, REFUSING, OLD_FIRMWARE, TYPED_INTO, LATE]
# Link 2, a devsim without TCP servers: the address is there, port 2353 refuses.
UNREACHABLE = Device("10.77.2.2", "00-1A-2B-3C-4D-06", 0x20016, 1, "10.77.2.2", "255.255.255.0", "10.77.2.1", 850)
ROWS = [MOVING, AUTOMATIC_DEVICE, FIXED_DEVICE, REFUSING, OLD_FIRMWARE, UNREACHABLE, TYPED_INTO, LATE]

# The new settings given to the moving device: a fixed address in its /24.
NEW_SETTINGS = ["10.77.1.60", "255.255.255.0", "10.77.1.254"]

# Time for a request that should not come: a reachable device's exchange
# takes milliseconds.
SETTLE = 1.0


class Sondar:
    """The running program, its devices and the probe that drives it."""

    def __init__(self, app, session, probe, window, sim1, sim2):
        self.app, self.session, self.probe, self.window = app, session, probe, window
        self.sim = {d.ip: sim1 for d in LINK1}
        self.sim[UNREACHABLE.ip] = sim2

    def rows(self):
        return self.probe.ok("rows", self.window, LIST)["rows"]

    def row_of(self, device, timeout=10):
        """The index of the device's row, once it is listed."""
        return lab.wait_for(lambda: next((i + 1 for i, row in enumerate(self.rows()) if row[1] == device.mac), 0),
                            timeout, f"a row for {device.mac}") - 1

    def requests(self, device):
        """The JSON-RPC requests the device received, as texts."""
        return [bytes.fromhex(r["hex"]).decode() for r in self.sim[device.ip].records("tcp")
                if r["device"] == device.ip]

    def wait_requests(self, device, count):
        return lab.wait_for(lambda: (r := self.requests(device)) and len(r) >= count and r, 10,
                            f"{count} requests at {device.ip}")

    def dialogs(self):
        """The program's dialog boxes other than the main window."""
        return self.probe.dialogs(self.window)

    def wait_dialog(self):
        return self.probe.ok("wait", 10000, "#32770", DIALOG_TITLE)["hwnd"]

    def open_by_double_click(self, device):
        self.probe.ok("dblclick", self.window, LIST, self.row_of(device))
        return self.wait_dialog()

    def dialog_state(self, dialog):
        return {
            "automatic": self.probe.ok("checked", dialog, AUTOMATIC)["checked"],
            "fixed": self.probe.ok("checked", dialog, FIXED)["checked"],
            "enabled": [self.probe.ok("enabled", dialog, c)["enabled"] for c in ADDRESS_CONTROLS],
            "addresses": [self.probe.ok("ipaddress", dialog, c)["text"] for c in ADDRESS_CONTROLS],
        }

    def poll_dialog_state(self, dialog, want, timeout=5):
        """Posted input acts after uiprobe answers: read until it has."""
        end = time.monotonic() + timeout
        while (state := self.dialog_state(dialog)) != want and time.monotonic() < end:
            time.sleep(0.05)
        return state

    def tcp_opens(self):
        return self.app.snmp_tcp()["ActiveOpens"]


def shown(automatic, addresses):
    """The dialog's state for the radio chosen and the addresses shown."""
    return {"automatic": int(automatic), "fixed": int(not automatic), "enabled": [not automatic] * 3,
            "addresses": addresses}


@pytest.fixture(scope="module")
def sondar(tmp_path_factory):
    work = tmp_path_factory.mktemp("network-settings")
    with lab.Lab() as net:
        app = net.namespace("app")
        dev1, dev2 = net.namespace("d1"), net.namespace("d2")
        _, dev1_if = net.link(app, APP1 + "/24", dev1, LINK1[0].ip + "/24")
        for device in LINK1[1:]:
            dev1.add_address(device.ip + "/24", dev1_if)
        net.link(app, APP2 + "/24", dev2, UNREACHABLE.ip + "/24")
        sim1 = lab.Devsim(net, dev1, work, [d.profile() for d in LINK1])
        sim2 = lab.Devsim(net, dev2, work, [UNREACHABLE.profile()], extra_args=["--no-tcp"])
        with lab.sondar_window(net, app, work) as (session, probe, window):
            program = Sondar(app, session, probe, window, sim1, sim2)
            program.row_of(LATE)
            yield program


@pytest.fixture(autouse=True)
def no_dialog_left_open(sondar):
    """A case that failed with its dialog open must not leave it to the next."""
    yield
    sondar.probe.close_dialogs(sondar.window)


def test_rows_are_listed_in_the_order_of_the_answers(sondar):
    assert [row[:2] for row in sondar.rows()] == [[d.ip, d.mac] for d in ROWS]


def test_an_old_device_is_left_alone_and_the_button_acts_on_the_first_selected_row(sondar):
    # A double-click on a device older than 2.16 does nothing at all.
    opens = sondar.tcp_opens()
    assert sondar.probe.ok("dblclick", sondar.window, LIST, sondar.row_of(OLD_FIRMWARE))["posted"]
    time.sleep(SETTLE)
    assert sondar.dialogs() == []
    assert sondar.tcp_opens() == opens
    assert sondar.requests(OLD_FIRMWARE) == []

    # The 5th row (the old device) selected first and focused, then the 2nd:
    # "#" is enabled by the last change and acts on the lowest selected row.
    automatic_row, old_row = sondar.row_of(AUTOMATIC_DEVICE), sondar.row_of(OLD_FIRMWARE)
    assert (automatic_row, old_row) == (1, 4)
    selection = sondar.probe.ok("select", sondar.window, LIST, old_row, automatic_row)
    assert (selection["rows"], selection["focused"]) == ([1, 4], 4)
    assert sondar.probe.ok("enabled", sondar.window, NETWORK_SETTINGS)["enabled"]
    rows_before = sondar.rows()
    assert sondar.probe.ok("click", sondar.window, NETWORK_SETTINGS)["posted"]
    dialog = sondar.wait_dialog()
    assert sondar.requests(AUTOMATIC_DEVICE) == [READ]
    # ipmode=1: automatic, the address controls disabled but showing the values.
    assert sondar.dialog_state(dialog) == shown(True, AUTOMATIC_DEVICE.addresses)

    # OK without a change still writes everything (mode 1) and reboots.
    assert sondar.probe.ok("click", dialog, IDOK)["posted"]
    sondar.probe.ok("waitgone", 10000, dialog)
    expected = [READ, write(1, *AUTOMATIC_DEVICE.addresses), REBOOT]
    assert sondar.wait_requests(AUTOMATIC_DEVICE, 3) == expected
    time.sleep(SETTLE)
    assert sondar.requests(AUTOMATIC_DEVICE) == expected
    assert sondar.requests(OLD_FIRMWARE) == []
    assert sondar.dialogs() == []
    assert sondar.rows() == rows_before


def test_a_refused_write_is_not_followed_by_a_reboot(sondar):
    dialog = sondar.open_by_double_click(REFUSING)
    assert sondar.dialog_state(dialog) == shown(False, REFUSING.addresses)
    # Enter, with the focus where the dialog put it: under wine the checked
    # radio button, not an address field.
    assert sondar.probe.ok("focus", dialog)["id"] == FIXED
    sondar.probe.ok("key", dialog, "RETURN")
    sondar.probe.ok("waitgone", 10000, dialog)
    assert sondar.wait_requests(REFUSING, 2) == [READ, write(0, *REFUSING.addresses)]
    time.sleep(SETTLE)
    assert sondar.requests(REFUSING) == [READ, write(0, *REFUSING.addresses)]
    assert sondar.dialogs() == []


def test_digits_typed_into_an_address_field_and_enter_there_write_what_was_typed(sondar):
    dialog = sondar.open_by_double_click(TYPED_INTO)
    assert sondar.dialog_state(dialog) == shown(False, TYPED_INTO.addresses)
    # Tab from the radio button into the address's first field, which
    # selects its text; typing replaces it. Three digits move the caret on
    # to the second field: Enter is pressed in an address field all the same.
    sondar.probe.ok("key", dialog, "TAB")
    address_fields = {c["hwnd"] for c in sondar.probe.ok("children", dialog)["children"]
                      if c["class"] == "Edit" and c["parent"] == sondar.probe.ok("control", dialog, IP_ADDRESS)["hwnd"]}
    lab.wait_for(lambda: sondar.probe.ok("focus", dialog)["hwnd"] in address_fields, 5, "the first address field")
    sondar.probe.ok("typetext", dialog, IP_ADDRESS, "127")
    lab.wait_for(lambda: sondar.probe.ok("ipaddress", dialog, IP_ADDRESS)["text"] == "127.77.1.9", 5, "the typed digits")
    assert sondar.probe.ok("focus", dialog)["hwnd"] in address_fields
    sondar.probe.ok("key", dialog, "RETURN")
    sondar.probe.ok("waitgone", 10000, dialog)
    # A loopback address: the simulated device keeps its own after the reboot.
    typed = ["127.77.1.9", TYPED_INTO.netmask, TYPED_INTO.gateway]
    assert sondar.wait_requests(TYPED_INTO, 3) == [READ, write(0, *typed), REBOOT]
    assert sondar.dialogs() == []


def test_an_unreachable_device_shows_zeros_and_is_still_written_and_rebooted(sondar):
    opens = sondar.tcp_opens()
    dialog = sondar.open_by_double_click(UNREACHABLE)
    assert sondar.tcp_opens() == opens + 1
    # Nothing read: mode 0 (the fixed address) and three empty addresses.
    assert sondar.dialog_state(dialog) == shown(False, ["0.0.0.0"] * 3)
    assert sondar.probe.ok("click", dialog, IDOK)["posted"]
    sondar.probe.ok("waitgone", 10000, dialog)
    lab.wait_for(lambda: sondar.tcp_opens() >= opens + 3, 15, "the write and the reboot")
    time.sleep(SETTLE)
    assert sondar.tcp_opens() == opens + 3
    assert sondar.requests(UNREACHABLE) == []
    assert sondar.dialogs() == []  # no message box
    assert sondar.probe.ok("enabled", sondar.window, LIST)["enabled"]


def test_cancel_sends_nothing_more_and_answers_arriving_meanwhile_are_listed(sondar):
    assert sondar.probe.ok("click", sondar.window, SEARCH)["posted"]
    dialog = sondar.open_by_double_click(FIXED_DEVICE)
    # The late device answers 4 s after the search: while the dialog is open.
    assert LATE.mac not in [row[1] for row in sondar.rows()]
    assert sondar.dialog_state(dialog) == shown(False, FIXED_DEVICE.addresses)
    late_row = sondar.row_of(LATE)
    assert sondar.rows()[late_row][0] == LATE.ip
    assert [d["hwnd"] for d in sondar.dialogs()] == [dialog]

    assert sondar.probe.ok("click", dialog, IDCANCEL)["posted"]
    sondar.probe.ok("waitgone", 10000, dialog)
    time.sleep(SETTLE)
    assert sondar.requests(FIXED_DEVICE) == [READ]


def test_a_new_fixed_address_is_written_and_the_device_is_found_there(sondar, tmp_path):
    row = sondar.row_of(MOVING)
    assert sondar.rows()[row][0] == MOVING.ip
    dialog = sondar.open_by_double_click(MOVING)
    requests = sondar.requests(MOVING)
    assert len(requests[0]) == 129
    assert [r.encode().hex() for r in requests] == [READ.encode().hex()]

    # Modal over the main window.
    windows = {w["hwnd"]: w for w in sondar.probe.ok("windows")["windows"]}
    assert windows[dialog]["owner"] == sondar.window
    assert not windows[sondar.window]["enabled"]

    assert sondar.dialog_state(dialog) == shown(True, MOVING.addresses)
    assert sondar.probe.ok("click", dialog, FIXED)["posted"]
    assert sondar.poll_dialog_state(dialog, shown(False, MOVING.addresses)) == shown(False, MOVING.addresses)
    for control, address in zip(ADDRESS_CONTROLS, NEW_SETTINGS):
        assert sondar.probe.ok("setipaddress", dialog, control, address)["text"] == address
    time.sleep(0.3)
    screenshot = sondar.session.screenshot(tmp_path / "network-settings.png")
    print(f"screenshot: {screenshot}")

    assert sondar.probe.ok("click", dialog, IDOK)["posted"]
    sondar.probe.ok("waitgone", 10000, dialog)
    expected = [READ, write(0, *NEW_SETTINGS), REBOOT]
    assert sondar.wait_requests(MOVING, 3) == expected
    assert [r["hex"] for r in sondar.sim[MOVING.ip].records("tcp") if r["device"] == MOVING.ip] == \
        [r.encode().hex() for r in expected]
    # The row keeps the address it was found at.
    assert sondar.rows()[row][:2] == [MOVING.ip, MOVING.mac]

    lab.wait_for(lambda: [r for r in sondar.sim[MOVING.ip].records("restart") if r["device"] == MOVING.ip], 10,
                 "the device's restart")
    assert sondar.probe.ok("click", sondar.window, SEARCH)["posted"]
    lab.wait_for(lambda: (rows := sondar.rows()) and rows[0][1] == MOVING.mac, 10, "the moved device listed")
    rows = sondar.rows()
    assert rows[0][:2] == [NEW_SETTINGS[0], MOVING.mac]
    assert MOVING.ip not in [r[0] for r in rows]
