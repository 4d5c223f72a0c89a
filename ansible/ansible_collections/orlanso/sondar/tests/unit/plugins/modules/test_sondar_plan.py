# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.orlanso.sondar.plugins.modules import sondar_plan
from ansible_collections.orlanso.sondar.tests.unit.plugins.recorded_cli import recorded, recorded_json

BOX = '10.77.1.1'
# The plan of the recorded runs apply-*: device 1 to a new address, device 3
# (on dhcp already) to dhcp.
PLAN = [
    {'mac': '00-1A-2B-3C-4D-01', 'mode': 'static', 'address': '10.77.1.61', 'netmask': '255.255.255.0',
     'gateway': BOX},
    {'mac': '00-1A-2B-3C-4D-03', 'mode': 'dhcp'},
]
MIXED = [
    {'mac': '00-1A-2B-3C-4D-06', 'mode': 'static', 'address': '10.77.1.60', 'netmask': '255.255.255.0',
     'gateway': BOX},
    {'mac': '00-1A-2B-3C-4D-03', 'mode': 'dhcp'},
    {'mac': '00-1A-2B-3C-4D-04', 'mode': 'static', 'address': '10.77.1.62', 'netmask': '255.255.255.0',
     'gateway': BOX},
    {'mac': '00-1A-2B-3C-4D-02', 'mode': 'static', 'address': '10.77.1.63', 'netmask': '255.255.255.0',
     'gateway': BOX},
    {'mac': '00-1A-2B-3C-4D-99', 'mode': 'static', 'address': '10.77.1.64', 'netmask': '255.255.255.0',
     'gateway': BOX},
]

# What the module decides from the report: (params, check mode, run,
# changed, outcomes of the plan rows).
DECISIONS = {
    'written and verified': (dict(plan=PLAN, verify_wait=5), False, 'apply-verified', True,
                             {'verified': 1, 'unchanged': 1}),
    'the same plan again': (dict(plan=PLAN, verify_wait=5), False, 'apply-unchanged', False, {'unchanged': 2}),
    'check mode, as apply --dry-run reads no device': (dict(plan=PLAN), True, 'apply-dry-run', True,
                                                       {'would-apply': 2}),
    'check mode, one to write': (dict(plan=PLAN), True, 'apply-dry-run-reads-devices', True,
                                 {'would-apply': 1, 'unchanged': 1}),
    'check mode, all as planned': (dict(plan=PLAN), True, 'apply-dry-run-reads-devices-unchanged', False,
                                   {'unchanged': 2}),
}


@pytest.mark.parametrize('case', sorted(DECISIONS))
def test_changed_is_whether_a_device_was_or_would_be_written(run_module, case):
    params, check_mode, run, changed, outcomes = DECISIONS[case]
    ended = run_module(sondar_plan, dict(params, wait=1), [run], check_mode=check_mode)
    assert not ended.failed, ended.result
    assert ended.result['changed'] is changed
    assert ended.result['outcomes'] == outcomes
    assert ended.result['rows'] == recorded_json(run)
    assert ended.result['failed_rows'] == []
    # The inline plan goes to apply as the CSV it reads.
    assert ended.calls[0]['stdin'] == recorded(run)['stdin']


def test_a_plan_that_did_not_end_as_asked_fails_naming_each_row_after_the_whole_plan_ran(run_module):
    ended = run_module(sondar_plan, dict(plan=MIXED, wait=1, verify_wait=5), ['apply-mixed'])
    assert ended.failed
    assert ended.result['status'] == 1
    # one device was written and verified before the others failed
    assert ended.result['changed'] is True
    assert ended.result['rows'] == recorded_json('apply-mixed')
    assert [row['mac'] for row in ended.result['failed_rows']] == [
        '00-1A-2B-3C-4D-04', '00-1A-2B-3C-4D-02', '00-1A-2B-3C-4D-99']
    assert ended.result['msg'] == (
        '3 of the 5 plan rows did not end verified or unchanged: '
        '00-1A-2B-3C-4D-04 refused (The device 10.77.1.5 refused the settings; no reboot was sent.); '
        '00-1A-2B-3C-4D-02 not-configurable (The device 10.77.1.3 has version 2.15, too old for its settings to '
        'be configured (from 0x20016 on). Nothing was sent to it.); '
        '00-1A-2B-3C-4D-99 not-found (No device with this MAC address answered the discovery within 1 s.)')


def test_a_rejected_plan_fails_with_each_problem(run_module):
    plan = [
        {'mac': '00-1A-2B-3C-4D-01', 'mode': 'static', 'address': '10.77.1.300', 'netmask': '255.255.255.0',
         'gateway': BOX},
        {'mac': '00-1A-2B-3C-4D-03', 'mode': 'dhcp'},
        {'mac': '00-1A-2B-3C-4D-03', 'mode': 'static', 'address': '10.77.1.65', 'netmask': '255.255.255.0',
         'gateway': BOX},
    ]
    ended = run_module(sondar_plan, dict(plan=plan, wait=1), ['apply-rejected'])
    assert ended.failed
    assert ended.result['status'] == 2
    assert not ended.result.get('changed')
    assert ended.result['msg'] == (
        "standard input: line 2: The address '10.77.1.300' is not a dotted-decimal IPv4 address (10.1.2.3). "
        'standard input: line 4: The MAC address 00-1A-2B-3C-4D-03 is already planned on line 3. '
        'The plan is rejected; nothing was sent.')


