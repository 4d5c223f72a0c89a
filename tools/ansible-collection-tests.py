#!/usr/bin/python3
"""Runs `ansible-test sanity` and `ansible-test units` for the collection
orlanso.sondar offline, with the tools Debian packages.

ansible-test runs each sanity test in a virtual environment of its own and
fills it with pip from the Python package index. Here each of those
environments is made beforehand from the system's Python with its site
packages (Debian's yamllint, pylint, pycodestyle, voluptuous, Jinja2), and
marked as complete, so that ansible-test uses it as it is. They live in a
home directory of their own, removed afterwards, and so does what
ansible-test writes into the collection's tests/output.

The unit tests run as ansible-test runs them (pytest with pytest-forked
and pytest-xdist from Debian), with sondar-cli played back from its
recorded runs.

    tools/ansible-collection-tests.py
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

from ansible_test._internal.commands.sanity import hash_pip_commands
from ansible_test._internal.host_configs import NativePythonConfig
from ansible_test._internal.python_requirements import collect_requirements

ROOT = Path(__file__).resolve().parents[1]
COLLECTION = ROOT / "ansible" / "ansible_collections" / "orlanso" / "sondar"
PYTHON = "/usr/bin/python3"
VERSION = f"{sys.version_info.major}.{sys.version_info.minor}"

# The sanity tests whose environments ansible-test fills with pip (the
# import test has one for itself, one for the modules and one for other
# plugins). Those that need no package it makes itself, without pip.
ENVIRONMENTS = ("ansible-doc", "validate-modules", "yamllint", "pep8", "pylint", "runtime-metadata",
                "integration-aliases", "import", "import.module", "import.plugin")

# The changelog test needs antsibull-changelog, which Debian does not package.
SKIPPED = ("changelog",)


def environment_path(home, name):
    """Where ansible-test looks for the environment of sanity test `name`
    (its create_sanity_virtualenv): a folder named by the hash of the pip
    commands it would run."""
    python = NativePythonConfig(version=VERSION, path=PYTHON)
    commands = collect_requirements(python=python, controller=True, virtualenv=False, command=None, ansible=False,
                                    cryptography=False, coverage=False, minimize=name.startswith("import."),
                                    sanity=name)
    label = f"sanity.{name}" if commands else "sanity"
    return home / ".ansible" / "test" / "venv" / label / VERSION / hash_pip_commands(commands), commands


def prepare(home):
    for name in ENVIRONMENTS:
        path, commands = environment_path(home, name)
        if not commands or (path / "marker.txt").exists():
            continue
        subprocess.run([PYTHON, "-m", "venv", "--without-pip", "--system-site-packages", str(path)], check=True)
        (path / "meta.install.json").write_text(json.dumps([c.serialize() for c in commands], indent=4))
        (path / "meta.yaml.json").write_text(json.dumps(True))
        (path / "marker.txt").write_text("made by tools/ansible-collection-tests.py from Debian's packages\n")


def main():
    home = Path(tempfile.mkdtemp(prefix="ansible-sanity-"))
    try:
        prepare(home)
        env = dict(os.environ, HOME=str(home), ANSIBLE_HOME=str(home / ".ansible"))
        skips = [option for name in SKIPPED for option in ("--skip-test", name)]
        commands = (["sanity", *skips], ["units"])
        for command in commands:
            result = subprocess.run(["ansible-test", *command, "--python", VERSION, "--color", "no"], cwd=COLLECTION,
                                    env=env)
            if result.returncode:
                return result.returncode
        return 0
    finally:
        shutil.rmtree(home, ignore_errors=True)
        shutil.rmtree(COLLECTION / "tests" / "output", ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
