"""The three JSON-RPC requests as a device receives them, byte for byte:
what the end-to-end tests expect in devsim's record."""

READ = ('{"jsonrpc": "2.0", "method": "config.get", "params": ["inet_ipmode", "inet_address", "inet_netmask", '
        '"inet_gateway"], "id": 4858}')
REBOOT = '{"jsonrpc": "2.0", "method": "reboot", "params": null, "id": 1257}'


def write(mode, address, netmask, gateway):
    return ('{"jsonrpc": "2.0", "method": "config.set", "params": {"inet_ipmode":%d, "inet_address":"%s", '
            '"inet_netmask":"%s", "inet_gateway":"%s"}, "id": 8796}' % (mode, address, netmask, gateway))
