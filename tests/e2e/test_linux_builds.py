"""The Linux builds of sondar-cli as they are handed out: statically linked for
their machine, running with nothing else installed, and packed into Debian
packages whose manual page and bash completion say what the program's own
help texts say."""

import os
import re
import shutil
import subprocess

import pytest

import lab

# The machine readelf names for each build, and its Debian architecture.
MACHINES = {"x86-64": ("Advanced Micro Devices X86-64", "amd64"), "arm64": ("AArch64", "arm64"),
            "armhf": ("ARM", "armhf")}


def readelf(option, program):
    return subprocess.run(["readelf", option, program], check=True, capture_output=True, text=True).stdout


@pytest.mark.parametrize("build", lab.SONDAR_CLI_BUILDS)
def test_each_build_is_static_for_its_machine(build):
    program = lab.SONDAR_CLI_BUILDS[build][1]
    assert re.search(r"Machine:\s+(.*)", readelf("-h", program)).group(1) == MACHINES[build][0]
    assert "INTERP" not in readelf("-l", program)
    assert "NEEDED" not in readelf("-d", program)


@pytest.mark.skipif(os.geteuid() != 0, reason="chroot needs root")
@pytest.mark.parametrize("build", lab.SONDAR_CLI_BUILDS)
def test_each_build_runs_in_an_empty_root(build, tmp_path):
    # Nothing in the root but the program (and qemu-user, itself static, for a foreign one).
    emulator, program = lab.SONDAR_CLI_BUILDS[build]
    command = []
    for file in [*map(shutil.which, emulator), program]:
        shutil.copy2(file, tmp_path)
        command.append("/" + os.path.basename(file))
    result = subprocess.run(["chroot", tmp_path, *command, "--version"], capture_output=True, text=True)
    assert (result.returncode, result.stdout, result.stderr) == (0, f"sondar-cli {lab.version_text()}\n", "")


def help_texts(build):
    """sondar-cli's --help and each command's --help."""
    command = lab.sondar_cli_command(build)
    overview = subprocess.run(command + ["--help"], check=True, capture_output=True, text=True).stdout
    names = re.findall(r"^  ([a-z]+) ", overview.split("Commands:\n")[1], re.M)
    return [overview] + [subprocess.run(command + [name, "--help"], check=True, capture_output=True,
                                        text=True).stdout for name in names]


def collapsed(text):
    return " ".join(text.split())


@pytest.fixture(scope="module", params=list(lab.SONDAR_CLI_BUILDS))
def package(request, tmp_path_factory):
    """(build, the extracted tree, the .deb) of a Debian package made by tools/deb.sh."""
    build, outdir = request.param, tmp_path_factory.mktemp("deb")
    arch = MACHINES[build][1]
    deb = subprocess.run([lab.ROOT / "tools" / "deb.sh", arch, lab.SONDAR_CLI_BUILDS[build][1], outdir],
                         check=True, capture_output=True, text=True).stdout.strip()
    assert deb == f"{outdir}/sondar-cli_{lab.version_text()}_{arch}.deb"
    subprocess.run(["dpkg-deb", "-x", deb, outdir / "root"], check=True)
    return build, outdir / "root", deb


def test_the_package_holds_the_static_program_its_manual_page_and_completion(package):
    build, root, deb = package
    fields = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Version", "Architecture", "Depends", "Built-Using"],
                            check=True, capture_output=True, text=True).stdout
    match = re.fullmatch(f"Package: sondar-cli\nVersion: {re.escape(lab.version_text())}\n"
                         f"Architecture: {MACHINES[build][1]}\nBuilt-Using: (.*)\n", fields)
    assert match, fields
    # The sources of the C and C++ libraries and of libnl, each named once.
    sources = match.group(1).split(", ")
    assert all(re.fullmatch(r"\S+ \(= \S+\)", source) for source in sources), sources
    names = [source.split()[0] for source in sources]
    assert len(names) == len(set(names)) == 3 and "libnl3" in names, names
    assert sorted(str(p.relative_to(root)) for p in root.rglob("*") if p.is_file()) == [
        "usr/bin/sondar-cli", "usr/share/bash-completion/completions/sondar-cli",
        "usr/share/man/man1/sondar-cli.1.gz"]
    program = root / "usr" / "bin" / "sondar-cli"
    assert "NEEDED" not in readelf("-d", program)
    assert ".symtab" not in readelf("-S", program)  # stripped
    emulator = lab.SONDAR_CLI_BUILDS[build][0]
    assert subprocess.run([*emulator, program, "--version"], capture_output=True, text=True).stdout == (
        f"sondar-cli {lab.version_text()}\n")


