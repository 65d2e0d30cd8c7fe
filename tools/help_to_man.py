#!/usr/bin/env python3
"""Writes the manual page clavis.1 from what `clavis --help` prints, so that the two
say the same.

    tools/help_to_man.py --binary build/release/app/clavis --output clavis.1
"""

import argparse
import re
import subprocess
import sys


def roff(text):
    text = text.replace("\\", "\\e")
    text = text.replace("-", "\\-")
    # A line starting with a dot or an apostrophe would be a request.
    return re.sub(r"^([.'])", r"\\&\1", text, flags=re.M)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--binary", required=True)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    env = {"SDL_VIDEODRIVER": "dummy", "SDL_AUDIODRIVER": "dummy", "PATH": "/usr/bin:/bin"}
    helptext = subprocess.run([args.binary, "--help"], capture_output=True, text=True, check=True, env=env).stdout
    version = subprocess.run([args.binary, "--version"], capture_output=True, text=True, check=True, env=env).stdout.split()[-1]

    lines = helptext.splitlines()
    usage = lines[0].replace("Usage: ", "") if lines and lines[0].startswith("Usage:") else "clavis [OPTIONS]"
    description, options, after, section = [], [], [], "description"
    for line in lines[1:]:
        if line.strip() == "Options:":
            section = "options"
            continue
        if section == "options" and line and not line.startswith(" "):
            section = "after"
        {"description": description, "options": options, "after": after}[section].append(line)

    out = ['.TH CLAVIS 1 "" "clavis %s" "User Commands"' % version, ".SH NAME", "clavis \\- a 37-key piano",
           ".SH SYNOPSIS", ".B clavis", roff(usage.replace("clavis", "", 1).strip()), ".SH DESCRIPTION"]
    out.append(roff(" ".join(l.strip() for l in description if l.strip())))
    out.append(".SH OPTIONS")
    item = None
    for line in options:
        m = re.match(r"^  (-\S.*?)(?:\s{2,}(.*))?$", line)
        if m:
            if item:
                out += [".TP", ".B " + roff(item[0]), roff(" ".join(item[1]))]
            item = (m.group(1).strip(), [m.group(2).strip()] if m.group(2) else [])
        elif item and line.strip():
            item[1].append(line.strip())
    if item:
        out += [".TP", ".B " + roff(item[0]), roff(" ".join(item[1]))]
    rest = " ".join(l.strip() for l in after if l.strip())
    if rest:
        out += [".SH NOTES", roff(rest)]
    out += [".SH FILES", ".TP", ".I ~/.config/clavis/settings.json",
            "the stored settings (labels, colour scheme, pressed colour, sustain mode, MIDI switch)"]
    with open(args.output, "w", encoding="utf-8") as f:
        f.write("\n".join(out) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
