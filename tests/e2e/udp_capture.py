"""Records every IPv4 UDP datagram to one port that arrives on one interface
of the namespace it runs in, a JSON line each: {"t": seconds, "src": ...,
"dst": ...}. For the lab's router, to count what a sweep sent through it.

    udp_capture.py INTERFACE PORT OUTFILE READYFILE

Runs until SIGTERM."""

import json
import signal
import socket
import struct
import sys
import time

ETH_P_IP = 0x0800
PACKET_OUTGOING = 4


def main(interface, port, outfile, readyfile):
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
    capture = socket.socket(socket.AF_PACKET, socket.SOCK_DGRAM, socket.htons(ETH_P_IP))
    capture.bind((interface, 0))
    open(readyfile, "w").close()
    with open(outfile, "a", buffering=1) as out:
        while True:
            data, address = capture.recvfrom(65535)
            if address[2] == PACKET_OUTGOING or len(data) < 28 or data[9] != socket.IPPROTO_UDP:
                continue
            header = (data[0] & 0x0F) * 4
            if struct.unpack("!H", data[header + 2:header + 4])[0] != port:
                continue
            out.write(json.dumps({"t": time.monotonic(), "src": socket.inet_ntoa(data[12:16]),
                                  "dst": socket.inet_ntoa(data[16:20])}) + "\n")


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4])