def test_the_manual_page_renders_every_help_text(package):
    build, root, _ = package
    page = root / "usr" / "share" / "man" / "man1" / "sondar-cli.1.gz"
    # man's warnings (-ww) go to standard error.
    rendered = subprocess.run(["man", "--warnings=w", "-l", page], capture_output=True, text=True,
                              env=dict(os.environ, MANWIDTH="80", LANG="C.UTF-8", MAN_KEEP_FORMATTING=""))
    assert (rendered.returncode, rendered.stderr) == (0, "")
    text = collapsed(re.sub(r".\x08", "", rendered.stdout))
    assert text.startswith("SONDAR-CLI(1) User Commands SONDAR-CLI(1) NAME sondar-cli - Finds the devices")
    # Every block of every help text is there word for word, but for the
    # "Usage: " before a synopsis and the headings, which become sections.
    for help_text in help_texts(build):
        for block in help_text.strip("\n").split("\n\n"):
            lines = block.split("\n")
            if lines[0].startswith("Usage: "):
                lines[0] = lines[0][len("Usage: "):]
            elif lines[0].endswith(":") and not lines[0].startswith(" ") and len(lines) > 1:
                assert f" {lines[0][:-1].upper()} " in text
                lines = lines[1:]
            assert collapsed("\n".join(lines)) in text


# The words before the cursor, the word being completed and what completes it.
COMPLETIONS = [
    ([], "", ["find", "get", "set", "reboot", "apply", "serve", "cleanup", "--version", "--help"]),
    ([], "cl", ["cleanup"]),
    (["cleanup"], "--", ["--help"]),
    ([], "re", ["reboot"]),
    (["get"], "--", ["--all", "--format", "--parallel", "--wait", "--local", "--timeout", "--no-discovery",
                     "--target", "--targets-file", "--rate", "--allow-large", "--no-broadcast", "--help"]),
    (["get", "--all", "--format"], "", ["table", "json", "csv", "plan"]),
    (["set", "10.1.2.3", "--format"], "", ["table", "json"]),
    (["apply", "plan.csv"], "--u", ["--undo"]),
    (["set", "10.1.2.3"], "--n", ["--netmask", "--no-reboot", "--no-discovery", "--no-broadcast"]),
    (["find", "--format"], "", ["table", "json", "csv"]),
    (["apply", "plan.csv", "--format"], "", ["table", "json"]),
    (["apply"], "--d", ["--dry-run"]),
    (["serve"], "--t", ["--token-file", "--timeout", "--target", "--targets-file"]),
    (["reboot"], "10.", []),
]


@pytest.fixture(scope="module")
def completion(tmp_path_factory):
    """The bash completion as tools/cli-docs.py makes it for every package
    (the help texts are the same on every architecture)."""
    outdir = tmp_path_factory.mktemp("docs")
    subprocess.run(["/usr/bin/python3", lab.ROOT / "tools" / "cli-docs.py", outdir, lab.SONDAR_CLI], check=True)
    return outdir / "sondar-cli"


@pytest.mark.parametrize("before, word, expected", COMPLETIONS)
def test_the_bash_completion_offers_the_commands_and_options(completion, before, word, expected):
    words = ["sondar-cli", *before, word]
    result = subprocess.run(["bash", "-c", f'source "$0"; COMP_WORDS=("$@"); COMP_CWORD={len(words) - 1}; '
                             '_sondar_cli; printf "%s\\n" "${COMPREPLY[@]}"', completion, *words],
                            check=True, capture_output=True, text=True)
    assert result.stdout.split() == expected
