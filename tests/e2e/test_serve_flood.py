"""`sondar-cli serve` stays usable for the token holder while peers without
the token flood it with connections: serve runs in the application's
namespace; the flood (tests/e2e/connection_flood.py) comes from a namespace
of its own, linked to it by a veth pair, from one address or from ten; the
token holder calls from the application's namespace."""

import json
import os
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

import lab
import serve_client
from site_devices import APP, device, mac

pytestmark = pytest.mark.skipif(os.geteuid() != 0, reason="network namespaces need root")

FLOOD = Path(__file__).with_name("connection_flood.py")
FLOOD_ADDRESSES = [f"10.99.0.{host}" for host in range(2, 12)]
PORT = 8023
# serve's limits (serve/ServeLimits.h) that the flood meets.
UNAUTHENTICATED, PER_PEER, STREAMS_PER_PEER, TOKEN_S = 64, 8, 4, 4
CALL_LIMIT_S = 2


@pytest.fixture
def site(tmp_path):
    """serve in the application's namespace on the devices' segment, and a
    namespace for the flood whose addresses reach serve's through the
    application's end of their link."""
    with lab.Lab() as net:
        lan = net.segment()
        net.app = net.namespace("app")
        lan.attach(net.app, APP + "/24")
        net.flooding = net.namespace("flood")
        _, flood_end = net.link(net.app, "10.99.0.1/24", net.flooding, FLOOD_ADDRESSES[0] + "/24")
        for address in FLOOD_ADDRESSES[1:]:
            net.flooding.add_address(address + "/24", flood_end)
        net.flooding.run("ip", "route", "add", APP, "via", "10.99.0.1")
        net.start = lambda profiles: net.devices(lan, tmp_path, profiles)
        net.served = serve_client.start(net.app, "--listen", f"{APP}:{PORT}", "--every", "1", "--wait", "1")
        net.track(net.served.process)
        yield net
        net.served.close()


def held(site):
    """The peer addresses of the connections serve holds open."""
    out = site.app.run("ss", "-Htnp", "state", "all", f"( sport = :{PORT} )").stdout
    return [line.split()[4].rsplit(":", 1)[0] for line in out.splitlines()
            if '"sondar-cli"' in line and not line.startswith("LISTEN")]


def listed(served, count):
    lab.wait_for(lambda: sum(d["present"] for d in served.request("GET", "/api/devices").json()) == count, 15,
                 f"{count} devices listed")


def start_flood(site, sources):
    flood = site.track(site.flooding.popen(
        sys.executable, FLOOD, APP, PORT, "--idle", "100", "--slow", "100", "--byte-every", "2", *sources,
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True))
    assert flood.stdout.readline() == "flooding\n", flood.stderr.read()
    return flood


def flood_held(site):
    """How many connections of the flood serve holds, checked against its shares."""
    from_flood = [peer for peer in held(site) if peer in FLOOD_ADDRESSES]
    assert len(from_flood) <= UNAUTHENTICATED
    assert max((from_flood.count(peer) for peer in FLOOD_ADDRESSES), default=0) <= PER_PEER
    return len(from_flood)


def timed(served, method, path, **options):
    start = time.monotonic()
    reply = served.request(method, path, timeout=10, **options)
    return reply, time.monotonic() - start


def fifty_calls(site, served):
    """The token holder's 50 calls, each on a connection of its own, over
    more than the time to show the token; a new device starts halfway.
    Their durations, and how many of the flood's connections serve held at
    every tenth."""
    cookie = {"Cookie": f"sondar_token={served.token}"}
    calls = [("GET", "/api/devices", {}, 200),
             ("POST", "/api/check-settings", {"body": {"mode": "dhcp"}}, 200),
             ("GET", "/", {"headers": cookie, "bearer": False}, 200),
             ("GET", f"/?token={served.token}", {"bearer": False}, 303),
             ("GET", "/api/nothing", {}, 404)]
    durations, samples = [], []
    for i in range(50):
        method, path, options, status = ("POST", "/api/search", {}, 202) if i == 10 else calls[i % len(calls)]
        reply, took = timed(served, method, path, **options)
        assert (i, path, reply.status) == (i, path, status)
        durations.append(took)
        if i == 25:
            site.start([device(11)])
        if i % 10 == 9:
            samples.append(flood_held(site))
        time.sleep(0.1)
    return durations, samples


# From one address, the flood holds its share (8) and each of them until
# the time to show the token has passed; from ten, the share in all is
# full and each new connection of the flood takes the place of one of its
# own, which opens again at once.
@pytest.mark.parametrize("addresses", [1, 10], ids=["from one address", "from ten addresses"])
def test_a_flood_without_the_token_leaves_the_token_holder_served(site, addresses):
    site.start([device(10)])
    served = site.served
    listed(served, 1)
    events = served.events()
    accepted = lambda: site.app.snmp_tcp()["PassiveOpens"]
    before = accepted()
    flood = start_flood(site, FLOOD_ADDRESSES[:addresses])
    lab.wait_for(lambda: accepted() - before > 2000, 10, "the flood at full strength")
    if addresses == 1:
        lab.wait_for(lambda: flood_held(site) == PER_PEER, 10, "the flood holding its share")
    flooding = (time.monotonic(), accepted())
    durations, samples = fifty_calls(site, served)
    # The stream, open all along, got its events: the search and the device
    # that appeared during the flood.
    events.until(lambda name, data: (name, data) == ("search", {"search": 1}), what="the search")
    events.until(lambda name, data: name == "device" and data["mac"] == mac(11) and data["event"] == "appeared",
                 what="the new device")

    flood.send_signal(signal.SIGTERM)
    stats = json.loads(flood.stdout.readline())
    rate = (accepted() - flooding[1]) / (time.monotonic() - flooding[0])
    events.close()
    # The flood's connections stay open on its side, silent: serve closes
    # each of them itself, within the time to show the token.
    lab.wait_for(lambda: not held(site), TOKEN_S + 3, "serve holding no connection")
    print(f"\n{addresses} address(es): 50 calls, longest {max(durations):.3f} s, median "
          f"{sorted(durations)[25]:.3f} s; connections accepted {rate:.0f}/s; the flood's held at samples: "
          f"{samples}; flood: {stats}")
    assert max(durations) < CALL_LIMIT_S, durations
    assert stats["opened"] > 200 and stats["closed_by_server"] > 0
    assert stats["longest_held_s"] < TOKEN_S + 1.5, stats
    if addresses == 1:
        assert samples == [PER_PEER] * 5
        assert stats["longest_held_s"] > TOKEN_S - 0.5, stats
    flood.kill()


def test_the_token_holders_streams_beyond_the_limit_end_the_oldest(site):
    served = site.served
    streams = [served.events() for _ in range(STREAMS_PER_PEER + 6)]
    lab.wait_for(lambda: all(stream.ended() for stream in streams[:6]), 10, "the oldest streams ended")
    reply, took = timed(served, "POST", "/api/search")
    assert reply.status == 202 and took < CALL_LIMIT_S
    for stream in streams[6:]:
        stream.until(lambda name, data: name == "search", what="the search on a stream left open")
        assert not stream.ended()
    lab.wait_for(lambda: held(site).count(APP) == STREAMS_PER_PEER, 5, "the streams left open alone held")
    for stream in streams:
        stream.close()
