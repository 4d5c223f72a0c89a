"""End-to-end tests of `sondar-cli serve`'s JSON API and access rules, over
HTTP from inside the application's namespace, against simulated devices
each in a namespace of its own with the MAC address it reports."""

import json
import os
import signal
import time

import pytest

import lab
import serve_client
from rpc_texts import READ, REBOOT, read_answer, write
from site_devices import APP, HEADING, device, mac, static_row

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")


def requests(sim):
    return [bytes.fromhex(r["hex"]).decode() for r in sim.records("tcp")]


@pytest.fixture
def site(tmp_path):
    """The application's namespace on a segment; `site.start(profiles)`
    starts the devices, `site.serve(*args)` the server."""
    with lab.Lab() as net:
        net.lan = net.segment()
        net.app = net.namespace("app")
        net.lan.attach(net.app, APP + "/24")
        net.start = lambda profiles: net.devices(net.lan, tmp_path, profiles)
        net.work = tmp_path
        started = []

        def serve(*args, popen=None):
            served = serve_client.start(net.app, "--listen", f"{APP}:8023", "--every", "1", "--wait", "1", *args,
                                        popen=popen)
            net.track(served.process)
            started.append(served)
            return served

        net.serve = serve
        yield net
        for served in started:
            served.close()


def listed(served, count):
    """The list once it holds `count` present devices."""
    found = []

    def full():
        found[:] = [d for d in served.request("GET", "/api/devices").json() if d["present"]]
        return len(found) == count

    lab.wait_for(full, 15, f"{count} devices listed")
    return found


def test_the_list_fills_as_devices_answer_and_a_new_search_empties_it(site):
    site.start([device(10), device(11)])
    served = site.serve()
    devices = listed(served, 2)
    assert {(d["ip"], d["mac"], d["reach"], d["configurable"]) for d in devices} == {
        ("10.77.1.10", mac(10), "direct", True), ("10.77.1.11", mac(11), "direct", True)}
    # Each device as in find --format json, and whether it is present.
    assert set(devices[0]) == {"ip", "mac", "serial", "version", "versionText", "description", "local",
                               "configurable", "reach", "present"}
    events = served.events()
    reply = served.request("POST", "/api/search")
    assert (reply.status, reply.json()) == (202, {"search": 1})
    seen = events.until(lambda name, data: (name, data) == ("search", {"search": 1}), what="the search event")
    appeared = set()
    events.until(lambda name, data: name == "device" and data["event"] == "appeared" and
                 appeared.add(data["mac"]) is None and appeared == {mac(10), mac(11)}, what="both listed again")
    listed(served, 2)
    events.close()


def test_an_unplugged_device_is_gone_and_back(site):
    sims = site.start([device(10), device(11)])
    served = site.serve()
    listed(served, 2)
    events = served.events()
    sims.sims[1].process.send_signal(signal.SIGSTOP)
    gone = events.until(lambda name, data: name == "device" and data["event"] == "gone", timeout=10)
    assert (gone[-1][1]["mac"], gone[-1][1]["present"]) == (mac(11), False)
    assert {d["mac"]: d["present"] for d in served.request("GET", "/api/devices").json()} == {
        mac(10): True, mac(11): False}
    sims.sims[1].process.send_signal(signal.SIGCONT)
    back = events.until(lambda name, data: name == "device" and data["event"] == "appeared", timeout=10)
    assert back[-1][1]["mac"] == mac(11)
    events.close()


def test_a_device_is_read_and_given_new_settings(site):
    sims = site.start([device(10), device(11)])
    served = site.serve()
    listed(served, 2)
    reply = served.request("GET", f"/api/devices/{mac(10).lower()}/settings")
    assert (reply.status, reply.json()) == (200, {
        "ip": "10.77.1.10", "mac": mac(10), "mode": "static", "address": "10.77.1.10",
        "netmask": "255.255.255.0", "gateway": "10.77.1.1"})
    change = {"mode": "static", "address": "10.77.1.50", "netmask": "255.255.255.0", "gateway": "10.77.1.1"}
    reply = served.request("PUT", f"/api/devices/{mac(10)}/settings", change)
    assert reply.status == 200
    assert reply.json() == {"ip": "10.77.1.10", "mac": mac(10), "rebooted": True,
                            "before": {**change, "address": "10.77.1.10"}, "after": change}
    assert requests(sims.sims[0]) == [READ, READ, write(0, "10.77.1.50", "255.255.255.0", "10.77.1.1"), REBOOT]
    assert requests(sims.sims[1]) == []
    # The list shows it at its new address once it answers from there.
    lab.wait_for(lambda: any(d["ip"] == "10.77.1.50" for d in served.request("GET", "/api/devices").json()),
                 10, "the device at its new address")
    reply = served.request("POST", f"/api/devices/{mac(11)}/reboot")
    assert (reply.status, reply.json()) == (200, {"ip": "10.77.1.11", "mac": mac(11), "rebooted": True})
    assert requests(sims.sims[1]) == [REBOOT]


