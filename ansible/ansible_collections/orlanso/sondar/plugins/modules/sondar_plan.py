#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function
__metaclass__ = type

DOCUMENTATION = r'''
module: sondar_plan
short_description: Give a site's devices their IP settings from a plan
description:
  - Runs C(sondar-cli apply) on the managed host (the site's box) with a plan given inline
    (C(plan)) or as a CSV file on the box (C(plan_file)).
  - Every device of the plan is found by its MAC address and read; one that has its planned
    settings already is left alone (C(unchanged)), the others are written, rebooted and
    verified once back. Devices not in the plan are left alone.
  - C(changed) is true when any device was written. The task fails, after the whole plan ran,
    when any plan row ended other than C(verified) or C(unchanged), naming each of them.
  - In check mode (C(apply --dry-run)) nothing is sent but the discovery, each planned
    device's read (C(config.get)) and, as root, ARP probes of the new addresses; the rows tell which devices would be written
    (C(would-apply)) and which are C(unchanged) already, and C(changed) is true only if some
    would be written. With C(--diff) each device's settings before and after are shown.
version_added: '1.0.0'
author: Orlanso (@orlanso)
extends_documentation_fragment:
  - orlanso.sondar.sondar_cli
options:
  plan:
    description:
      - The plan, a row per device.
      - Exactly one of C(plan) and C(plan_file) is given.
      - It goes to C(sondar-cli apply) as CSV on its standard input, so a rejected plan's
        problems name its rows as lines of C(standard input), the first row being line 2.
    type: list
    elements: dict
    suboptions:
      mac:
        description: The device's MAC address.
        type: str
        required: true
      mode:
        description: C(static), or C(dhcp) (which needs nothing more; the device keeps its own addresses).
        type: str
        required: true
        choices: [static, dhcp]
      address:
        description: The address of a C(static) row.
        type: str
      netmask:
        description: The netmask of a C(static) row.
        type: str
      gateway:
        description: The gateway of a C(static) row, C(0.0.0.0) for none.
        type: str
  plan_file:
    description:
      - A plan on the managed host, a CSV file (UTF-8) whose heading row names the columns
        C(mac), C(mode), C(address), C(netmask) and C(gateway), as C(sondar-cli apply) reads it.
    type: path
  undo:
    description:
      - A file on the managed host to which, before each device's first write, a plan row
        with the settings it had is added; C(sondar-cli apply) with that file puts them back.
      - It is made anew by every run that is not in check mode (the heading alone when
        nothing was written).
    type: path
  parallel:
    description: How many devices are handled at once, 1 to 64 (C(sondar-cli)'s default 8).
    type: int
  verify_wait:
    description:
      - How long, in seconds, the written devices have to come back after their reboot
        (C(sondar-cli)'s default 30).
    type: float
attributes:
  check_mode:
    support: full
    description: Sends nothing but the discovery and the devices' reads.
  diff_mode:
    support: full
    description: The settings of each device of the plan, before and after.
'''

EXAMPLES = r'''
- name: Commission the site
  orlanso.sondar.sondar_plan:
    plan:
      - {mac: 00-1A-2B-3C-4D-01, mode: static, address: 10.77.1.50, netmask: 255.255.255.0, gateway: 10.77.1.1}
      - {mac: 00-1A-2B-3C-4D-04, mode: dhcp}
    undo: /var/lib/sondar/undo.csv
    verify_wait: 60
  register: commissioned

- name: Apply the plan kept on the box
  orlanso.sondar.sondar_plan:
    plan_file: /etc/sondar/site.csv
'''

