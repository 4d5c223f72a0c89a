"""End-to-end tests of the web page of `sondar-cli serve` in a real browser.
serve runs in the application's namespace among simulated devices, each in
a namespace of its own on one bridged segment; headless Chromium, driven by
chromedriver, runs in the application's namespace too (the test's thread
enters it to start and drive them) and opens the address serve printed, as
a technician's phone or laptop on the site's network would. Discovery answers
carry fixed delays, so the order of the devices is fixed."""

import base64
import json
import os
import shutil
import subprocess
import time
from pathlib import Path

import pytest

import lab
import serve_client
from rpc_texts import REBOOT, read_answer, write

try:
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.common.by import By
    from selenium.webdriver.common.action_chains import ActionChains
    from selenium.webdriver.common.keys import Keys
except ImportError:
    webdriver = None

CHROMIUM, CHROMEDRIVER = serve_client.CHROMIUM, serve_client.CHROMEDRIVER
pytestmark = [
    pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root"),
    pytest.mark.skipif(webdriver is None or not (Path(CHROMIUM).exists() and Path(CHROMEDRIVER).exists()),
                       reason="needs chromium, chromium-driver and python3-selenium (tools/setup.sh)"),
]

APP, PORT = "10.77.1.1", 8023
BOILER, PUMP, VALVE, LATE = "00-1A-2B-3C-4D-10", "00-1A-2B-3C-4D-11", "00-1A-2B-3C-4D-12", "00-1A-2B-3C-4D-13"
SHARED_A, SHARED_B, FOREIGN = "00-1A-2B-3C-4D-1A", "00-1A-2B-3C-4D-1B", "00-1A-2B-3C-4D-1F"


def settings(ip):
    return f"ipmode=0 address={ip} netmask=255.255.255.0 gateway={ip.rsplit('.', 1)[0]}.1"


# In the order they answer: three devices alone at their addresses (one
# whose description holds markup, one that refuses settings), two at one
# address and a factory-new one in a foreign subnet, answering by broadcast.
DEVICES = [
    ("10.77.1.10", BOILER, "desc=Boiler", None),
    ("10.77.1.11", PUMP, "desc=Pump%20%3Cb%3E1%3C%2Fb%3E%20%26%20co delay=100", None),
    ("10.77.1.12", VALVE, "desc=Valve set-error=1 delay=200", None),
    ("10.77.1.100", SHARED_A, "desc=Fan%20A delay=300", None),
    ("10.77.1.100", SHARED_B, "desc=Fan%20B delay=400", None),
    ("10.77.9.100", FOREIGN, "desc=Factory%20new broadcast=1 delay=500", "10.77.9.1"),
]
# A device switched on while the page is open.
LATE_IP = "10.77.1.13"

PHONE, DESKTOP = (390, 844), (1280, 800)
TOUCH_PX = 44


@pytest.fixture
def site(tmp_path):
    with lab.Lab() as net:
        net.lan = net.segment()
        net.app = net.namespace("app")
        net.lan.attach(net.app, APP + "/24")
        net.sims = {}
        for ip, mac, extra, gateway in DEVICES:
            _, net.sims[mac] = net.device(net.lan, tmp_path, ip + "/24", mac, f"{settings(ip)} {extra}", gateway)
        # On the segment from the start, its simulator started by the test.
        net.late = net.namespace("dev")
        net.lan.attach(net.late, LATE_IP + "/24", LATE)
        yield net


class Serve:
    """sondar-cli serve in the application's namespace, and its API as the
    test reads it, with the access token."""

    def __init__(self, site):
        self.served = serve_client.start(site.app, "--listen", f"{APP}:{PORT}", "--every", "1", "--wait", "1")
        site.track(self.served.process)
        self.url = self.served.url

    def get(self, path, body=None):
        """The answer to a GET, or with `body` to a POST, which must succeed."""
        reply = self.served.request("GET" if body is None else "POST", path, body)
        assert reply.status == 200, (path, reply.status, reply.body)
        return reply.body

    def json(self, path, body=None):
        return json.loads(self.get(path, body))


@pytest.fixture
def serve(site):
    served = Serve(site)
    yield served
    served.served.close()


