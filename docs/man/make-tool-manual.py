"""Writes slidesaver-tool(1) from the tool's own help: the overview of
'slidesaver-tool --help' and every command's 'slidesaver-tool COMMAND --help',
which the tool makes from the same tables it parses its options with, so the
manual says what the tool takes.

    python3 make-tool-manual.py TOOL VERSION slidesaver-tool.1
"""

import os
import re
import subprocess
import sys

OPTION = re.compile(r"^  (-\S*(?: [^ ].*?)?)(?: {2,}(\S.*))?$")
ENTRY = re.compile(r"^  (\S.*?)(?: {2,}(\S.*))?$")


def text(line):
    """A line of help as roff text: backslashes and hyphens escaped, and no
    line that roff would read as a request."""
    line = line.replace("\\", "\\e").replace("-", "\\-")
    return "\\&" + line if line.startswith((".", "'")) else line


def blocks(help_text):
    """The help's blocks, split at blank lines."""
    found, current = [], []
    for line in help_text.rstrip("\n").split("\n"):
        if line.strip():
            current.append(line.rstrip())
        elif current:
            found.append(current)
            current = []
    if current:
        found.append(current)
    return found


def entries(block, pattern):
    """A list block as (term, description lines): a term starts a line at an
    indent of two; deeper lines go on with the description above."""
    items = []
    for line in block:
        match = pattern.match(line)
        if match and not line.startswith("   "):
            items.append((match.group(1).strip(), [match.group(2)] if match.group(2) else []))
        elif items:
            items[-1][1].append(line.strip())
        else:
            return None
    return items


def roff(help_text, out):
    """The help's blocks after its usage: option lists as tagged paragraphs,
    the overview's command list likewise, indented examples (a manifest) as
    they are, the rest as paragraphs."""
    for block in blocks(help_text):
        if block[0].startswith("usage:"):
            continue
        header = block[0] if block[0].endswith(":") and not block[0].startswith(" ") and len(block) > 1 else None
        body = block[1:] if header else block
        items = entries(body, ENTRY if header == "commands:" else OPTION)
        if items:
            if header:
                out.extend([".PP", text(header)])
            for term, description in items:
                out.append(".TP")
                out.append("\\fB" + text(term) + "\\fR")
                out.extend(text(d) for d in description)
        elif any(line.startswith(" ") for line in block):
            out.extend([".PP", ".nf"] + [text(line) for line in block] + [".fi"])
        else:
            out.append(".PP")
            out.extend(text(line.strip()) for line in block)


def usage_lines(help_text):
    lines = []
    for line in help_text.split("\n"):
        if line.startswith("usage: "):
            lines.append(line[len("usage: "):])
        elif lines and line.startswith(" ") and line.strip():
            stripped = line.strip()
            if lines and not stripped.startswith("slidesaver-tool"):
                lines[-1] += " " + stripped
            else:
                lines.append(stripped)
        elif lines:
            break
    return lines


def main():
    tool, version, path = sys.argv[1], sys.argv[2], sys.argv[3]

    def help_of(*command):
        return subprocess.run([tool, *command, "--help"], check=True, capture_output=True, text=True).stdout

    overview = help_of()
    commands = []
    for block in blocks(overview):
        if block[0] == "commands:":
            for line in block[1:]:
                name = line.split()[0]
                if name not in commands:
                    commands.append(name)
    out = [".TH SLIDESAVER\\-TOOL 1 \"\" \"slidesaver %s\" \"User Commands\"" % version,
           ".SH NAME", "slidesaver\\-tool \\- make, inspect, render and install slide\\-show screen savers",
           ".SH SYNOPSIS"]
    for line in usage_lines(overview):
        out.extend([".br", text(line)])
    out.append(".SH DESCRIPTION")
    roff(overview, out)
    out.append(".SH COMMANDS")
    for name in commands:
        help_text = help_of(name)
        out.append(".SS " + text(name))
        out.append(".nf")
        out.extend(text(line) for line in usage_lines(help_text))
        out.append(".fi")
        roff(help_text, out)
    out.extend([".SH SEE ALSO", ".BR slidesaver (1)"])
    with open(path + ".new", "w") as f:
        f.write("\n".join(out) + "\n")
    os.replace(path + ".new", path)


if __name__ == "__main__":
    main()