RETURN = r'''
rows:
  description:
    - Every row of C(sondar-cli apply --format json)'s report, in its order (a row per plan
      row, then one per device that answered but is not in the plan, C(not-in-plan)).
  returned: when C(sondar-cli) accepted the plan
  type: list
  elements: dict
  contains:
    mac:
      description: The device's MAC address.
      type: str
    outcome:
      description:
        - What happened to it, one of C(sondar-cli apply)'s outcomes (C(verified), C(unchanged),
          C(refused), C(would-apply) and the others its README explains).
      type: str
    detail:
      description: One sentence that says why.
      type: str
    ip_before:
      description: The address it answered from before, null where unknown.
      type: str
    ip_after:
      description: The address it answered from afterwards, null where unknown.
      type: str
    before:
      description: The settings read before the write, null where not read.
      type: dict
    after:
      description: The settings read back after its restart, null where not read.
      type: dict
  sample:
    - mac: 00-1A-2B-3C-4D-01
      ip_before: 10.77.1.2
      ip_after: 10.77.1.50
      outcome: verified
      detail: Answered from 10.77.1.50 after its restart with the planned settings.
      before: {mode: static, address: 10.77.1.2, netmask: 255.255.255.0, gateway: 10.77.1.1}
      after: {mode: static, address: 10.77.1.50, netmask: 255.255.255.0, gateway: 10.77.1.1}
outcomes:
  description: How many plan rows ended with each outcome.
  returned: when C(sondar-cli) accepted the plan
  type: dict
  sample: {"verified": 2, "unchanged": 1}
failed_rows:
  description: The plan rows that ended other than C(verified) or C(unchanged) (in check mode C(would-apply)).
  returned: when C(sondar-cli) accepted the plan
  type: list
  elements: dict
status:
  description: The exit status of C(sondar-cli apply) (see its README).
  returned: always
  type: int
  sample: 0
'''

import csv
import io

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.orlanso.sondar.plugins.module_utils.sondar_cli import (
    SETTINGS_KEYS, SondarCli, common_argument_spec, normal_mac, settings_of, settings_text)

PLAN_COLUMNS = ('mac',) + SETTINGS_KEYS
NOT_IN_PLAN = 'not-in-plan'
# The outcomes of a row whose device was sent its settings.
WRITTEN = frozenset(('verified', 'reverted', 'lost', 'applied', 'written-not-rebooted'))
# What the device says when it took the settings and refused only the
# reboot (a row then ends `refused`, yet the device was written).
TOOK_THE_SETTINGS = 'took the settings'
ENDED_AS_ASKED = frozenset(('verified', 'unchanged'))
ENDED_AS_ASKED_DRY = frozenset(('would-apply', 'unchanged'))
# apply's statuses after which it printed its report.
REPORTED = (0, 1, 130, 143)


def plan_csv(rows):
    """An inline plan as the CSV that sondar-cli apply reads."""
    text = io.StringIO()
    writer = csv.writer(text, lineterminator='\r\n')
    writer.writerow(PLAN_COLUMNS)
    for row in rows:
        writer.writerow([row.get(column) or '' for column in PLAN_COLUMNS])
    return text.getvalue()


def planned_rows(text):
    """The rows of a plan in CSV, each with its MAC address as sondar-cli
    writes it, for what the diff shows as wanted."""
    reader = csv.DictReader(io.StringIO(text))
    rows = {}
    for row in reader:
        row = dict((str(key).strip().lower(), (value or '').strip()) for key, value in row.items() if key)
        rows[normal_mac(row.get('mac'))] = row
    return rows


def was_written(row):
    return row['outcome'] in WRITTEN or (row['outcome'] == 'refused' and TOOK_THE_SETTINGS in row.get('detail', ''))


def wanted_settings(before, planned):
    """The settings a plan row gives a device that has `before` (None when
    not read): a dhcp row keeps the device's own addresses."""
    if planned.get('mode') == 'static':
        return dict((key, planned.get(key)) for key in SETTINGS_KEYS)
    wanted = dict(before or dict.fromkeys(SETTINGS_KEYS))
    wanted['mode'] = planned.get('mode')
    return wanted


def row_after(row, planned):
    """What the diff shows after a row: the settings read back, else those
    planned where they were (or would be) written or are so already, else
    those before."""
    after = settings_of(row.get('after'))
    if after is not None:
        return after
    before = settings_of(row.get('before'))
    if row['outcome'] in ENDED_AS_ASKED | ENDED_AS_ASKED_DRY and planned:
        return wanted_settings(before, planned)
    return before


