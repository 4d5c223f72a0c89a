#!/usr/bin/python3
"""Writes sondar-cli's manual page sondar-cli.1 and its bash completion
sondar-cli (for /usr/share/bash-completion/completions) into OUTDIR, both made
from what the program itself prints for --version, --help and COMMAND --help,
so that they cannot disagree with it.

    tools/cli-docs.py OUTDIR PROGRAM...

PROGRAM is how to run the built program, e.g. build/native/cli/sondar-cli, or
qemu-aarch64-static build/linux-arm64/cli/sondar-cli.

The help texts are read as blocks separated by blank lines: the first is the
usage ("Usage: ..." and its continuation lines); a block whose first line ends
with ":" and whose other lines are indented is a headed list; indented lines
"  TERM  TEXT" (two spaces or more between) are list items, continued by lines
indented further; other indented lines are shown as they are; any other block
is a paragraph.
"""

import re
import subprocess
import sys
from pathlib import Path

ITEM = re.compile(r"  (\S.*?) {2,}(\S.*)")
OPTION = re.compile(r"--[a-z][a-z-]*")


def help_text(program, *args):
    return subprocess.run([*program, *args], check=True, capture_output=True, text=True).stdout


def blocks(text):
    return [block.split("\n") for block in text.strip("\n").split("\n\n")]


def usage_lines(block):
    """The usage block without "Usage: ", its continuation lines kept aligned."""
    indent = len("Usage: ")
    return [line[indent:] for line in block]


def list_entries(lines):
    """("item", term, text) for each item and ("literal", lines) for each run of other lines."""
    entries = []
    for line in lines:
        item = ITEM.fullmatch(line)
        last = entries[-1][0] if entries else None
        if line.startswith("   ") and last == "item":
            entries[-1] = ("item", entries[-1][1], entries[-1][2] + " " + line.strip())
        elif item:
            entries.append(("item", item.group(1), item.group(2)))
        elif last == "literal":
            entries[-1][1].append(line[2:])
        else:
            entries.append(("literal", [line[2:]]))
    return entries


def is_headed_list(block):
    return len(block) > 1 and block[0].endswith(":") and not block[0].startswith(" ") and all(
        line.startswith("  ") for line in block[1:])


def escaped(text):
    """Text for roff: backslashes and hyphens escaped, no line taken for a request."""
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + text if text.startswith((".", "'")) else text


def term(text):
    """A list item's term: placeholders (ADDRESS, DEVICE) in italics, the rest in bold."""
    words = []
    for word in text.split(" "):
        font = "I" if re.fullmatch(r"[A-Z][A-Z\[\]/]*", word) else "R" if word == "..." else "B"
        words.append(f"\\f{font}{escaped(word)}\\fR")
    return " ".join(words)


def roff_lines(lines):
    """A block that is not the usage nor a headed list, as roff requests."""
    if not lines[0].startswith("  "):
        return [".PP", escaped(" ".join(line.strip() for line in lines))]
    out = []
    for entry in list_entries(lines):
        if entry[0] == "item":
            out += [".TP", term(entry[1]), escaped(entry[2])]
        else:
            out += [".PP", ".RS 2", ".nf", *map(escaped, entry[1]), ".fi", ".RE"]
    return out


def synopsis(lines):
    return [".nf", *map(escaped, lines), ".fi"]


def manual_page(version, overview, commands):
    """overview: the blocks of --help; commands: (name, blocks of its --help)."""
    usage, description = overview[0], overview[1]
    paragraphs = [block for block in overview[1:] if not is_headed_list(block)]
    headed = [block for block in overview[1:] if is_headed_list(block)]
    name = " ".join(description).rstrip(".")
    # Left-aligned and never hyphenated: words here are often addresses and options.
    out = [f'.TH SONDAR-CLI 1 "" "{escaped(version)}" "User Commands"', ".ad l", ".nh",
           ".SH NAME", f"sondar\\-cli \\- {escaped(name)}",
           ".SH SYNOPSIS", *synopsis(usage_lines(usage)),
           ".SH DESCRIPTION"]
    for block in paragraphs:
        out += roff_lines(block)
    for block in headed:
        out += [f".SH {escaped(block[0].rstrip(':').upper())}", *roff_lines(block[1:])]
        if block[0] == "Commands:":
            for command, text in commands:
                out += [f".SS {command}", *synopsis(usage_lines(text[0]))]
                for rest in text[1:]:
                    out += roff_lines(rest)
    return "\n".join(out) + "\n"


def completion(overview, commands):
    """A bash completion of the commands, their options and the --format values."""
    first = dict.fromkeys([command for command, _ in commands] + OPTION.findall("\n".join(overview[0])))
    cases = [f'        1,*) options="{" ".join(first)}" ;;']
    for command, text in commands:
        usage = "\n".join(text[0])
        options = list(dict.fromkeys(OPTION.findall(usage) + ["--help"]))
        formats = re.search(r"--format ([a-z|]+)", usage)
        values = formats.group(1).replace("|", " ") if formats else ""
        cases.append(f'        *,{command}) options="{" ".join(options)}" formats="{values}" ;;')
    return "\n".join([
        "# bash completion for sondar-cli, made from its --help texts.",
        "_sondar_cli()",
        "{",
        "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} options= formats=",
        "    case $COMP_CWORD,${COMP_WORDS[1]} in",
        *cases,
        "    esac",
        "    if [[ $prev == --format ]]; then",
        '        COMPREPLY=($(compgen -W "$formats" -- "$cur"))',
        "    elif [[ $cur == -* || $COMP_CWORD == 1 ]]; then",
        '        COMPREPLY=($(compgen -W "$options" -- "$cur"))',
        "    fi",
        "}",
        "# Otherwise file names, for apply's plan.",
        "complete -o default -F _sondar_cli sondar-cli",
    ]) + "\n"


def main():
    if len(sys.argv) < 3:
        sys.exit(f"usage: {sys.argv[0]} OUTDIR PROGRAM...")
    outdir, program = Path(sys.argv[1]), sys.argv[2:]
    version = help_text(program, "--version").strip()
    overview = blocks(help_text(program, "--help"))
    listed = next(block for block in overview if block[0] == "Commands:")
    names = [entry[1].split()[0] for entry in list_entries(listed[1:]) if entry[0] == "item"]
    commands = [(name, blocks(help_text(program, name, "--help"))) for name in names]
    outdir.mkdir(parents=True, exist_ok=True)
    (outdir / "sondar-cli.1").write_text(manual_page(version, overview, commands))
    (outdir / "sondar-cli").write_text(completion(overview, commands))


if __name__ == "__main__":
    main()
