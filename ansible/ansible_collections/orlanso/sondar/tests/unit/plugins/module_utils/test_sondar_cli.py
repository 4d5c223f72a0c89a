# -*- coding: utf-8 -*-
# The shared helper: how it builds sondar-cli's command line, reads its
# JSON and turns its exit status and sentence into a module failure.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import pytest

from ansible_collections.orlanso.sondar.plugins.module_utils import sondar_cli
from ansible_collections.orlanso.sondar.tests.unit.plugins.recorded_cli import (
    EXECUTABLE, ModuleEnded, RecordedCli, recorded, recorded_json)


class FakeModule(object):
    """Just what SondarCli uses of an AnsibleModule."""

    def __init__(self, params, runs=()):
        self.params = dict(dict(executable=None, wait=None, local=[], timeout=None), **params)
        self.cli = RecordedCli(runs)

    def get_bin_path(self, name, required=False):
        return EXECUTABLE

    def run_command(self, args, data=None, binary_data=False):
        return self.cli.run_command(args, data=data)

    def fail_json(self, **result):
        raise ModuleEnded(result, True)


@pytest.mark.parametrize('stderr, sentences', [
    ('', []),
    ('sondar-cli: The device 10.77.1.5 refused the settings; no reboot was sent.\n',
     ['The device 10.77.1.5 refused the settings; no reboot was sent.']),
    # a rejected plan: a line per problem, then the verdict
    (recorded('apply-rejected')['stderr'],
     ["standard input: line 2: The address '10.77.1.300' is not a dotted-decimal IPv4 address (10.1.2.3).",
      'standard input: line 4: The MAC address 00-1A-2B-3C-4D-03 is already planned on line 3.',
      'The plan is rejected; nothing was sent.']),
    # a line without the program's name is kept whole; blank lines go
    ('something else\n\n  \n', ['something else']),
])
def test_the_sentences_are_sondar_clis_lines_without_its_name(stderr, sentences):
    assert sondar_cli.sentences_of(stderr) == sentences
    assert sondar_cli.sentence_of(stderr) == ' '.join(sentences)


@pytest.mark.parametrize('status, stderr, message', [
    (3, 'sondar-cli: The device 10.77.1.5 refused the settings; no reboot was sent.\n',
     'The device 10.77.1.5 refused the settings; no reboot was sent.'),
    (4, '', 'sondar-cli ended with status 4: no answer from the device.'),
    (99, '', 'sondar-cli ended with status 99: an unknown exit status.'),
])
def test_a_failure_says_sondar_clis_sentence_or_what_its_status_means(status, stderr, message):
    assert sondar_cli.failure_message(status, stderr) == message


@pytest.mark.parametrize('mac, normal', [
    ('00-1A-2B-3C-4D-5E', '00-1A-2B-3C-4D-5E'),
    ('00:1a:2b:3c:4d:5e', '00-1A-2B-3C-4D-5E'),
    (' 00-1a-2b-3c-4d-5e ', '00-1A-2B-3C-4D-5E'),
    (None, ''),
])
def test_mac_addresses_are_compared_as_sondar_cli_writes_them(mac, normal):
    assert sondar_cli.normal_mac(mac) == normal


@pytest.mark.parametrize('params, timeout, args', [
    ({}, True, []),
    ({'wait': 2.0}, True, ['--wait', '2']),
    ({'wait': 0.5, 'local': ['10.77.1.1', '10.77.2.1'], 'timeout': 3.0}, True,
     ['--wait', '0.5', '--local', '10.77.1.1', '--local', '10.77.2.1', '--timeout', '3']),
    # find has no --timeout
    ({'wait': 1.0, 'timeout': 3.0}, False, ['--wait', '1']),
])
def test_the_search_options_become_sondar_clis(params, timeout, args):
    assert sondar_cli.SondarCli(FakeModule(params)).search_args(timeout=timeout) == args


@pytest.mark.parametrize('settings, text', [
    ({'mode': 'static', 'address': '10.77.1.2', 'netmask': '255.255.255.0', 'gateway': '10.77.1.1'},
     '00-1A-2B-3C-4D-01:\n  mode: static\n  address: 10.77.1.2\n  netmask: 255.255.255.0\n  gateway: 10.77.1.1\n'),
    (None, '00-1A-2B-3C-4D-01:\n  (not read)\n'),
])
def test_settings_are_shown_a_value_per_line(settings, text):
    assert sondar_cli.settings_text('00-1A-2B-3C-4D-01', settings) == text


def test_the_settings_of_an_object_are_its_four_members():
    assert sondar_cli.settings_of(recorded_json('get-static')) == {
        'mode': 'static', 'address': '10.77.1.2', 'netmask': '255.255.255.0', 'gateway': '10.77.1.1'}
    assert sondar_cli.settings_of(None) is None


@pytest.mark.parametrize('run, accept', [('find', (0,)), ('get-all-one-unreadable', (0, 5))])
def test_an_accepted_status_gives_the_json(run, accept):
    module = FakeModule({'wait': 1.0}, [run])
    args = recorded(run)['args']
    status, value, err = sondar_cli.SondarCli(module).run_json(args, accept=accept)
    assert status == recorded(run)['status']
    assert isinstance(value, list) and value
    assert err == recorded(run)['stderr']


@pytest.mark.parametrize('run, status, message', [
    ('find-without-port-23', 7,
     'Cannot open UDP port 23 of 10.77.1.1: binding port 23 needs root or CAP_NET_BIND_SERVICE.'),
    ('get-not-found', 6, 'No device with MAC address 00-1A-2B-3C-4D-99 answered the discovery within 1 s.'),
    ('set-refused', 3, 'The device 10.77.1.5 refused the settings; no reboot was sent.'),
    ('get-all-one-unreadable', 5, 'The device 10.77.1.6 did not answer config.get with readable settings.'),
])
def test_any_other_status_fails_with_it_and_the_sentence(run, status, message):
    module = FakeModule({}, [run])
    with pytest.raises(ModuleEnded) as ended:
        sondar_cli.SondarCli(module).run_json(recorded(run)['args'])
    assert ended.value.result['msg'] == message
    assert ended.value.result['status'] == status
    assert ended.value.result['cmd'] == [EXECUTABLE] + recorded(run)['args']


def test_output_that_is_not_json_fails():
    module = FakeModule({})
    with pytest.raises(ModuleEnded) as ended:
        sondar_cli.SondarCli(module).parse('IP address  MAC address\n', ['find'])
    assert ended.value.result['msg'].startswith('sondar-cli find printed no JSON')


@pytest.mark.parametrize('name, mode', [('missing', None), ('not-executable', 0o644), ('a-folder', 'folder')])
def test_an_executable_given_must_be_one(tmp_path, name, mode):
    path = tmp_path / name
    if mode == 'folder':
        path.mkdir(mode=0o755)
    elif mode is not None:
        path.write_text(u'#!/bin/sh\n')
        path.chmod(mode)
    path = str(path)
    with pytest.raises(ModuleEnded) as ended:
        sondar_cli.SondarCli(FakeModule({'executable': path}))
    assert ended.value.result['msg'] == '%s is not an executable file.' % path
