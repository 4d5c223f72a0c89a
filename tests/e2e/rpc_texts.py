"""The three JSON-RPC requests as a device receives them, byte for byte:
what the end-to-end tests expect in devsim's record; and answers of the
test's own making for devsim to send."""

READ = ('{"jsonrpc": "2.0", "method": "config.get", "params": ["inet_ipmode", "inet_address", "inet_netmask", '
        '"inet_gateway"], "id": 4858}')
REBOOT = '{"jsonrpc": "2.0", "method": "reboot", "params": null, "id": 1257}'


def write(mode, address, netmask, gateway):
    return ('{"jsonrpc": "2.0", "method": "config.set", "params": {"inet_ipmode":%d, "inet_address":"%s", '
            '"inet_netmask":"%s", "inet_gateway":"%s"}, "id": 8796}' % (mode, address, netmask, gateway))


def read_answer(address, netmask, gateway, mode=0):
    """A devsim PROFILE key: config.get answered in static mode (or `mode`)
    with the three addresses as these JSON values, written as they are
    ('"10.77.1.2"', '5', 'null')."""
    text = ('{"jsonrpc":"2.0","result":{"inet_ipmode":%d,"inet_address":%s,"inet_netmask":%s,"inet_gateway":%s},'
            '"id":4858}' % (mode, address, netmask, gateway))
    return "get-raw=" + "".join(f"%{byte:02X}" for byte in text.encode())