def plan_diff(rows, planned):
    """The diff of a run: each plan row's device before and after."""
    before, after = [], []
    for row in rows:
        if row['outcome'] == NOT_IN_PLAN:
            continue
        mac = row['mac']
        before.append(settings_text(mac, settings_of(row.get('before'))))
        after.append(settings_text(mac, row_after(row, planned.get(normal_mac(mac)))))
    return dict(before_header='devices (read)', after_header='devices (planned)',
                before=''.join(before), after=''.join(after))


def summary(rows, check_mode):
    """changed, how many rows ended with each outcome, and the plan rows
    that did not end as asked."""
    in_plan = [row for row in rows if row['outcome'] != NOT_IN_PLAN]
    outcomes = {}
    for row in in_plan:
        outcomes[row['outcome']] = outcomes.get(row['outcome'], 0) + 1
    if check_mode:
        changed = any(row['outcome'] == 'would-apply' for row in in_plan)
    else:
        changed = any(was_written(row) for row in in_plan)
    asked = ENDED_AS_ASKED_DRY if check_mode else ENDED_AS_ASKED
    failed = [row for row in in_plan if row['outcome'] not in asked]
    return changed, outcomes, failed


def failure_text(failed, total, check_mode):
    """The message that names each plan row that did not end as asked."""
    asked = 'would-apply or unchanged' if check_mode else 'verified or unchanged'
    named = '; '.join('%s %s (%s)' % (row['mac'], row['outcome'], row.get('detail', '')) for row in failed)
    return '%d of the %d plan rows did not end %s: %s' % (len(failed), total, asked, named)


def apply_args(params, check_mode):
    args = ['apply', params['plan_file'] or '-', '--format', 'json']
    if check_mode:
        args.append('--dry-run')
    elif params['undo']:
        args += ['--undo', params['undo']]
    if params['parallel'] is not None:
        args += ['--parallel', str(params['parallel'])]
    if params['verify_wait'] is not None:
        args += ['--verify-wait', '%g' % params['verify_wait']]
    return args


def read_plan_file(module, path):
    try:
        with open(path, 'rb') as plan:
            return plan.read().decode('utf-8', 'replace')
    except (IOError, OSError) as error:
        return module.fail_json(msg='Cannot read the plan %s: %s' % (path, error))


def run_module():
    argument_spec = common_argument_spec()
    argument_spec.update(
        plan=dict(type='list', elements='dict', options=dict(
            mac=dict(type='str', required=True),
            mode=dict(type='str', required=True, choices=['static', 'dhcp']),
            address=dict(type='str'),
            netmask=dict(type='str'),
            gateway=dict(type='str'),
        )),
        plan_file=dict(type='path'),
        undo=dict(type='path'),
        parallel=dict(type='int'),
        verify_wait=dict(type='float'),
    )
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True,
                           mutually_exclusive=[('plan', 'plan_file')], required_one_of=[('plan', 'plan_file')])
    params = module.params
    cli = SondarCli(module)

    text = read_plan_file(module, params['plan_file']) if params['plan_file'] else plan_csv(params['plan'])
    stdin = None if params['plan_file'] else text
    status, rows, err = cli.run_json(apply_args(params, module.check_mode) + cli.search_args(), data=stdin,
                                     accept=REPORTED, empty=[])
    changed, outcomes, failed = summary(rows, module.check_mode)
    result = dict(changed=changed, rows=rows, outcomes=outcomes, failed_rows=failed)
    if module._diff:
        result['diff'] = plan_diff(rows, planned_rows(text))
    if failed:
        module.fail_json(msg=failure_text(failed, sum(outcomes.values()), module.check_mode), status=status,
                         **result)
    if status != 0:
        cli.fail(status, err, [cli.executable] + apply_args(params, module.check_mode), **result)
    module.exit_json(status=status, **result)


def main():
    run_module()


if __name__ == '__main__':
    main()
