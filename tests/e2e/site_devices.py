"""The simulated devices of the tests that write and restart them (apply,
serve): device HOST is 10.77.1.HOST with MAC address 00-1A-2B-3C-4D-HOST, on
the application's /24 (10.77.1.1), and plans of them as apply reads them."""

APP = "10.77.1.1"
HEADING = "mac,mode,address,netmask,gateway\r\n"


def mac(host):
    return f"00-1A-2B-3C-4D-{host:02X}"


def device(host, extra=""):
    """Device 10.77.1.HOST, static, restarting in 0.6 s after its reboot answer."""
    ip = f"10.77.1.{host}"
    return (f"ip={ip} mac={mac(host)} ipmode=0 address={ip} netmask=255.255.255.0 gateway=10.77.1.1 "
            f"reboot-ms=100 down-ms=600 {extra}").strip()


def static_row(host, address, gateway="10.77.1.1"):
    return f"{mac(host)},static,{address},255.255.255.0,{gateway}\r\n"