@pytest.mark.parametrize("body, problems", [
    ({"mode": "static", "address": "10.77.1", "netmask": "255.255.255.0"},
     {"address": "The address '10.77.1' is not a dotted-decimal IPv4 address (10.1.2.3)."}),
    ({"mode": "static", "address": "10.77.1.50", "netmask": "255.0.255.0"},
     {"netmask": "The netmask 255.0.255.0 is not contiguous."}),
    ({"mode": "dhcp", "gateway": "10.77.1.1"},
     {"settings": "The dhcp mode takes no address, netmask or gateway: the device keeps its own."}),
    ({"mode": "auto"}, {"mode": "The mode 'auto' is neither dhcp nor static."}),
    ({"mode": "dhcp", "reboot": "false"}, {"reboot": "reboot is true or false, a JSON boolean without quotes."}),
    ({"mode": "static", "adress": "10.77.1.50"},
     {"settings": "The settings have no member 'adress'.", "address": "Static settings need an address."}),
    ("[1, 2]", {"settings": "The settings are not a JSON object of mode, address, netmask, gateway and reboot."}),
])
def test_settings_that_fail_the_checks_send_nothing(site, body, problems):
    sims = site.start([device(10)])
    served = site.serve()
    listed(served, 1)
    checked = served.request("POST", "/api/check-settings", body)
    assert (checked.status, checked.json()) == (200, {"problems": problems})
    reply = served.request("PUT", f"/api/devices/{mac(10)}/settings", body)
    assert reply.status == 400
    assert reply.json()["status"] == 2 and reply.json()["problems"] == problems
    assert requests(sims.sims[0]) == []


def test_device_errors_mirror_the_command_line(site):
    site.start([device(10, "reboot-error=1"), device(12, "version=131000")])
    served = site.serve()
    listed(served, 2)
    cases = [
        ("GET", f"/api/devices/{mac(99)}/settings", None, 404, 6,
         f"No device with MAC address {mac(99)} answered the discovery within 1 s."),
        ("GET", "/api/devices/10.77.1.10/settings", None, 400, 2,
         "The device '10.77.1.10' is not a MAC address (00-1A-2B-3C-4D-5E)."),
        ("POST", f"/api/devices/{mac(10)}/reboot", None, 502, 3, None),
        ("GET", f"/api/devices/{mac(12)}/settings", None, 404, 6, None),
        ("DELETE", f"/api/devices/{mac(10)}/settings", None, 405, 2, None),
        ("GET", "/api/nothing", None, 404, 2, "There is no '/api/nothing' in the API."),
    ]
    for method, path, body, status, exit_status, sentence in cases:
        reply = served.request(method, path, body)
        assert (method, path, reply.status, reply.json()["status"]) == (method, path, status, exit_status)
        if sentence:
            assert reply.json()["error"] == sentence