class Page:
    """The page in headless Chromium, and what the test reads of it."""

    def __init__(self, driver, shots):
        self.driver, self.shots = driver, shots

    def script(self, source, *args):
        return self.driver.execute_script(source, *args)

    def by_id(self, element_id):
        return self.driver.find_element(By.ID, element_id)

    def click(self, element):
        # Centred first: the sticky bar on top would take a click at the edge.
        self.script("arguments[0].scrollIntoView({block: 'center'})", element)
        element.click()

    def click_id(self, element_id):
        self.click(self.by_id(element_id))

    def type_into(self, element_id, text):
        field = self.by_id(element_id)
        field.clear()
        field.send_keys(text)

    def text(self, element_id):
        return self.by_id(element_id).text

    def device(self, mac):
        return self.driver.find_element(By.CSS_SELECTOR, f'#devices .device[data-mac="{mac}"]')

    def devices(self):
        """The list as shown: one dict per row, in the list's order."""
        return self.script("""
            return [...document.querySelectorAll('#devices .device')].map((row) => {
              const text = (selector) => row.querySelector(selector).textContent;
              return {mac: row.dataset.mac, ip: text('.ip'), description: text('.description'),
                      version: text('.version'), reach: text('.reach'), title: row.querySelector('.reach').title,
                      gone: row.classList.contains('is-gone'), goneMark: row.querySelector('.badge.gone') !== null,
                      elements: row.querySelector('.description').children.length};
            });""")

    def shown(self):
        """The MAC addresses of the rows the list shows, in its order."""
        return self.script("return [...document.querySelectorAll('#devices .device')]"
                           ".filter((row) => !row.hidden).map((row) => row.dataset.mac);")

    def chips(self):
        """The chips over the list: their label, count and whether pressed."""
        return self.script("""
            return [...document.querySelectorAll('#chips .chip')].map((chip) => [
              chip.querySelector('.chip-label').textContent, Number(chip.querySelector('.chip-count').textContent),
              chip.getAttribute('aria-pressed') === 'true']);""")

    def chip(self, label):
        return self.driver.find_element(By.XPATH, f'//*[@id="chips"]/button[span[1]="{label}"]')

    def find(self, text):
        """Types `text` into the search box, as a user does, in place of what it held."""
        field = self.by_id("filter")
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(Keys.BACKSPACE)
        if text:
            field.send_keys(text)

    def press(self, key):
        """A key pressed where the focus is."""
        ActionChains(self.driver).send_keys(key).perform()

    def cells_under_headings(self, mac):
        """Whether the device's row is one line of cells, each under its column's heading."""
        return self.script("""
            const box = (node) => node.getBoundingClientRect();
            const cells = [...arguments[0].cells].map(box);
            const headings = [...document.querySelectorAll('#device-table th')].map(box);
            return headings.length === cells.length && headings.every((heading) => heading.width > 0)
              && cells.every((cell, i) => Math.abs(cell.left - headings[i].left) < 1
                                          && Math.abs(cell.width - headings[i].width) < 1
                                          && Math.abs(cell.top - cells[0].top) < 1);""", self.device(mac))

    def focused(self):
        return self.script("return document.activeElement.dataset.mac || document.activeElement.id")

    def report(self):
        """The report's rows as shown: the cells' texts, and how the outcome is marked."""
        return self.script("""
            return [...document.querySelectorAll('#report-rows tr')].map((row) => ({
              cells: [...row.cells].map((cell) => cell.textContent),
              mark: row.querySelector('.outcome').className}));""")

    def layout(self, width, height):
        self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                    {"width": width, "height": height, "deviceScaleFactor": 1,
                                     "mobile": width < 700})

    def screenshot(self, name):
        """The page at a phone's and a desktop's size, the view and the whole page."""
        for size, (width, height) in (("phone", PHONE), ("desktop", DESKTOP)):
            self.layout(width, height)
            self.script("window.scrollTo(0, 0)")
            self.driver.save_screenshot(str(self.shots / f"{name}-{size}.png"))
            full = self.driver.execute_cdp_cmd("Page.captureScreenshot", {"captureBeyondViewport": True,
                                                                          "clip": self._whole_page(width)})
            (self.shots / f"{name}-{size}-whole.png").write_bytes(base64.b64decode(full["data"]))
        self.layout(*DESKTOP)

    def _whole_page(self, width):
        height = self.script("return document.documentElement.scrollHeight")
        return {"x": 0, "y": 0, "width": width, "height": height, "scale": 1}

    def measure(self, width, height):
        """Where the list and the settings stand, how far the page overflows
        sideways, and the visible controls lower than a fingertip needs."""
        self.layout(width, height)
        return self.script("""
            const corner = (id) => {
              const box = document.getElementById(id).getBoundingClientRect();
              return [Math.round(box.left), Math.round(box.top + window.scrollY)];
            };
            const controls = [...document.querySelectorAll(
                'button, .button, .choice, input:not([type=radio]):not([type=file]), textarea')]
              .filter((control) => control.offsetParent !== null);
            return {devices: corner('devices-section'), details: corner('details'),
                    overflow: document.documentElement.scrollWidth - window.innerWidth,
                    low: controls.filter((control) => control.getBoundingClientRect().height < arguments[0])
                                 .map((control) => control.id || control.textContent.trim())};""", TOUCH_PX)

    def problems(self):
        """What the browser reported as errors, and the page's CSP violations."""
        errors = [entry for entry in self.driver.get_log("browser") if entry["level"] == "SEVERE"]
        return errors, self.script("return window.cspViolations")


def start_chromium(profile):
    options = serve_client.chromium_options(profile)
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)


@pytest.fixture
def page(site, serve, tmp_path):
    yield from open_page(site, serve, tmp_path)


