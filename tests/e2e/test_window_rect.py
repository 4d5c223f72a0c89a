"""End-to-end tests of where the main window of Sondar.exe opens: a stored
rectangle is used only where the user can grab the window's caption on a
screen, and a window closed while minimized stores its normal rectangle.
The program runs under wine on a 1024x700 virtual desktop (one screen)."""

import os
import struct

import pytest

import lab
import test_main_window as main_window

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")

WM_SYSCOMMAND, SC_MINIMIZE = 0x0112, 0xF020


def store(desktop, rect):
    desktop.reg("add", main_window.STATE_KEY, "/v", "WState", "/t", "REG_BINARY", "/d", struct.pack("<4i", *rect).hex(),
                "/f")


def test_a_stored_rectangle_is_used_only_where_its_caption_can_be_reached(tmp_path):
    with lab.Lab() as net:
        desktop = main_window.Desktop(net, net.namespace("app"), tmp_path)
        try:
            window = desktop.start()
            initial = desktop.probe.ok("rect", window)["rect"]
            desktop.probe.ok("key", window, "ESCAPE")
            desktop.wait_for_exit(window)
            width, height = initial[2] - initial[0], initial[3] - initial[1]

            def at(left, top):
                return [left, top, left + width, top + height]

            # (what, stored rectangle, the rectangle the next start opens with)
            cases = [
                ("on the screen", at(150, 120), at(150, 120)),
                ("partly below and right of the screen", at(700, 500), at(700, 500)),
                ("mostly left of the screen", at(-width + 100, 200), at(-width + 100, 200)),
                ("larger than the screen", [-50, 10, 1500, 900], [-50, 10, 1500, 900]),
                ("of a minimized window on Windows", [-32000, -32000, -31840, -31976], initial),
                ("on a monitor unplugged since", at(1400, 100), initial),
                ("below the screen", at(100, 700), initial),
                ("caption above the screen", at(100, -100), initial),
            ]
            opened = []
            for what, stored, _ in cases:
                store(desktop, stored)
                window = desktop.start()
                opened.append((what, desktop.probe.ok("rect", window)["rect"]))
                desktop.probe.ok("key", window, "ESCAPE")
                desktop.wait_for_exit(window)
            assert opened == [(what, expected) for what, _, expected in cases]
        finally:
            desktop.close()


def test_a_window_closed_while_minimized_stores_and_reopens_with_its_normal_rectangle(tmp_path):
    with lab.Lab() as net:
        desktop = main_window.Desktop(net, net.namespace("app"), tmp_path)
        try:
            window = desktop.start()
            left, top, right, bottom = desktop.probe.ok("rect", window)["rect"]
            normal = [120, 90, 120 + right - left + 40, 90 + bottom - top + 30]
            assert desktop.probe.ok("move", window, *normal)["rect"] == normal
            desktop.probe.ok("postmsg", window, WM_SYSCOMMAND, SC_MINIMIZE, 0)
            minimized = lab.wait_for(lambda: (r := desktop.probe.ok("rect", window)["rect"]) != normal and r, 5,
                                     "the window minimized")
            print(f"minimized at {minimized}")
            assert desktop.probe.ok("close", window)["posted"] is True
            desktop.wait_for_exit(window)
            assert desktop.window_state() == struct.pack("<4i", *normal)

            window = desktop.start()
            assert desktop.probe.ok("rect", window)["rect"] == normal
            desktop.probe.ok("key", window, "ESCAPE")
            desktop.wait_for_exit(window)
        finally:
            desktop.close()