def test_a_plan_is_applied_with_its_events_in_order(site):
    sims = site.start([device(10), device(11)])
    served = site.serve("--verify-wait", "10")
    listed(served, 2)
    events = served.events()
    plan = HEADING + static_row(10, "10.77.1.50") + f"{mac(11)},dhcp,,,\r\n"
    started = served.request("POST", "/api/apply", plan)
    assert (started.status, started.json()) == (202, {"id": "1"})
    second = served.request("POST", "/api/apply", plan)
    assert second.status == 409
    assert served.request("PUT", f"/api/devices/{mac(10)}/settings", {"mode": "dhcp"}).status == 409
    seen = events.until(lambda name, data: name == "apply-end", timeout=60)
    assert seen[-1][1] == {"id": "1", "status": 0}, served.request("GET", "/api/apply/1").body
    rows = [(data["row"], data["outcome"]) for name, data in seen if name == "apply-row"]
    # Each row's outcomes in the order they happened, each told once.
    for row in (0, 1):
        outcomes = [outcome for index, outcome in rows if index == row]
        assert outcomes[0] == "not-started" and outcomes[-1] == "verified"
        # (an outcome may be told again when what the row says changes, as
        # its reboot sent and then answered; none comes back after another)
        assert list(dict.fromkeys(outcomes)) == [o for i, o in enumerate(outcomes) if i == 0 or o != outcomes[i - 1]]
    report = served.request("GET", "/api/apply/1").json()
    assert (report["id"], report["running"], report["status"], report["dry_run"]) == ("1", False, 0, False)
    assert [(r["mac"], r["outcome"], r["ip_after"]) for r in report["rows"]] == [
        (mac(10), "verified", "10.77.1.50"), (mac(11), "verified", "10.77.1.11")]
    undo = served.request("GET", "/api/apply/1/undo")
    assert undo.header("content-type").startswith("text/csv")
    assert sorted(undo.body.split("\r\n")[1:-1]) == [
        f"{mac(10)},static,10.77.1.10,255.255.255.0,10.77.1.1", f"{mac(11)},static,10.77.1.11,255.255.255.0,10.77.1.1"]
    assert requests(sims.sims[0])[-4:] == [READ, write(0, "10.77.1.50", "255.255.255.0", "10.77.1.1"), REBOOT, READ]
    # The present state as a plan: applying it changes nothing.
    present = served.request("GET", "/api/plan")
    assert present.status == 200 and present.body.startswith(HEADING)
    assert static_row(10, "10.77.1.50") in present.body
    again = served.request("POST", "/api/apply", present.body).json()["id"]
    events.until(lambda name, data: name == "apply-end" and data["id"] == again, timeout=30)
    assert {r["outcome"] for r in served.request("GET", f"/api/apply/{again}").json()["rows"]} == {"unchanged"}
    events.close()


def test_settings_that_are_not_dotted_addresses_stay_out_of_plans(site):
    # 11 reads back a gateway that is no address and a description that is
    # a formula: JSON keeps both whole; neither plan takes its settings.
    hostile = read_answer('"10.77.1.11"', '"255.255.255.0"', '"=1+2"')
    sims = site.start([device(10), device(11, f"desc=%3DSUM(1)%E2%80%AE {hostile}")])
    served = site.serve("--verify-wait", "10", "--codepage", "65001")
    assert {d["mac"]: d["description"] for d in listed(served, 2)}[mac(11)] == "=SUM(1)\u202e"
    assert served.request("GET", f"/api/devices/{mac(11)}/settings").json()["gateway"] == "=1+2"
    present = served.request("GET", "/api/plan")
    assert (present.status, present.header("content-type")) == (502, "application/json")
    assert present.json() == {
        "error": "The plan leaves out each device whose settings are not IPv4 addresses in dotted form.",
        "status": 5,
        "problems": [f"The device 10.77.1.11 ({mac(11)}) is left out of the plan: its gateway '=1+2' is not an IPv4 "
                     "address in dotted form."],
        "plan": HEADING + static_row(10, "10.77.1.10")}
    # An apply keeps no undo row of 11, and so does not write it.
    plan = HEADING + static_row(10, "10.77.1.50") + static_row(11, "10.77.1.51")
    started = served.request("POST", "/api/apply", plan)
    assert started.status == 202
    run = started.json()["id"]
    lab.wait_for(lambda: not served.request("GET", f"/api/apply/{run}").json()["running"], 30, "the apply")
    report = served.request("GET", f"/api/apply/{run}").json()
    assert [(r["mac"], r["outcome"], r["detail"]) for r in report["rows"]] == [
        (mac(10), "verified", "Answered from 10.77.1.50 after its restart with the planned settings."),
        (mac(11), "not-started", "Its settings could not be kept in the undo file (its gateway '=1+2' is not an "
                                 "IPv4 address in dotted form); nothing was written.")]
    assert served.request("GET", f"/api/apply/{run}/undo").body == HEADING + static_row(10, "10.77.1.10")
    # (read for its settings, for the plan and by the apply; never written)
    assert requests(sims.sims[1]) == [READ] * 3