def open_page(site, serve, tmp_path):
    """The page opened at the address serve printed, in Chromium in the
    application's namespace."""
    shots = tmp_path / "screenshots"
    shots.mkdir()
    with serve_client.inside(site.app):
        driver = start_chromium(tmp_path / "chromium")
        try:
            # Violations of the Content-Security-Policy are gathered from the
            # first moment of every document.
            driver.execute_cdp_cmd("Page.addScriptToEvaluateOnNewDocument", {"source": """
                window.cspViolations = [];
                document.addEventListener('securitypolicyviolation',
                  (e) => window.cspViolations.push(e.violatedDirective + ' ' + e.blockedURI));"""})
            driver.get(serve.url)
            yield Page(driver, shots)
        finally:
            driver.quit()
            shutil.rmtree(tmp_path / "chromium", ignore_errors=True)


def wait_for(predicate, timeout=15, what="condition"):
    return lab.wait_for(predicate, timeout, what, interval=0.1)


def requests(sim):
    return [bytes.fromhex(r["hex"]).decode() for r in sim.records("tcp")]


def assert_no_browser_errors(page, serve):
    """No error in the console, no CSP violation, and the page under its policy."""
    assert page.problems() == ([], [])
    policy = page.script("return fetch('/', {cache: 'no-store'})"
                         ".then((answer) => answer.headers.get('Content-Security-Policy'))")
    assert "script-src 'self'" in policy and "style-src 'self'" in policy


def assert_fits_phone_and_desktop(page):
    """One column on a phone, nothing wider than it and every control at
    least 44 px high; the list and the settings side by side on a desktop."""
    phone = page.measure(*PHONE)
    assert phone["overflow"] <= 0 and phone["low"] == []
    assert phone["details"][0] == phone["devices"][0] and phone["details"][1] > phone["devices"][1]
    desktop = page.measure(*DESKTOP)
    assert desktop["overflow"] <= 0 and desktop["low"] == []
    assert desktop["details"][0] > desktop["devices"][0] and desktop["details"][1] == desktop["devices"][1]


def shown_like_api(device):
    """A device of GET /api/devices as the list should show it."""
    return {"mac": device["mac"], "ip": device["ip"], "description": device["description"],
            "version": device["versionText"], "reach": device["reach"],
            "gone": not device["present"], "goneMark": not device["present"]}


def test_the_list_fills_as_devices_answer_marks_their_reach_and_greys_the_gone(site, serve, page, tmp_path):
    wait_for(lambda: len(page.devices()) == len(DEVICES), what="every device listed")
    first = page.devices()
    assert [row["mac"] for row in first] == [mac for _, mac, _, _ in DEVICES]
    # (The first of the two at one address: test_two_devices_at_one_address_stay_shared.)
    assert {row["mac"]: row["reach"] for row in first if row["mac"] != SHARED_A} == {
        BOILER: "direct", PUMP: "direct", VALVE: "direct", SHARED_B: "shared", FOREIGN: "foreign"}
    assert all(row["title"] for row in first)
    # The description's markup is shown as text, never made into elements.
    assert next(row for row in first if row["mac"] == PUMP)["description"] == "Pump <b>1</b> & co"
    assert all(row["elements"] == 0 for row in first)
    assert not any(row["gone"] or row["goneMark"] for row in first)

    # A device switched on now appears without a reload, through the event stream.
    late = lab.Devsim(site, site.late, tmp_path, [f"ip={LATE_IP} mac={LATE} desc=Late {settings(LATE_IP)}"])
    wait_for(lambda: LATE in [row["mac"] for row in page.devices()], what="the late device listed")
    late_row = page.device(LATE)
    page.screenshot("list")

    # Switched off, it misses three requests and is greyed as gone, in its place.
    late.process.terminate()
    wait_for(lambda: "is-gone" in late_row.get_attribute("class"), what="the late device gone")
    wait_for(lambda: [{k: v for k, v in row.items() if k not in ("title", "elements")} for row in page.devices()]
             == [shown_like_api(device) for device in serve.json("/api/devices")], what="the list as the API has it")
    assert "gone" in late_row.text
    page.screenshot("list-gone")
    assert_no_browser_errors(page, serve)


def test_two_devices_at_one_address_stay_shared(site, serve, page):
    wait_for(lambda: len(page.devices()) == len(DEVICES), what="every device listed")
    marks = set()
    end = time.monotonic() + 4
    while time.monotonic() < end:
        marks |= {row["reach"] for row in page.devices() if row["mac"] in (SHARED_A, SHARED_B)}
        time.sleep(0.05)
    assert marks == {"shared"}


