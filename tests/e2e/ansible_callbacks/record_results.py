"""An Ansible callback for the tests: beside the usual output, every task's
result on every host and the run's counts, as JSON in the file that
SONDAR_ANSIBLE_RESULTS names (ansible-core has no JSON output of its own)."""

import json
import os
import time

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "aggregate"
    CALLBACK_NAME = "record_results"
    CALLBACK_NEEDS_ENABLED = True

    def __init__(self):
        super().__init__()
        self.results = []

    def _record(self, result, status):
        self.results.append({"task": result._task.get_name(), "host": result._host.get_name(), "status": status,
                             "result": result._result, "time": time.monotonic()})

    def v2_runner_on_ok(self, result):
        self._record(result, "ok")

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, "failed")

    def v2_runner_on_skipped(self, result):
        self._record(result, "skipped")

    def v2_runner_on_unreachable(self, result):
        self._record(result, "unreachable")

    def v2_playbook_on_stats(self, stats):
        summary = {host: stats.summarize(host) for host in sorted(stats.processed)}
        with open(os.environ["SONDAR_ANSIBLE_RESULTS"], "w") as out:
            json.dump({"results": self.results, "stats": summary}, out, default=str)
