#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: sondar_settings
short_description: Give one device the IP settings wanted
description:
  - Finds the device by its MAC address from the managed host (the site's box), reads its IP
    settings (C(sondar-cli get)) and, when they differ from those wanted, writes them and
    reboots it (C(sondar-cli set)).
  - A device that has the wanted settings already is left alone (C(changed=false)), and nothing
    but the discovery and the read is sent to it.
  - In check mode it only reads, and tells what would change; with C(--diff) the settings
    before and after are shown.
version_added: '1.0.0'
author: Orlanso (@orlanso)
extends_documentation_fragment:
  - orlanso.sondar.sondar_cli
options:
  mac:
    description:
      - The device's MAC address, C(00-1A-2B-3C-4D-5E) or C(00:1a:2b:3c:4d:5e).
    type: str
    required: true
  mode:
    description:
      - C(static) for the addresses given here, C(dhcp) to obtain an address automatically.
      - A C(dhcp) device keeps its own address, netmask and gateway beside the mode, as
        C(sondar-cli set --dhcp) writes them.
    type: str
    required: true
    choices: [static, dhcp]
  address:
    description:
      - The device's address; required with C(mode=static), not taken with C(mode=dhcp).
    type: str
  netmask:
    description:
      - The netmask (contiguous, for example C(255.255.255.0)); by default the device's own.
    type: str
  gateway:
    description:
      - The gateway, C(0.0.0.0) for none or an address inside the subnet; by default the
        device's own.
    type: str
  reboot:
    description:
      - Reboot the device after writing, so that the settings take effect.
      - With C(false) they take effect at its next restart.
    type: bool
    default: true
attributes:
  check_mode:
    support: full
    description: Reads the device only, and returns what would be written.
  diff_mode:
    support: full
    description: The device's settings before and after.
'''

EXAMPLES = r'''
- name: Give the boiler room's controller its address
  orlanso.sondar.sondar_settings:
    mac: 00-1A-2B-3C-4D-01
    mode: static
    address: 10.77.1.50
    netmask: 255.255.255.0
    gateway: 10.77.1.1

- name: Let a device obtain its address by DHCP, rebooted later
  orlanso.sondar.sondar_settings:
    mac: 00-1a-2b-3c-4d-04
    mode: dhcp
    reboot: false
'''

RETURN = r'''
ip:
  description: The address the device answered the discovery from.
  returned: always
  type: str
  sample: 10.77.1.2
mac:
  description: The device's MAC address, as sondar-cli writes it.
  returned: always
  type: str
  sample: 00-1A-2B-3C-4D-01
before:
  description: The settings read from the device before anything was written.
  returned: always
  type: dict
  sample: {"mode": "static", "address": "10.77.1.2", "netmask": "255.255.255.0", "gateway": "10.77.1.1"}
after:
  description:
    - The settings written (equal to C(before) when nothing was), or in check mode the ones
      that would be.
  returned: always
  type: dict
  sample: {"mode": "static", "address": "10.77.1.50", "netmask": "255.255.255.0", "gateway": "10.77.1.1"}
rebooted:
  description: Whether a reboot was sent after the write.
  returned: always
  type: bool
status:
  description: The exit status of C(sondar-cli) when it failed (see its README).
  returned: failure
  type: int
  sample: 3
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.orlanso.sondar.plugins.module_utils.sondar_cli import (
    SondarCli, common_argument_spec, normal_mac, settings_of, settings_text)


def wanted_settings(before, params):
    """The settings the device should have: its own, with the mode and each
    address given in `params` in their place."""
    wanted = dict(before)
    wanted['mode'] = params['mode']
    for key in ('address', 'netmask', 'gateway'):
        if params.get(key) is not None:
            wanted[key] = params[key]
    return wanted


def set_args(params):
    """sondar-cli set's arguments for the wanted settings (the device's
    options come after them)."""
    args = ['set', params['mac']]
    if params['mode'] == 'dhcp':
        args.append('--dhcp')
    else:
        args += ['--static', params['address']]
        for key in ('netmask', 'gateway'):
            if params.get(key) is not None:
                args += ['--' + key, params[key]]
    if not params['reboot']:
        args.append('--no-reboot')
    return args + ['--format', 'json']


def settings_diff(mac, before, after):
    return dict(before_header='%s (read)' % mac, after_header='%s (wanted)' % mac,
                before=settings_text(mac, before), after=settings_text(mac, after))


def run_module():
    argument_spec = common_argument_spec()
    argument_spec.update(
        mac=dict(type='str', required=True),
        mode=dict(type='str', required=True, choices=['static', 'dhcp']),
        address=dict(type='str'),
        netmask=dict(type='str'),
        gateway=dict(type='str'),
        reboot=dict(type='bool', default=True),
    )
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True,
                           required_if=[('mode', 'static', ['address'])])
    params = module.params
    if params['mode'] == 'dhcp' and any(params.get(key) is not None for key in ('address', 'netmask', 'gateway')):
        module.fail_json(msg='A dhcp device keeps its own addresses: address, netmask and gateway are for '
                             'mode=static.')
    cli = SondarCli(module)

    dummy, read, dummy = cli.run_json(['get', params['mac'], '--format', 'json'] + cli.search_args(), empty={})
    mac = read.get('mac') or normal_mac(params['mac'])
    before = settings_of(read)
    wanted = wanted_settings(before, params)
    result = dict(ip=read.get('ip'), mac=mac, before=before, after=wanted, rebooted=False,
                  changed=wanted != before)
    if module._diff:
        result['diff'] = settings_diff(mac, before, wanted)
    if not result['changed'] or module.check_mode:
        module.exit_json(**result)

    dummy, written, dummy = cli.run_json(set_args(params) + cli.search_args(), empty={})
    result.update(ip=written.get('ip') or result['ip'], before=settings_of(written.get('before')) or before,
                  after=settings_of(written.get('after')) or wanted, rebooted=bool(written.get('rebooted')))
    if module._diff:
        result['diff'] = settings_diff(mac, result['before'], result['after'])
    module.exit_json(**result)


def main():
    run_module()


if __name__ == '__main__':
    main()