def test_a_dry_run_a_rejected_plan_and_a_stopped_apply(site):
    sims = site.start([device(10), device(11, "rpc-delay=1500")])
    served = site.serve("--parallel", "1")
    listed(served, 2)
    rejected = served.request("POST", "/api/apply", HEADING + "00-1A,static,10.77.1.50,255.255.255.0,0.0.0.0\r\n")
    assert rejected.status == 400
    assert rejected.json()["error"] == "The plan is rejected; nothing was sent."
    assert rejected.json()["problems"][0].startswith("line 2: ")
    plan = HEADING + static_row(11, "10.77.1.51") + static_row(10, "10.77.1.50")
    dry = served.request("POST", "/api/apply?dry_run=1", plan).json()["id"]
    lab.wait_for(lambda: not served.request("GET", f"/api/apply/{dry}").json()["running"], 20, "the dry run")
    assert {r["outcome"] for r in served.request("GET", f"/api/apply/{dry}").json()["rows"]} == {"would-apply"}
    # The dry run read each device and wrote nothing.
    assert requests(sims.sims[0]) == requests(sims.sims[1]) == [READ]

    stopped = served.request("POST", "/api/apply", plan).json()["id"]
    lab.wait_for(lambda: len(requests(sims.sims[1])) == 2, 20, "the first device read")
    assert served.request("DELETE", f"/api/apply/{stopped}").status == 202
    lab.wait_for(lambda: not served.request("GET", f"/api/apply/{stopped}").json()["running"], 30, "the stop")
    report = served.request("GET", f"/api/apply/{stopped}").json()
    assert report["status"] == 130
    assert report["rows"][1]["outcome"] == "not-started"
    assert served.request("DELETE", "/api/apply/99").status == 404
    # The server goes on serving.
    assert served.request("GET", "/api/devices").status == 200


def test_access_needs_the_token_the_host_and_for_a_page_the_same_origin(site):
    site.start([device(10)])
    served = site.serve()
    token = served.token
    cookie = f"sondar_token={token}"
    same_origin = {"Cookie": cookie, "X-Sondar-Page": "1", "Origin": f"http://{served.host}"}
    cases = [
        ("GET", "/api/devices", {}, False, 401),
        ("GET", "/api/devices", {"Authorization": "Bearer " + "0" * 64}, False, 401),
        ("GET", "/api/devices", {}, True, 200),
        ("GET", "/api/devices", {"Host": "attacker.example:8023"}, True, 421),
        ("GET", "/api/devices", {"Host": f"localhost:{served.port}"}, True, 421),
        ("GET", "/api/devices", {"Cookie": cookie}, False, 200),
        ("GET", "/api/devices", {"Cookie": "sondar_token=wrong"}, False, 401),
        ("POST", "/api/search", {"Cookie": cookie}, False, 403),
        ("POST", "/api/search", {**same_origin, "Origin": "http://attacker.example"}, False, 403),
        ("POST", "/api/search", {**same_origin, "Sec-Fetch-Site": "cross-site"}, False, 403),
        ("POST", "/api/search", same_origin, False, 202),
        ("POST", "/api/search", {}, True, 202),
        ("GET", "/api/join", {}, False, 401),
        ("GET", "/api/join", {"Cookie": "sondar_token=wrong"}, False, 401),
        ("GET", "/api/join", {"Cookie": cookie}, False, 200),
    ]
    for method, path, headers, bearer, status in cases:
        reply = served.request(method, path, headers=headers, bearer=bearer)
        assert (method, headers, bearer, reply.status) == (method, headers, bearer, status)
        if status >= 400:
            assert set(reply.json()) == {"error", "status"}
    # The page's own address with the token, for a phone: only to one that showed it.
    assert served.request("GET", "/api/join", headers={"Cookie": cookie}, bearer=False).json() == {
        "path": f"/?token={token}"}
    # The printed address sets the cookie and takes the token out of the address.
    entry = served.request("GET", f"/?token={token}", bearer=False)
    assert (entry.status, entry.header("location")) == (303, "/")
    assert entry.header("set-cookie").startswith(f"sondar_token={token}; ")
    assert {"HttpOnly", "SameSite=Strict", "Path=/"} <= set(entry.header("set-cookie").split("; "))
    page = served.request("GET", "/", headers={"Cookie": cookie}, bearer=False)
    assert page.status == 200 and "default-src 'self'" in page.header("content-security-policy")
    assert page.header("referrer-policy") == "no-referrer"
    # No Host header at all, and a body beyond 1 MiB.
    assert served.raw(b"GET /api/devices HTTP/1.1\r\nAuthorization: Bearer " + token.encode() +
                      b"\r\nConnection: close\r\n\r\n").startswith(b"HTTP/1.1 400")
    big = served.request("POST", "/api/apply", HEADING + "x" * (1 << 20))
    assert big.status == 413


