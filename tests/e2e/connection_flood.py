"""A flood of connections to an HTTP server from peers without its token,
run inside a lab namespace (never on the machine's own interfaces): idle
connections that send nothing, and slow ones that send a request head a
byte at a time and never finish it, spread over the source addresses given
and each opened again as soon as the server closes it.

    connection_flood.py HOST PORT --idle N --slow N --byte-every S SOURCE...

It prints "flooding" once every connection has been tried. On SIGTERM it
stops (no more opening, no more sending) but leaves its connections as they
are, prints what it saw as one JSON line and waits to be killed: what is
still open then is for the server to close."""

import argparse
import errno
import itertools
import json
import selectors
import signal
import socket
import sys
import time

HEAD = "GET /api/devices HTTP/1.1\r\nHost: {host}:{port}\r\nX-Slow: "


class Slot:
    """One connection of the flood, opened again whenever it ends."""

    def __init__(self, slow, source):
        self.slow, self.source = slow, source
        self.sock = None
        self.connected = False
        self.opened_at = self.next_byte_at = 0.0
        self.sent = 0


class Flood:
    def __init__(self, args):
        self.args = args
        self.head = HEAD.format(host=args.host, port=args.port).encode()
        sources = itertools.cycle(args.sources)
        self.slots = [Slot(False, next(sources)) for _ in range(args.idle)]
        self.slots += [Slot(True, next(sources)) for _ in range(args.slow)]
        self.selector = selectors.DefaultSelector()
        self.stats = {"opened": 0, "failed_to_connect": 0, "closed_by_server": 0, "closed_within_1s": 0,
                      "longest_held_s": 0.0, "bytes_sent": 0, "answers": 0}

    def open(self, slot):
        sock = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        sock.setblocking(False)
        sock.bind((slot.source, 0))
        code = sock.connect_ex((self.args.host, self.args.port))
        if code not in (0, errno.EINPROGRESS):
            sock.close()
            self.stats["failed_to_connect"] += 1
            return
        slot.sock, slot.connected, slot.sent = sock, False, 0
        self.selector.register(sock, selectors.EVENT_WRITE, slot)

    def connected(self, slot, now):
        if slot.sock.getsockopt(socket.SOL_SOCKET, socket.SO_ERROR) != 0:
            self.drop(slot)
            self.stats["failed_to_connect"] += 1
            return
        slot.connected, slot.opened_at, slot.next_byte_at = True, now, now
        self.stats["opened"] += 1
        self.selector.modify(slot.sock, selectors.EVENT_READ, slot)

    def ended(self, slot, now):
        held = now - slot.opened_at
        self.stats["closed_by_server"] += 1
        self.stats["closed_within_1s"] += held < 1
        self.stats["longest_held_s"] = max(self.stats["longest_held_s"], round(held, 2))
        self.drop(slot)

    def drop(self, slot):
        self.selector.unregister(slot.sock)
        slot.sock.close()
        slot.sock = None

    def readable(self, slot, now):
        try:
            data = slot.sock.recv(65536)
        except OSError:
            data = b""
        if data:
            self.stats["answers"] += 1
        else:
            self.ended(slot, now)

    def send_bytes(self, now):
        for slot in self.slots:
            if not (slot.slow and slot.connected and slot.sock and now >= slot.next_byte_at):
                continue
            byte = self.head[slot.sent:slot.sent + 1] or b"s"
            try:
                slot.sock.send(byte)
            except OSError:
                self.ended(slot, now)
                continue
            slot.sent += 1
            self.stats["bytes_sent"] += 1
            slot.next_byte_at = now + self.args.byte_every

    def round(self):
        for slot in self.slots:
            if slot.sock is None:
                self.open(slot)
        for key, events in self.selector.select(0.05):
            now = time.monotonic()
            slot = key.data
            if slot.sock is None:
                continue
            if not slot.connected:
                self.connected(slot, now)
            elif events & selectors.EVENT_READ:
                self.readable(slot, now)
        self.send_bytes(time.monotonic())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("host")
    parser.add_argument("port", type=int)
    parser.add_argument("--idle", type=int, default=100)
    parser.add_argument("--slow", type=int, default=100)
    parser.add_argument("--byte-every", type=float, default=2.0)
    parser.add_argument("sources", nargs="+")
    flood = Flood(parser.parse_args())
    stopping = []
    signal.signal(signal.SIGTERM, lambda *_: stopping.append(True))
    flood.round()
    print("flooding", flush=True)
    while not stopping:
        flood.round()
    flood.stats["open_at_the_end"] = sum(1 for slot in flood.slots if slot.connected and slot.sock)
    print(json.dumps(flood.stats), flush=True)
    while True:
        signal.pause()


if __name__ == "__main__":
    sys.exit(main())
