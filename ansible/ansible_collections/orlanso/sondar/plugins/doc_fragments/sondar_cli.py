# -*- coding: utf-8 -*-
# The options that every module of orlanso.sondar takes, documented once.

from __future__ import absolute_import, division, print_function
__metaclass__ = type


class ModuleDocFragment(object):

    DOCUMENTATION = r'''
options:
  executable:
    description:
      - The path of C(sondar-cli) on the managed host.
      - By default it is looked for on the C(PATH).
    type: path
  wait:
    description:
      - How long the discovery listens, in seconds (fractions allowed).
      - By default C(sondar-cli)'s own, 3 s.
    type: float
  local:
    description:
      - Send the discovery and reach the devices from these local addresses of the
        managed host only (C(--local)), for example the address of the interface on
        the devices' network.
      - By default every local IPv4 address.
    type: list
    elements: str
    default: []
  timeout:
    description:
      - The limit of connecting to a device and of its answer, in seconds.
      - By default C(sondar-cli)'s own, 10 s to connect and 5 s for the answer.
    type: float
notes:
  - C(sondar-cli) binds UDP port 23 and broadcasts on the managed host's networks;
    it needs root (C(become)), or the capabilities its README names.
  - The orlanso.sondar.sondar_cli role installs C(sondar-cli).
requirements:
  - C(sondar-cli) on the managed host
'''
