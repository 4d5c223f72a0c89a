#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: sondar_devices
short_description: List the devices that answer the discovery on a site
description:
  - Runs C(sondar-cli find) on the managed host (the site's box) and returns every device
    that answered, with the members that C(find --format json) prints.
  - With C(settings=true) it also reads each configurable device's present IP settings
    (C(sondar-cli get --all)).
  - It never changes anything; devices are only asked for their discovery answer and, with
    C(settings=true), their settings (C(config.get)).
version_added: '1.0.0'
author: Orlanso (@orlanso)
extends_documentation_fragment:
  - orlanso.sondar.sondar_cli
options:
  settings:
    description:
      - Also read the IP settings of every configurable device that answered, into its
        C(settings).
      - A device that cannot be read gets C(settings=null) and a warning with the reason.
    type: bool
    default: false
attributes:
  check_mode:
    support: full
    description: The module changes nothing; it runs the same in check mode.
'''

EXAMPLES = r'''
- name: List the site's devices and their settings
  orlanso.sondar.sondar_devices:
    settings: true
    wait: 2
  register: site

- name: Show the devices that cannot be configured
  ansible.builtin.debug:
    msg: "{{ site.devices | rejectattr('configurable') | map(attribute='mac') | list }}"
'''

RETURN = r'''
devices:
  description:
    - Every device that answered, in the order they answered, as C(sondar-cli find --format json)
      prints it.
  returned: always
  type: list
  elements: dict
  contains:
    ip:
      description: The address it answered from.
      type: str
      sample: 10.77.1.2
    mac:
      description: Its MAC address.
      type: str
      sample: 00-1A-2B-3C-4D-01
    serial:
      description: Its serial number.
      type: int
      sample: 42
    version:
      description: Its version as a number.
      type: int
      sample: 131094
    versionText:
      description: Its version as text.
      type: str
      sample: '2.16'
    description:
      description: Its description.
      type: str
      sample: Boiler room controller
    local:
      description: The local address that heard it.
      type: str
      sample: 10.77.1.1
    configurable:
      description: Whether its version lets its settings be configured.
      type: bool
    reach:
      description: C(direct), C(shared) or C(foreign), as C(sondar-cli find) explains.
      type: str
      sample: direct
    settings:
      description:
        - With C(settings=true), a configurable device's present settings, null when they could
          not be read; absent otherwise.
      type: dict
      returned: when C(settings=true) and the device is configurable
      sample: {"mode": "static", "address": "10.77.1.2", "netmask": "255.255.255.0", "gateway": "10.77.1.1"}
'''

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.orlanso.sondar.plugins.module_utils.sondar_cli import (
    SondarCli, common_argument_spec, normal_mac, sentences_of, settings_of)

# get --all's statuses that still print the devices it could read: a device
# refused, did not answer, answered unreadably, or could not be reached
# safely (each told on standard error); 6: no configurable device at all.
PARTIAL_READ_STATUSES = (0, 3, 4, 5, 6, 8)


def with_settings(devices, read):
    """The devices, each configurable one with the settings `read` (the
    objects get --all printed) has for its MAC address, or None."""
    by_mac = dict((normal_mac(item.get('mac')), settings_of(item)) for item in read or [])
    listed = []
    for device in devices:
        device = dict(device)
        if device.get('configurable'):
            device['settings'] = by_mac.get(normal_mac(device.get('mac')))
        listed.append(device)
    return listed


def run_module():
    argument_spec = common_argument_spec()
    argument_spec.update(settings=dict(type='bool', default=False))
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)
    cli = SondarCli(module)

    dummy, devices, dummy = cli.run_json(['find', '--format', 'json'] + cli.search_args(timeout=False), empty=[])
    if module.params['settings']:
        dummy, read, err = cli.run_json(['get', '--all', '--format', 'json'] + cli.search_args(),
                                        accept=PARTIAL_READ_STATUSES, empty=[])
        devices = with_settings(devices, read)
        for said in sentences_of(err):
            module.warn(said)
    module.exit_json(changed=False, devices=devices)


def main():
    run_module()


if __name__ == '__main__':
    main()