def test_a_device_takes_new_settings_from_the_form_and_is_found_at_its_new_address(site, serve, page):
    wait_for(lambda: len(page.devices()) == len(DEVICES), what="every device listed")
    page.click(page.device(BOILER))
    wait_for(lambda: page.by_id("address").get_attribute("value") == "10.77.1.10", what="the settings read")
    assert [page.by_id(name).get_attribute("value") for name in ("netmask", "gateway")] == ["255.255.255.0",
                                                                                              "10.77.1.1"]

    # The server's checks are shown beside the field as it is typed.
    page.type_into("address", "10.77.1.300")
    problem = serve.json("/api/check-settings", {"mode": "static", "address": "10.77.1.300",
                                                  "netmask": "255.255.255.0", "gateway": "10.77.1.1"})
    assert problem["problems"].get("address")
    wait_for(lambda: page.text("address-check") == problem["problems"]["address"], what="the address's check")
    assert page.by_id("address").get_attribute("aria-invalid") == "true"
    page.screenshot("settings-check")
    assert_fits_phone_and_desktop(page)
    page.type_into("address", "10.77.1.60")
    wait_for(lambda: page.text("address-check") == "", what="the check passed")

    page.click_id("save")
    wait_for(lambda: "ok" in page.by_id("settings-outcome").get_attribute("class"), 30, "the settings written")
    assert "10.77.1.60" in page.text("settings-outcome")
    sent = requests(site.sims[BOILER])
    assert [r for r in sent if "config.set" in r] == [write(0, "10.77.1.60", "255.255.255.0", "10.77.1.1")]
    assert sent[-1] == REBOOT

    # Searched again, the list finds it at its new address.
    page.click_id("search")
    wait_for(lambda: next((row["ip"] for row in page.devices() if row["mac"] == BOILER), None) == "10.77.1.60",
             20, "the device at its new address")
    page.screenshot("settings-saved")
    assert_no_browser_errors(page, serve)


def test_a_reboot_is_sent_only_once_confirmed_on_a_phone(site, serve, page):
    wait_for(lambda: len(page.devices()) == len(DEVICES), what="every device listed")
    page.layout(*PHONE)
    page.click(page.device(VALVE))
    # The settings, below the list on a phone, are brought into sight.
    top = page.script("return document.getElementById('details').getBoundingClientRect().top")
    assert 0 <= top < PHONE[1] / 2
    wait_for(lambda: page.by_id("address").get_attribute("value") == "10.77.1.12", what="the settings read")
    page.click_id("reboot")
    assert page.by_id("reboot-confirm").is_displayed()
    page.click_id("reboot-no")
    assert not page.by_id("reboot-confirm").is_displayed()
    assert REBOOT not in requests(site.sims[VALVE])

    page.click_id("reboot")
    page.click_id("reboot-yes")
    wait_for(lambda: page.text("settings-outcome") == "10.77.1.12 is restarting.", 30, "the reboot sent")
    assert requests(site.sims[VALVE]).count(REBOOT) == 1
    assert_no_browser_errors(page, serve)


PLAN = ("mac,mode,address,netmask,gateway\r\n"
        f"{PUMP},static,10.77.1.51,255.255.255.0,10.77.1.1\r\n"
        f"{VALVE},static,10.77.1.52,255.255.255.0,10.77.1.1\r\n")


def run_shown(page, serve, button, seen_running=False):
    """Starts a run of the plan with `button`, waits for it to end (seen
    running first, with its Stop button, when `seen_running`), and gives its
    report as GET /api/apply/{id} has it."""
    before = page.by_id("report-link").get_attribute("href")
    page.click_id(button)
    wait_for(lambda: page.by_id("report-link").get_attribute("href") not in (None, before), 10, "the run shown")
    if seen_running:
        wait_for(lambda: page.by_id("stop").is_displayed(), 10, "the run running")
    wait_for(lambda: "has ended" in page.text("apply-status"), 90, "the run ended")
    return shown_run(page, serve)


def shown_run(page, serve):
    """The report of the run the page shows, as GET /api/apply/{id} has it."""
    run_id = page.by_id("report-link").get_attribute("href").rsplit("/", 1)[1]
    return serve.json(f"/api/apply/{run_id}")


def plan_lines(text):
    """A plan's heading, then its rows in sorted order."""
    lines = text.replace("\r\n", "\n").splitlines()
    return lines[:1] + sorted(lines[1:])


def report_as_shown(report):
    dash = "–"
    return [[row["mac"], row["ip_before"] or dash, row["ip_after"] or dash, row["outcome"], row["detail"]]
            for row in report["rows"]]


def test_a_plan_is_applied_and_every_row_ends_as_the_report_says(site, serve, page, tmp_path):
    wait_for(lambda: len(page.devices()) == len(DEVICES), what="every device listed")
    page.click_id("plan-load")
    # The devices' rows in any order: each read comes back when it comes.
    present = plan_lines(serve.get("/api/plan"))
    assert len(present) == 1 + len(DEVICES)
    wait_for(lambda: plan_lines(page.by_id("plan").get_attribute("value")) == present,
             what="the present settings as plan")

    plan_file = tmp_path / "site.csv"
    plan_file.write_text(PLAN, newline="")
    page.by_id("plan-file").send_keys(str(plan_file))
    wait_for(lambda: page.by_id("plan").get_attribute("value") == PLAN.replace("\r\n", "\n"), what="the file read")

    dry = run_shown(page, serve, "dry-run")
    assert dry["dry_run"] and not dry["running"] and dry["status"] == 0
    assert [row["cells"] for row in page.report()] == report_as_shown(dry)
    assert {row["mac"]: row["outcome"] for row in dry["rows"]}[PUMP] == "would-apply"
    assert not any("config.set" in r for r in requests(site.sims[PUMP]))

    applied = run_shown(page, serve, "apply", seen_running=True)
    assert not applied["dry_run"] and applied["status"] == 1
    shown = page.report()
    assert [row["cells"] for row in shown] == report_as_shown(applied)
    outcomes = {row["cells"][0]: (row["cells"][3], row["mark"].split()[-1]) for row in shown}
    assert outcomes[PUMP] == ("verified", "outcome-good")
    assert outcomes[VALVE] == ("refused", "outcome-bad")
    assert outcomes[BOILER] == ("not-in-plan", "outcome-quiet")
    assert write(0, "10.77.1.51", "255.255.255.0", "10.77.1.1") in requests(site.sims[PUMP])
    assert "has ended: some rows did not end as asked" in page.text("apply-status")
    assert not page.by_id("stop").is_displayed()

    report_link, undo_link = page.by_id("report-link"), page.by_id("undo-link")
    run_id = applied["id"]
    assert (report_link.get_attribute("href"), report_link.get_attribute("download")) == (
        f"http://{APP}:{PORT}/api/apply/{run_id}", f"report-{run_id}.json")
    assert (undo_link.get_attribute("href"), undo_link.get_attribute("download")) == (
        f"http://{APP}:{PORT}/api/apply/{run_id}/undo", f"undo-{run_id}.csv")
    assert PUMP in serve.get(f"/api/apply/{run_id}/undo")
    page.screenshot("plan-applied")
    assert_fits_phone_and_desktop(page)
    assert_no_browser_errors(page, serve)


