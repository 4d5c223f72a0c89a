# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.orlanso.sondar.plugins.modules import sondar_settings
from ansible_collections.orlanso.sondar.tests.unit.plugins.recorded_cli import recorded_json

DEVICE_1 = '00-1A-2B-3C-4D-01'
DEVICE_3 = '00-1A-2B-3C-4D-03'
DEVICE_4 = '00-1A-2B-3C-4D-04'
DEVICE_6 = '00-1A-2B-3C-4D-06'
AS_IT_IS = {'mode': 'static', 'address': '10.77.1.2', 'netmask': '255.255.255.0', 'gateway': '10.77.1.1'}
MOVED = dict(AS_IT_IS, address='10.77.1.50')


def settings(name):
    read = recorded_json(name)
    return dict((key, read[key]) for key in ('mode', 'address', 'netmask', 'gateway'))


# What the module decides from what it read: (wanted, check mode, runs,
# changed, before, after, rebooted).
DECISIONS = {
    'has them already': (
        dict(mac=DEVICE_1, mode='static', address='10.77.1.2', netmask='255.255.255.0', gateway='10.77.1.1'),
        False, ['get-static'], False, AS_IT_IS, AS_IT_IS, False),
    'has them already, netmask and gateway its own': (
        dict(mac=DEVICE_1, mode='static', address='10.77.1.2'),
        False, ['get-static'], False, AS_IT_IS, AS_IT_IS, False),
    'dhcp already': (
        dict(mac=DEVICE_3, mode='dhcp'), False, ['get-dhcp'], False, settings('get-dhcp'), settings('get-dhcp'), False),
    'a new address': (
        dict(mac=DEVICE_1, mode='static', address='10.77.1.50', netmask='255.255.255.0', gateway='10.77.1.1'),
        False, ['get-static', 'set-static'], True, AS_IT_IS, MOVED, True),
    'a new address, check mode': (
        dict(mac=DEVICE_1, mode='static', address='10.77.1.50', netmask='255.255.255.0', gateway='10.77.1.1'),
        True, ['get-static'], True, AS_IT_IS, MOVED, False),
    'already there, check mode': (
        dict(mac=DEVICE_1, mode='static', address='10.77.1.2'), True, ['get-static'], False, AS_IT_IS, AS_IT_IS,
        False),
    'dhcp, not rebooted': (
        dict(mac=DEVICE_6, mode='dhcp', reboot=False), False, ['get-static-6', 'set-dhcp-no-reboot'], True,
        settings('get-static-6'), dict(settings('get-static-6'), mode='dhcp'), False),
}


@pytest.mark.parametrize('case', sorted(DECISIONS))
def test_the_device_is_written_only_when_its_settings_differ(run_module, case):
    params, check_mode, runs, changed, before, after, rebooted = DECISIONS[case]
    ended = run_module(sondar_settings, dict(params, wait=1), runs, check_mode=check_mode)
    assert not ended.failed, ended.result
    assert ended.result['changed'] is changed
    assert ended.result['before'] == before
    assert ended.result['after'] == after
    assert ended.result['rebooted'] is rebooted
    assert ended.result['mac'] == params['mac']
    assert 'diff' not in ended.result


@pytest.mark.parametrize('check_mode, runs', [(False, ['get-static', 'set-static']), (True, ['get-static'])])
def test_the_diff_shows_each_value_before_and_after(run_module, check_mode, runs):
    params = dict(mac=DEVICE_1, mode='static', address='10.77.1.50', netmask='255.255.255.0', gateway='10.77.1.1',
                  wait=1)
    ended = run_module(sondar_settings, params, runs, check_mode=check_mode, diff=True)
    assert ended.result['diff'] == {
        'before_header': DEVICE_1 + ' (read)', 'after_header': DEVICE_1 + ' (wanted)',
        'before': DEVICE_1 + ':\n  mode: static\n  address: 10.77.1.2\n  netmask: 255.255.255.0\n'
                             '  gateway: 10.77.1.1\n',
        'after': DEVICE_1 + ':\n  mode: static\n  address: 10.77.1.50\n  netmask: 255.255.255.0\n'
                            '  gateway: 10.77.1.1\n',
    }


@pytest.mark.parametrize('params, runs, status, message', [
    (dict(mac=DEVICE_4, mode='static', address='10.77.1.52'), ['get-refusing', 'set-refused'], 3,
     'The device 10.77.1.5 refused the settings; no reboot was sent.'),
    (dict(mac=DEVICE_1, mode='static', address='10.77.1.255'), ['get-static', 'set-invalid'], 2,
     'The address 10.77.1.255 is the broadcast address of the subnet 10.77.1.0/24.'),
    (dict(mac='00-1A-2B-3C-4D-99', mode='dhcp'), ['get-not-found'], 6,
     'No device with MAC address 00-1A-2B-3C-4D-99 answered the discovery within 1 s.'),
])
def test_a_failure_has_sondar_clis_status_and_sentence(run_module, params, runs, status, message):
    ended = run_module(sondar_settings, dict(params, wait=1), runs)
    assert ended.failed
    assert ended.result['status'] == status
    assert ended.result['msg'] == message


@pytest.mark.parametrize('params, message', [
    (dict(mac=DEVICE_3, mode='dhcp', address='10.77.1.9'),
     'A dhcp device keeps its own addresses: address, netmask and gateway are for mode=static.'),
    (dict(mac=DEVICE_1, mode='static', netmask='255.255.255.0'), 'mode is static but all of the following are '
                                                                 'missing: address'),
])
def test_options_that_do_not_go_together_fail_before_anything_is_run(run_module, params, message):
    ended = run_module(sondar_settings, params, [])
    assert ended.failed
    assert ended.result['msg'] == message
