# -*- coding: utf-8 -*-
# Runs sondar-cli on the managed host for the modules of orlanso.sondar:
# one place that builds its command line from the options the modules share,
# reads its JSON and turns a failure (its exit status and the sentence it
# wrote on standard error) into fail_json.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os

PROGRAM = 'sondar-cli'

# sondar-cli starts each failure sentence with its name.
SENTENCE_PREFIX = PROGRAM + ': '

# What each exit status means, for a failure that came without a sentence.
STATUS_MEANINGS = {
    1: 'a row of the plan did not end as asked',
    2: 'bad command line, invalid value or rejected plan: nothing was sent to any device',
    3: 'the device refused the settings or the reboot',
    4: 'no answer from the device',
    5: 'an answer that is not readable settings',
    6: 'the device was not found, or its version cannot be configured',
    7: 'the discovery sockets could not be opened',
    8: 'the device cannot be reached safely by its MAC address',
    130: 'interrupted (SIGINT)',
    143: 'interrupted (SIGTERM)',
}

SETTINGS_KEYS = ('mode', 'address', 'netmask', 'gateway')


def common_argument_spec():
    """The options every module of the collection takes: which sondar-cli,
    and how it finds and reaches the devices."""
    return dict(
        executable=dict(type='path'),
        wait=dict(type='float'),
        local=dict(type='list', elements='str', default=[]),
        timeout=dict(type='float'),
    )


def sentences_of(stderr):
    """The lines sondar-cli wrote on standard error, without its name in
    front: one sentence per failure (get tells each device it could not
    read, a rejected plan each problem)."""
    lines = []
    for line in (stderr or '').splitlines():
        line = line.strip()
        if line.startswith(SENTENCE_PREFIX):
            line = line[len(SENTENCE_PREFIX):]
        if line:
            lines.append(line)
    return lines


def sentence_of(stderr):
    """What sondar-cli said on standard error, as one text."""
    return ' '.join(sentences_of(stderr))


def failure_message(status, stderr):
    """The message of a failed run: sondar-cli's own sentence, else what its
    exit status means."""
    said = sentence_of(stderr)
    if said:
        return said
    meaning = STATUS_MEANINGS.get(status, 'an unknown exit status')
    return '%s ended with status %d: %s.' % (PROGRAM, status, meaning)


def seconds_text(value):
    """A number of seconds as sondar-cli reads it: 3, 0.5."""
    return '%g' % value


def normal_mac(mac):
    """A MAC address as sondar-cli prints it (00-1A-2B-3C-4D-5E), whichever
    way it was written."""
    return (mac or '').strip().replace(':', '-').upper()


def settings_of(value):
    """The four settings of an object sondar-cli printed, or None."""
    if not isinstance(value, dict):
        return None
    return dict((key, value.get(key)) for key in SETTINGS_KEYS)


def settings_text(mac, settings):
    """One device's settings as lines of a diff: its MAC address, then a line
    per value known, so that a diff shows each value that changes."""
    lines = ['%s:' % mac]
    if settings is None:
        lines.append('  (not read)')
    else:
        lines.extend('  %s: %s' % (key, settings[key]) for key in SETTINGS_KEYS if settings.get(key) is not None)
    return '\n'.join(lines) + '\n'


class SondarCli(object):
    """sondar-cli on the managed host, run for one module."""

    def __init__(self, module):
        self.module = module
        self.executable = self._find_executable()

    def _find_executable(self):
        path = self.module.params.get('executable')
        if not path:
            return self.module.get_bin_path(PROGRAM, required=True)
        if not (os.path.isfile(path) and os.access(path, os.X_OK)):
            self.module.fail_json(msg='%s is not an executable file.' % path)
        return path

    def search_args(self, timeout=True):
        """--wait, --local and (where the command has it) --timeout, from the
        module's options."""
        params = self.module.params
        args = []
        if params.get('wait') is not None:
            args += ['--wait', seconds_text(params['wait'])]
        for address in params.get('local') or []:
            args += ['--local', address]
        if timeout and params.get('timeout') is not None:
            args += ['--timeout', seconds_text(params['timeout'])]
        return args

    def run(self, args, data=None, accept=(0,)):
        """Runs sondar-cli with `args` (and `data` on its standard input);
        fails the module unless its exit status is one of `accept`.
        Returns (status, stdout, stderr)."""
        command = [self.executable] + list(args)
        status, out, err = self.module.run_command(command, data=data, binary_data=data is not None)
        if status not in accept:
            self.fail(status, err, command, out)
        return status, out, err

    def run_json(self, args, data=None, accept=(0,), empty=None):
        """As run(), with standard output read as JSON (`empty` when it is
        empty). Returns (status, value, stderr)."""
        status, out, err = self.run(args, data=data, accept=accept)
        return status, self.parse(out, args, empty), err

    def parse(self, out, args, empty=None):
        if not out.strip():
            return empty
        try:
            return json.loads(out)
        except ValueError as error:
            return self.module.fail_json(msg='%s %s printed no JSON: %s' % (PROGRAM, args[0], error), stdout=out)

    def fail(self, status, stderr, command, stdout='', **extra):
        """fail_json with sondar-cli's sentence and exit status."""
        self.module.fail_json(msg=failure_message(status, stderr), status=status, stderr=stderr,
                              cmd=command, stdout=stdout, **extra)