def test_a_device_left_out_of_the_present_plan_is_named_beside_it(site, serve, page, tmp_path):
    # The device switched on late reads back a gateway that is no address.
    gateway = read_answer(f'"{LATE_IP}"', '"255.255.255.0"', '"=1+2"')
    lab.Devsim(site, site.late, tmp_path, [f"ip={LATE_IP} mac={LATE} {gateway}"])
    wait_for(lambda: len(page.devices()) == len(DEVICES) + 1, what="every device listed")
    page.click_id("plan-load")
    left_out = (f"The device {LATE_IP} ({LATE}) is left out of the plan: its gateway '=1+2' is not an IPv4 address "
                "in dotted form.")
    wait_for(lambda: page.script("return [...document.querySelectorAll('#plan-problems li')]"
                                 ".map((item) => item.textContent)") == [left_out], what="the device left out named")
    # The plan of the others, as the API has it.
    rows = plan_lines(page.by_id("plan").get_attribute("value"))
    assert len(rows) == 1 + len(DEVICES) and not any(LATE in row for row in rows)
    assert page.text("apply-status") == ("The plan leaves out each device whose settings are not IPv4 addresses in "
                                         "dotted form.")


def test_a_running_apply_is_stopped_from_the_page(site, serve, page, tmp_path):
    # A device that never comes back from its restart keeps the apply verifying.
    late = lab.Devsim(site, site.late, tmp_path,
                      [f"ip={LATE_IP} mac={LATE} no-return=1 reboot-ms=0 {settings(LATE_IP)}"])
    wait_for(lambda: len(page.devices()) == len(DEVICES) + 1, what="every device listed")
    page.by_id("plan").send_keys(f"mac,mode,address,netmask,gateway\n{LATE},static,10.77.1.53,255.255.255.0,"
                                 "10.77.1.1\n")
    page.click_id("apply")
    wait_for(lambda: page.by_id("stop").is_displayed(), 10, "the apply running")
    wait_for(lambda: REBOOT in requests(late), 30, "the late device written and rebooted")
    page.click_id("stop")
    wait_for(lambda: "was stopped" in page.text("apply-status"), 30, "the apply stopped")
    stopped = shown_run(page, serve)
    assert (stopped["running"], stopped["status"]) == (False, 130)
    assert [row["cells"] for row in page.report()] == report_as_shown(stopped)
    assert not page.by_id("stop").is_displayed() and page.by_id("apply").is_enabled()
    assert_no_browser_errors(page, serve)


def test_a_page_without_its_token_says_where_to_open_it(site, serve, page):
    wait_for(lambda: len(page.devices()) == len(DEVICES), what="every device listed")
    assert not page.by_id("access").is_displayed()
    page.driver.delete_all_cookies()
    page.click_id("search")
    wait_for(lambda: page.by_id("access").is_displayed(), what="the access sentence")
    assert page.text("access") == "Open the address that sondar-cli serve printed (it carries the access token)."
    errors, violations = page.problems()
    assert violations == []
    assert errors and all("401" in entry["message"] for entry in errors)


# A device's MAC in the spellings a technician may type, and what else the
# search box reads: (typed, the devices shown).
FOUND_BY_TYPING = [
    ("00-1A-2B-3C-4D-1F", [FOREIGN]),
    ("00:1a:2b:3c:4d:1f", [FOREIGN]),
    ("001A2B3C4D1F", [FOREIGN]),
    ("001a.2b3c.4d1f", [FOREIGN]),
    ("4d-1f", [FOREIGN]),
    ("D1F", [FOREIGN]),
    ("00:1a:2b", [BOILER, PUMP, VALVE, SHARED_A, SHARED_B, FOREIGN]),
    ("3c4d", []),
    ("fan", [SHARED_A, SHARED_B]),
    ("FAN b", [SHARED_B]),
    ("<b>1", [PUMP]),
    ("10.77.1.1", [BOILER, PUMP, VALVE, SHARED_A, SHARED_B]),
    ("10.77.9.", [FOREIGN]),
    ("1077", []),
    ("fan valve", []),
]