def test_a_plan_file_on_the_box_is_given_to_apply_by_its_path(run_module, tmp_path):
    plan_file = tmp_path / 'site.csv'
    plan_file.write_text(recorded('apply-verified')['stdin'])
    run = recorded('apply-verified')
    # The recorded run read its plan from standard input; this one reads the file.
    played = dict(run, args=['apply', str(plan_file)] + run['args'][2:])
    ended = run_module(sondar_plan, dict(plan_file=str(plan_file), wait=1, verify_wait=5), [played])
    assert not ended.failed, ended.result
    assert ended.calls[0]['stdin'] is None
    assert ended.result['changed'] is True


@pytest.mark.parametrize('params, check_mode, args', [
    (dict(plan_file='/etc/site.csv', undo='/var/lib/undo.csv', parallel=4, verify_wait=60.0), False,
     ['apply', '/etc/site.csv', '--format', 'json', '--undo', '/var/lib/undo.csv', '--parallel', '4',
      '--verify-wait', '60']),
    # a dry run writes no undo file
    (dict(plan_file=None, undo='/var/lib/undo.csv', parallel=None, verify_wait=None), True,
     ['apply', '-', '--format', 'json', '--dry-run']),
])
def test_the_options_become_applys(params, check_mode, args):
    assert sondar_plan.apply_args(params, check_mode) == args


@pytest.mark.parametrize('outcome, detail, written', [
    ('verified', '', True),
    ('reverted', '', True),
    ('lost', '', True),
    ('applied', '', True),
    ('written-not-rebooted', '', True),
    ('refused', 'The device 10.77.1.5 refused the settings; no reboot was sent.', False),
    ('refused', 'The device 10.77.1.5 took the settings but refused the reboot; they take effect at its next '
                'restart.', True),
    ('unchanged', '', False),
    ('not-started', '', False),
    ('address-in-use', '', False),
    ('unreachable', '', False),
])
def test_a_row_was_written_when_its_device_was_sent_its_settings(outcome, detail, written):
    assert sondar_plan.was_written({'outcome': outcome, 'detail': detail}) is written


def test_the_diff_shows_each_planned_device_before_and_after(run_module):
    ended = run_module(sondar_plan, dict(plan=PLAN, wait=1, verify_wait=5), ['apply-verified'], diff=True)
    assert ended.result['diff'] == {
        'before_header': 'devices (read)', 'after_header': 'devices (planned)',
        'before': ('00-1A-2B-3C-4D-01:\n  mode: static\n  address: 10.77.1.50\n  netmask: 255.255.255.0\n'
                   '  gateway: 10.77.1.1\n'
                   '00-1A-2B-3C-4D-03:\n  mode: dhcp\n  address: 10.77.1.4\n  netmask: 255.255.255.0\n'
                   '  gateway: 10.77.1.1\n'),
        'after': ('00-1A-2B-3C-4D-01:\n  mode: static\n  address: 10.77.1.61\n  netmask: 255.255.255.0\n'
                  '  gateway: 10.77.1.1\n'
                  '00-1A-2B-3C-4D-03:\n  mode: dhcp\n  address: 10.77.1.4\n  netmask: 255.255.255.0\n'
                  '  gateway: 10.77.1.1\n'),
    }


def test_the_check_mode_diff_shows_the_planned_settings_after(run_module):
    ended = run_module(sondar_plan, dict(plan=PLAN, wait=1), ['apply-dry-run-reads-devices'], check_mode=True,
                       diff=True)
    diff = ended.result['diff']
    assert diff['before'].startswith('00-1A-2B-3C-4D-01:\n  mode: static\n  address: 10.77.1.50\n')
    assert diff['after'].startswith('00-1A-2B-3C-4D-01:\n  mode: static\n  address: 10.77.1.61\n')
    # the device on dhcp already shows no change
    assert diff['before'].split('00-1A-2B-3C-4D-03:')[1] == diff['after'].split('00-1A-2B-3C-4D-03:')[1]


@pytest.mark.parametrize('params, message', [
    (dict(), 'one of the following is required: plan, plan_file'),
    (dict(plan=PLAN, plan_file='/etc/site.csv'), 'parameters are mutually exclusive: plan|plan_file'),
    (dict(plan=[{'mac': '00-1A-2B-3C-4D-01'}]), 'missing required arguments: mode found in plan'),
])
def test_a_plan_must_be_given_once(run_module, params, message):
    ended = run_module(sondar_plan, params, [])
    assert ended.failed
    assert ended.result['msg'] == message


def test_the_check_mode_diff_shows_the_planned_settings_also_where_apply_read_nothing(run_module):
    ended = run_module(sondar_plan, dict(plan=PLAN, wait=1), ['apply-dry-run'], check_mode=True, diff=True)
    assert ended.result['diff']['before'] == '00-1A-2B-3C-4D-01:\n  (not read)\n00-1A-2B-3C-4D-03:\n  (not read)\n'
    assert ended.result['diff']['after'] == ('00-1A-2B-3C-4D-01:\n  mode: static\n  address: 10.77.1.61\n'
                                             '  netmask: 255.255.255.0\n  gateway: 10.77.1.1\n'
                                             '00-1A-2B-3C-4D-03:\n  mode: dhcp\n')
