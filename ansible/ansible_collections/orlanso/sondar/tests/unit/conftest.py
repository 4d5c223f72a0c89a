# -*- coding: utf-8 -*-
# The modules run as Ansible runs them, with sondar-cli played back from its
# recorded runs.

from __future__ import absolute_import, division, print_function
__metaclass__ = type

import json

import pytest

from ansible.module_utils import basic
from ansible.module_utils.common import warnings
from ansible.module_utils.common.text.converters import to_bytes
from ansible_collections.orlanso.sondar.tests.unit.plugins.recorded_cli import (
    EXECUTABLE, Ended, ModuleEnded, RecordedCli)


@pytest.fixture
def run_module(monkeypatch):
    """run_module(module, params, recorded runs, check_mode=False, diff=False)
    runs module.main() and returns what it ended with."""

    def run(module, params, runs, check_mode=False, diff=False):
        cli = RecordedCli(runs)
        args = dict(params, _ansible_check_mode=check_mode, _ansible_diff=diff)
        monkeypatch.setattr(basic, '_ANSIBLE_ARGS', to_bytes(json.dumps({'ANSIBLE_MODULE_ARGS': args})))
        monkeypatch.setattr(warnings, '_global_warnings', [])
        monkeypatch.setattr(basic.AnsibleModule, 'run_command', lambda self, args, **kwargs: cli.run_command(args, **kwargs))
        monkeypatch.setattr(basic.AnsibleModule, 'get_bin_path', lambda self, name, **kwargs: EXECUTABLE)

        def end(failed):
            def ended(self, **result):
                result['warnings'] = warnings.get_warning_messages()
                raise ModuleEnded(result, failed)
            return ended

        monkeypatch.setattr(basic.AnsibleModule, 'exit_json', end(False))
        monkeypatch.setattr(basic.AnsibleModule, 'fail_json', end(True))
        with pytest.raises(ModuleEnded) as ending:
            module.main()
        assert len(cli.calls) == len(cli.runs), 'sondar-cli run fewer times than recorded'
        return Ended(ending.value.result, ending.value.failed, cli)

    return run