def test_typing_and_the_chips_narrow_the_list_and_stay_through_its_updates(site, serve, page, tmp_path):
    wait_for(lambda: len(page.devices()) == len(DEVICES), what="every device listed")
    wait_for(lambda: page.chips() == [["direct", 3, False], ["shared", 2, False], ["foreign", 1, False],
                                      ["gone", 0, False]], what="the chips counted")
    for typed, shown in FOUND_BY_TYPING:
        page.find(typed)
        assert (typed, page.shown()) == (typed, shown)
        assert page.by_id("devices-none").is_displayed() == (not shown)
    # Versions are found too: those of the devices as the API has them.
    version = serve.json("/api/devices")[0]["versionText"]
    page.find(version)
    assert page.shown() == [d["mac"] for d in serve.json("/api/devices") if version in d["versionText"]]
    assert page.shown()

    # A chip narrows to its reach; two chips show both reaches; with text, both narrow.
    page.find("")
    page.click(page.chip("foreign"))
    assert page.shown() == [FOREIGN] and ["foreign", 1, True] in page.chips()
    page.click(page.chip("shared"))
    assert page.shown() == [SHARED_A, SHARED_B, FOREIGN]
    page.find("fan 1a")
    assert page.shown() == [SHARED_A]
    assert page.text("device-count") == f"(1 of {len(DEVICES)})"
    page.click(page.chip("foreign"))
    page.click(page.chip("shared"))

    # Typed before the device is there: it appears in the narrowed list, and
    # the others stay hidden while it comes, is chosen and goes.
    page.find("4d13")
    assert page.shown() == []
    late = lab.Devsim(site, site.late, tmp_path, [f"ip={LATE_IP} mac={LATE} desc=Late {settings(LATE_IP)}"])
    wait_for(lambda: page.shown() == [LATE], what="the late device listed alone")
    page.screenshot("found-by-typing")
    page.click(page.device(LATE))
    wait_for(lambda: page.by_id("address").get_attribute("value") == LATE_IP, what="its settings read")
    late.process.terminate()
    wait_for(lambda: ["gone", 1, False] in page.chips(), what="the gone device counted")
    assert page.shown() == [LATE] and page.by_id("filter").get_attribute("value") == "4d13"
    page.find("")
    page.click(page.chip("gone"))
    assert page.shown() == [LATE]
    assert page.text("device-count") == f"(1 of {len(DEVICES) + 1}, 1 gone)"

    # A new search empties the list and fills it again: the chip, the text
    # and the chosen device are kept.
    page.click(page.chip("gone"))
    page.find("fan")
    page.click_id("search")
    wait_for(lambda: page.shown() == [SHARED_A, SHARED_B] and len(page.devices()) == len(DEVICES),
             what="the list found again, narrowed")
    assert LATE in page.text("settings-device")
    assert page.by_id("filter").get_attribute("value") == "fan"
    assert_fits_phone_and_desktop(page)
    assert_no_browser_errors(page, serve)


def address_order(device):
    return tuple(int(part) for part in device["ip"].split(".")), device["mac"]


def test_a_desk_shows_a_table_sorted_as_numbers_and_moved_through_by_keyboard(site, serve, page):
    wait_for(lambda: len(page.devices()) == len(DEVICES), what="every device listed")
    page.layout(*DESKTOP)
    display = "return getComputedStyle(arguments[0]).display"
    # A row a line high, its cells under the table's headings: many devices on a screen.
    assert page.cells_under_headings(BOILER)
    assert page.device(BOILER).size["height"] < 40

    # Addresses as numbers: 10.77.1.12 before 10.77.1.100, then the other way round.
    by_address = [d["mac"] for d in sorted(serve.json("/api/devices"), key=address_order)]
    assert by_address[:4] == [BOILER, PUMP, VALVE, SHARED_A]
    sort = page.driver.find_element(By.CSS_SELECTOR, '#device-table .sort[data-column="ip"]')
    page.click(sort)
    assert page.shown() == by_address
    assert sort.find_element(By.XPATH, "..").get_attribute("aria-sort") == "ascending"
    page.click(sort)
    assert page.shown() == by_address[::-1]
    page.click(sort)

    # The arrows move the selection over the shown rows; Enter opens its settings.
    page.find("10.77.1.1")
    page.script("arguments[0].focus()", page.device(BOILER))
    page.press(Keys.ARROW_DOWN)
    assert page.focused() == PUMP and "cursor" in page.device(PUMP).get_attribute("class")
    page.press(Keys.ARROW_DOWN)
    page.press(Keys.ENTER)
    wait_for(lambda: page.by_id("address").get_attribute("value") == "10.77.1.12", what="the settings read")
    assert "selected" in page.device(VALVE).get_attribute("class")
    page.press(Keys.END)
    assert page.focused() == SHARED_B
    page.press(Keys.ARROW_DOWN)
    assert page.focused() == SHARED_B
    page.press(Keys.ARROW_UP)
    assert page.focused() == SHARED_A and "selected" in page.device(VALVE).get_attribute("class")
    page.screenshot("table")
    print(f"screenshots in {page.shots}")

    # A phone keeps a card per device, without the table's headings.
    page.layout(*PHONE)
    assert not page.cells_under_headings(BOILER)
    assert page.script(display, page.by_id("device-table").find_element(By.TAG_NAME, "thead")) == "none"
    assert page.device(BOILER).size["height"] >= TOUCH_PX
    assert_fits_phone_and_desktop(page)
    assert_no_browser_errors(page, serve)


