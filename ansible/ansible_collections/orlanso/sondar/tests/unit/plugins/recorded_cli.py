# -*- coding: utf-8 -*-
# sondar-cli played back from its recorded runs (tests/unit/plugins/fixtures,
# made by tools/record-cli-json.py among simulated devices): each call must
# have the arguments of the next recorded run, and gets its output and exit
# status.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json
import os

FIXTURES = os.path.join(os.path.dirname(__file__), 'fixtures')
EXECUTABLE = '/usr/bin/sondar-cli'


def recorded(name):
    with open(os.path.join(FIXTURES, name + '.json')) as run:
        return json.load(run)


def recorded_json(name):
    return json.loads(recorded(name)['stdout'])


class ModuleEnded(Exception):
    def __init__(self, result, failed):
        super(ModuleEnded, self).__init__(result)
        self.result = result
        self.failed = failed


class RecordedCli(object):
    """sondar-cli as recorded: the runs given (by name, or as a run), in order."""

    def __init__(self, runs):
        self.runs = [run if isinstance(run, dict) else recorded(run) for run in runs]
        self.calls = []

    def run_command(self, args, data=None, **kwargs):
        index = len(self.calls)
        self.calls.append({'args': list(args), 'stdin': data})
        assert index < len(self.runs), 'sondar-cli run once more than recorded: %s' % (args,)
        run = self.runs[index]
        assert list(args) == [EXECUTABLE] + run['args']
        return run['status'], run['stdout'], run['stderr']


class Ended(object):
    """What a module ended with, and what it ran."""

    def __init__(self, result, failed, cli):
        self.result = result
        self.failed = failed
        self.calls = cli.calls
