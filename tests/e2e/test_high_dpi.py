"""End-to-end tests of Sondar.exe at high DPI: under wine with the system DPI
(LogPixels) at 96, 120, 144 and 192, the list's column widths are read from
outside with uiprobe, and the button icons are measured where they are drawn,
in a screenshot: another process cannot read the program's icons under wine
(GetIconInfo on them fails with 1402), and a screenshot shows what the user
sees. The drawn picture of each icon is exactly as large as the opaque part
of the icon's own image of the wanted size. The window's own icons, which
nothing draws at their size, are read inside the program's process by the
Windows test main_window_test, run at the same DPI.
"""

import os
import struct
import time

import pytest

import lab

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")

LIST = 1000
MAIN_WINDOW_TEST = lab.WIN64 / "tests" / "win" / "main_window_test.exe"
BUTTON_ICONS = {1005: "Binoculars.ico", 1008: "Globe.ico", 1009: "Wrench.ico"}
DEVICE = "ip=10.77.1.2 mac=00-1A-2B-3C-4D-5E serial=42 format=1 version=0x20016 desc=Boiler%20room%20controller"

# DPI -> column widths, the button icons' size, and the window's large and
# small icon sizes (the system's at that DPI).
CASES = {
    96: ([100, 110, 80, 50, 200], 16, 32, 16),
    120: ([125, 138, 100, 63, 250], 20, 40, 20),
    144: ([150, 165, 120, 75, 300], 24, 48, 24),
    192: ([200, 220, 160, 100, 400], 32, 64, 32),
}


def opaque_size(ico_name, size, least_alpha):
    """Width and height of the part of the icon's size x size image whose
    alpha is at least least_alpha (a 32-bit image: BGRA rows bottom up)."""
    data = (lab.ROOT / "res" / "icons" / ico_name).read_bytes()
    for i in range(struct.unpack_from("<H", data, 4)[0]):
        width, _, _, _, _, _, _, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        if (width or 256) != size:
            continue
        pixels = data[offset + 40:offset + 40 + size * size * 4]
        opaque = [(p // 4 % size, p // 4 // size) for p in range(0, len(pixels), 4) if pixels[p + 3] >= least_alpha]
        xs, ys = [x for x, _ in opaque], [y for _, y in opaque]
        return max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
    return None


def drawn_size(shot, rect):
    """Width and height of what is drawn inside a button, its frame left out:
    everything that differs from the button's face, whose colour is taken
    just inside the frame at half the button's height."""
    left, top, right, bottom = rect
    inset = 2
    face = lab.run("convert", shot, "-format", f"%[pixel:p{{{left + inset},{(top + bottom) // 2}}}]", "info:").stdout
    crop = f"{right - left - 2 * inset}x{bottom - top - 2 * inset}+{left + inset}+{top + inset}"
    box = lab.run("convert", shot, "-crop", crop, "+repage", "-bordercolor", face, "-border", "1", "-fuzz", "3%",
                  "-format", "%@", "info:").stdout
    width, height = box.split("+")[0].split("x")
    return int(width), int(height)


@pytest.mark.parametrize("dpi", sorted(CASES))
def test_column_widths_and_button_icons_follow_the_system_dpi(dpi, tmp_path):
    widths, icon_size, big_icon, small_icon = CASES[dpi]
    with lab.Lab() as net:
        app, dev = net.namespace("app"), net.namespace("dev")
        net.link(app, "10.77.1.1/24", dev, "10.77.1.2/24")
        lab.Devsim(net, dev, tmp_path, [DEVICE])
        # The whole X screen: the window is 1214 pixels wide at 192 DPI.
        session = lab.WineSession(net, app, tmp_path, size="1280x800")
        probe = None
        try:
            session.run("reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD",
                        "/d", str(dpi), "/f")
            session.start_on_desktop(lab.SONDAR_EXE)
            probe = session.probe()
            window = probe.ok("wait", 30000, "#32770", "Sondar")["hwnd"]
            lab.wait_for(lambda: probe.ok("rows", window, LIST)["rows"], 20, "the device listed")

            columns = probe.ok("columns", window, LIST)["columns"]
            assert [c["width"] for c in columns] == widths

            probe.ok("select", window, LIST, 0)
            time.sleep(0.5)  # the repaint
            shot = session.screenshot(tmp_path / f"main-window-{dpi}.png")
            print(f"screenshot: {shot}")
            for button, ico in BUTTON_ICONS.items():
                drawn = drawn_size(shot, probe.ok("control", window, button)["rect"])
                print(f"{dpi} DPI, {ico}: drawn {drawn[0]}x{drawn[1]}")
                if opaque_size(ico, icon_size, 1):
                    # The icon's own image: its faintest pixels may vanish into the face.
                    least, most = opaque_size(ico, icon_size, 64), opaque_size(ico, icon_size, 1)
                    assert least[0] <= drawn[0] <= most[0] and least[1] <= drawn[1] <= most[1], (ico, drawn)
                else:
                    # No image of this size: the system scales one, larger than 16.
                    smaller = opaque_size(ico, 16, 1)
                    assert smaller[0] < drawn[0] <= icon_size and smaller[1] < drawn[1] <= icon_size, (ico, drawn)

            if dpi >= 144:
                # The settings dialog at this DPI, to be looked at.
                probe.ok("dblclick", window, LIST, 0)
                dialog = probe.ok("wait", 10000, "#32770", "Local Area Connection Properties")["hwnd"]
                time.sleep(0.5)
                print(f"screenshot: {session.screenshot(tmp_path / f'network-settings-{dpi}.png')}")
                probe.ok("key", dialog, "ESCAPE")
                probe.ok("waitgone", 10000, dialog)
            probe.ok("close", window)
            probe.ok("waitgone", 10000, window)

            result = session.run(MAIN_WINDOW_TEST)
            assert result.returncode == 0, result.stdout
            measured = next(line for line in result.stdout.splitlines() if line.startswith("dpi "))
            print(measured)
            assert measured == (f"dpi {dpi}: big icon {big_icon}x{big_icon}, small icon {small_icon}x{small_icon}, "
                                f"button icons {icon_size} {icon_size} {icon_size}, "
                                f"columns {' '.join(map(str, widths))}")
        finally:
            if probe:
                probe.close()
            session.close()