def plan_row(page, mac):
    """A row of the plan made in the page: its fields' values and checks."""
    return page.script("""
        const row = document.querySelector(`#plan-rows tr[data-mac="${arguments[0]}"]`);
        const field = (name) => row.querySelector(`[name="${name}"]`);
        return Object.fromEntries(['mode', 'address', 'netmask', 'gateway'].map(
          (name) => [name, field(name).value]).concat(['address', 'netmask', 'gateway'].map(
          (name) => [name + 'Check', field(name).nextElementSibling.textContent])));""", mac)


def type_in_plan(page, mac, name, text):
    field = page.driver.find_element(By.CSS_SELECTOR, f'#plan-rows tr[data-mac="{mac}"] [name="{name}"]')
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys(Keys.BACKSPACE)
    field.send_keys(text)


def test_a_plan_made_in_the_page_is_applied_and_its_download_changes_nothing_more(site, serve, page, tmp_path):
    lab.Devsim(site, site.late, tmp_path, [f"ip={LATE_IP} mac={LATE} desc=Late {settings(LATE_IP)}"])
    wait_for(lambda: len(page.devices()) == len(DEVICES) + 1, what="every device listed")
    # Each device chosen by narrowing the list to it, begun from its present settings.
    for mac in (BOILER, PUMP, LATE):
        page.find(mac[-5:])
        assert page.shown() == [mac]
        page.click_id("plan-add")
        wait_for(lambda: mac in page.script("return [...document.querySelectorAll('#plan-rows tr')]"
                                            ".map((row) => row.dataset.mac)"), what="the device planned")
    page.click_id("plan-add")
    wait_for(lambda: "No device of the list to add" in page.text("plan-edit-status"), what="nothing added twice")
    assert plan_row(page, PUMP) == {"mode": "static", "address": "10.77.1.11", "netmask": "255.255.255.0",
                                    "gateway": "10.77.1.1", "addressCheck": "", "netmaskCheck": "",
                                    "gatewayCheck": ""}

    # Checked by the server as typed, with its own sentence.
    type_in_plan(page, PUMP, "address", "10.77.1.300")
    problem = serve.json("/api/check-settings", {"mode": "static", "address": "10.77.1.300",
                                                  "netmask": "255.255.255.0", "gateway": "10.77.1.1"})
    wait_for(lambda: plan_row(page, PUMP)["addressCheck"] == problem["problems"]["address"], what="the check")
    for mac, address in ((BOILER, "10.77.1.61"), (PUMP, "10.77.1.62"), (LATE, "10.77.1.63")):
        type_in_plan(page, mac, "address", address)
    wait_for(lambda: plan_row(page, PUMP)["addressCheck"] == "", what="the check passed")
    plan = ("mac,mode,address,netmask,gateway\r\n"
            + "".join(f"{mac},static,{address},255.255.255.0,10.77.1.1\r\n"
                      for mac, address in ((BOILER, "10.77.1.61"), (PUMP, "10.77.1.62"), (LATE, "10.77.1.63"))))
    assert page.by_id("plan").get_attribute("value") == plan.replace("\r\n", "\n")
    downloads = tmp_path / "downloads"
    downloads.mkdir()
    page.driver.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": str(downloads)})
    page.click_id("plan-download")
    wait_for(lambda: (downloads / "plan.csv").exists() and (downloads / "plan.csv").read_bytes() == plan.encode(),
             what="the plan downloaded")
    page.screenshot("plan-made")
    assert_fits_phone_and_desktop(page)

    applied = run_shown(page, serve, "apply")
    assert {row["mac"]: row["outcome"] for row in applied["rows"] if row["mac"] in (BOILER, PUMP, LATE)} == {
        BOILER: "verified", PUMP: "verified", LATE: "verified"}

    # The present settings download as a plan named with the day.
    page.click_id("plan-present")
    saved = downloads / f"plan-{time.strftime('%Y-%m-%d')}.csv"
    wait_for(saved.exists, what="the present settings downloaded")
    wait_for(lambda: plan_lines(saved.read_text()) == plan_lines(serve.get("/api/plan")), what="the file written")
    assert_no_browser_errors(page, serve)

    # The plan downloaded, applied by the command line once serve has ended
    # (one process holds the discovery), finds nothing left to do.
    serve.served.process.terminate()
    serve.served.process.wait(10)
    result = subprocess.run(site.app.command(lab.SONDAR_CLI, "apply", str(downloads / "plan.csv"), "--format", "json"),
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
    assert result.stdout, result.stderr
    rows = {row["mac"]: row["outcome"] for row in json.loads(result.stdout)}
    assert {mac: rows[mac] for mac in (BOILER, PUMP, LATE)} == dict.fromkeys((BOILER, PUMP, LATE), "unchanged")



def test_a_phone_joins_by_a_code_that_only_a_page_with_the_token_shows(site, serve, page, tmp_path):
    wait_for(lambda: len(page.devices()) == len(DEVICES), what="every device listed")
    page.layout(*PHONE)
    assert not page.by_id("join").is_displayed()
    page.layout(*DESKTOP)
    page.click_id("join")
    wait_for(lambda: page.by_id("join-panel").is_displayed(), what="the code shown")
    code = tmp_path / "join.png"
    code.write_bytes(base64.b64decode(page.script(
        "return document.getElementById('join-code').toDataURL('image/png').split(',')[1]")))
    # The code is the address serve printed, token and all.
    read = subprocess.run(["zbarimg", "--raw", "-q", str(code)], stdout=subprocess.PIPE, text=True, timeout=30)
    assert read.stdout.strip() == serve.url
    assert page.text("join-address") == f"It opens http://{APP}:{PORT}/ with the access token."
    page.screenshot("join")
    assert_fits_phone_and_desktop(page)
    assert_no_browser_errors(page, serve)
    page.click_id("join-close")
    assert not page.by_id("join-panel").is_displayed()

    # A page that lost its token has no code to show.
    page.driver.delete_all_cookies()
    page.click_id("join")
    wait_for(lambda: page.text("join-problem") == page.text("access"), what="the access sentence")
    assert page.script("return document.getElementById('join-code').width") == 0


CROWD = 200


def crowd_profile(i, block=2):
    """Device i of a crowd, from 1: a boiler, a pump or a valve by turns."""
    kind = ("Boiler", "Pump", "Valve")[i % 3]
    return f"ip=10.77.{block}.{i} mac=00-1A-2B-0{block}-{i >> 8:02X}-{i & 255:02X} desc={kind}%20{i}"


def crowd_devices(net, tmp_path, name, profiles):
    """One devsim playing `profiles` from addresses of its own on the link to the application."""
    devices = tmp_path / f"{name}.txt"
    devices.write_text("\n".join(profiles) + "\n")
    batch = tmp_path / f"{name}.batch"
    batch.write_text("".join(f"address add {profile.split()[0][3:]}/16 dev {net.dev_if}\n" for profile in profiles))
    net.dev.run("ip", "-batch", batch)
    return lab.Devsim(net, net.dev, tmp_path / name, [], extra_args=["--devices-file", devices, "--http-port", 0])


@pytest.fixture
def crowd(tmp_path):
    """200 devices played by one devsim on a link to the application's namespace."""
    with lab.Lab() as net:
        net.app, net.dev = net.namespace("app"), net.namespace("dev")
        app_if, net.dev_if = net.link(net.app, APP + "/16", net.dev, "10.77.0.2/16")
        # 200 first answers at once would wait for the application's address
        # to be resolved, in a queue that holds fewer.
        app_mac = net.app.run("cat", f"/sys/class/net/{app_if}/address").stdout.strip()
        net.dev.run("ip", "neigh", "replace", APP, "lladdr", app_mac, "dev", net.dev_if, "nud", "permanent")
        (tmp_path / "crowd").mkdir()
        crowd_devices(net, tmp_path, "crowd", [crowd_profile(i) for i in range(1, CROWD + 1)])
        yield net


@pytest.fixture
def crowd_page(crowd, tmp_path):
    served = Serve(crowd)
    try:
        yield from open_page(crowd, served, tmp_path)
    finally:
        served.served.close()


def test_typing_narrows_200_devices_while_some_come_and_go(crowd, crowd_page, tmp_path):
    page = crowd_page
    wait_for(lambda: len(page.devices()) == CROWD, 30, "every device listed")
    macs = {i: f"00-1A-2B-02-{i >> 8:02X}-{i & 255:02X}" for i in range(1, CROWD + 1)}
    page.find("0-c8")
    assert page.shown() == [macs[200]]
    page.find("00:1a:2b:02:00:2a")
    assert page.shown() == [macs[42]]
    page.find("valve")
    valves = [macs[i] for i in range(1, CROWD + 1) if i % 3 == 2]
    assert page.shown() == valves
    assert page.text("device-count") == f"({len(valves)} of {CROWD})"

    # Five more switched on while the search stands: the valves among them join the list shown.
    (tmp_path / "late").mkdir()
    late = crowd_devices(crowd, tmp_path, "late", [crowd_profile(i, 3) for i in range(1, 6)])
    late_valves = [f"00-1A-2B-03-00-{i:02X}" for i in range(1, 6) if i % 3 == 2]
    wait_for(lambda: page.shown() == valves + late_valves, what="the late valves shown")
    assert len(page.devices()) == CROWD + 5 and page.by_id("filter").get_attribute("value") == "valve"
    # Switched off, they stay shown, gone; the chip narrows to them.
    late.process.terminate()
    wait_for(lambda: ["gone", 5, False] in page.chips(), what="the late devices gone")
    page.click(page.chip("gone"))
    assert page.shown() == late_valves
    page.find("")
    assert len(page.shown()) == 5
    page.screenshot("crowd")
