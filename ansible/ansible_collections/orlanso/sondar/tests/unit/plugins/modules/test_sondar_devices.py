# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.orlanso.sondar.plugins.modules import sondar_devices
from ansible_collections.orlanso.sondar.tests.unit.plugins.recorded_cli import recorded_json

UNREADABLE = '00-1A-2B-3C-4D-05'
TOO_OLD = '00-1A-2B-3C-4D-02'


def settings_by_mac(read):
    return dict((item['mac'], dict((key, item[key]) for key in ('mode', 'address', 'netmask', 'gateway')))
                for item in read)


@pytest.mark.parametrize('check_mode', [False, True])
def test_the_devices_are_finds_json_and_nothing_changes(run_module, check_mode):
    ended = run_module(sondar_devices, {'wait': 1}, ['find'], check_mode=check_mode)
    assert not ended.failed
    assert ended.result['changed'] is False
    assert ended.result['devices'] == recorded_json('find')
    assert ended.result['warnings'] == ()


def test_settings_are_added_to_each_configurable_device(run_module):
    ended = run_module(sondar_devices, {'wait': 1, 'settings': True}, ['find', 'get-all-one-unreadable'])
    assert not ended.failed
    read = settings_by_mac(recorded_json('get-all-one-unreadable'))
    devices = ended.result['devices']
    assert [device['mac'] for device in devices] == [device['mac'] for device in recorded_json('find')]
    for device in devices:
        if device['mac'] == TOO_OLD:
            # not configurable: nothing was read, and nothing is claimed
            assert 'settings' not in device
        elif device['mac'] == UNREADABLE:
            assert device['settings'] is None
        else:
            assert device['settings'] == read[device['mac']]
    # The device that could not be read is told, with sondar-cli's sentence.
    assert ended.result['warnings'] == ('The device 10.77.1.6 did not answer config.get with readable settings.',)


def test_a_failed_search_fails_with_its_status_and_sentence(run_module):
    ended = run_module(sondar_devices, {'wait': 1}, ['find-without-port-23'])
    assert ended.failed
    assert ended.result['status'] == 7
    assert ended.result['msg'] == ('Cannot open UDP port 23 of 10.77.1.1: binding port 23 needs root or '
                                   'CAP_NET_BIND_SERVICE.')