def test_the_token_file_is_used_only_when_private(site, tmp_path):
    token_file = tmp_path / "token"
    token_file.write_text("a-fixed-token-of-ours\n")
    token_file.chmod(0o644)
    refused = site.app.run(lab.SONDAR_CLI, "serve", "--token-file", token_file, "--listen", f"{APP}:8023",
                           check=False, timeout=10)
    assert refused.returncode == 2 and "0600" in refused.stderr and refused.stdout == ""
    token_file.chmod(0o600)
    served = site.serve("--token-file", str(token_file))
    assert served.token == "a-fixed-token-of-ours"
    assert served.request("GET", "/api/devices").status == 200


def test_serve_without_the_right_to_bind_port_23_says_so(site):
    result = site.app.run("capsh", "--drop=cap_net_bind_service", "--", "-c", 'exec "$0" "$@"', lab.SONDAR_CLI,
                          "serve", "--listen", f"{APP}:8023", check=False, timeout=10)
    assert (result.returncode, result.stdout) == (7, "")
    assert result.stderr.startswith(f"sondar-cli: Cannot open UDP port 23 of {APP}: "), result.stderr


def test_an_interruption_ends_serve_and_an_apply_under_way_as_apply_ends(site):
    sims = site.start([device(10, "rpc-delay=1000"), device(11)])
    served = site.serve("--parallel", "1")
    listed(served, 2)
    plan = HEADING + static_row(10, "10.77.1.50") + static_row(11, "10.77.1.51")
    assert served.request("POST", "/api/apply", plan).status == 202
    lab.wait_for(lambda: requests(sims.sims[0]), 20, "the first device read")
    served.process.send_signal(signal.SIGINT)
    out, err = served.process.communicate(timeout=30)
    assert served.process.returncode == 130
    rows = json.loads(out.decode())
    assert [row["outcome"] for row in rows][1] == "not-started"
    assert requests(sims.sims[1]) == []
    # Nothing of serve's is left behind: the port is free for the next one.
    again = site.serve()
    again.process.send_signal(signal.SIGTERM)
    assert again.process.wait(10) == 0


def test_windows_console_build_serves_the_api_under_wine(site):
    sims = site.start([device(10), device(11)])
    session = lab.WineSession(site, site.app, site.work)
    try:
        served = site.serve(popen=lambda args, **pipes: session.popen(lab.SONDAR_CLI_EXE, *args, **pipes))
        assert {d["mac"] for d in listed(served, 2)} == {mac(10), mac(11)}
        events = served.events()
        change = {"mode": "static", "address": "10.77.1.50", "netmask": "255.255.255.0", "gateway": "10.77.1.1"}
        reply = served.request("PUT", f"/api/devices/{mac(10)}/settings", change)
        assert (reply.status, reply.json()["after"]) == (200, change)
        assert requests(sims.sims[0]) == [READ, write(0, "10.77.1.50", "255.255.255.0", "10.77.1.1"), REBOOT]
        plan = HEADING + f"{mac(11)},dhcp,,,\r\n"
        assert served.request("POST", "/api/apply", plan).json() == {"id": "1"}
        seen = events.until(lambda name, data: name == "apply-end", timeout=60)
        assert seen[-1][1] == {"id": "1", "status": 0}
        assert served.request("GET", "/api/apply/1").json()["rows"][0]["outcome"] == "verified"
        events.close()
        served.process.send_signal(signal.SIGINT)
        assert served.process.wait(30) == 0
    finally:
        session.close()
