#!/usr/bin/python3
"""Adds a new gauge to the shipped panel: a gauge line at the end of the first
window of packaging/panel.cfg, the same line where packaging/README.txt quotes
that window's lines, and the gauge's row in README.txt's table of names.

Usage: add_to_package.py PANEL README MODULE GAUGE WIDTH_MM PANEL_OUT README_OUT
"""

import re
import sys
from pathlib import Path

GAUGE_LINE = re.compile(r"^(\s*)gauge(\d+)=")
NAME_ROW = re.compile(r"^  \S+\.gau\s")


def last_index(lines, pattern):
    found = [i for i, line in enumerate(lines) if pattern.match(line)]
    if not found:
        sys.exit(f"add_to_package.py: no line like {pattern.pattern!r} to add after")
    return found[-1]


def with_line(lines, after, line):
    return lines[:after + 1] + [line] + lines[after + 1:]


def main():
    panel, readme, module, gauge, width, panel_out, readme_out = sys.argv[1:]
    panel_lines = Path(panel).read_text(encoding="latin-1").splitlines()
    readme_lines = Path(readme).read_text(encoding="latin-1").splitlines()
    last = last_index(panel_lines, GAUGE_LINE)
    count = sum(1 for line in panel_lines if GAUGE_LINE.match(line))
    # Along the free strip at the bottom right of the 1024 x 300 window, one
    # 60-unit place after the other.
    x = 800 + 60 * ((count - 8) % 4)
    line = f"gauge{count:02d}={module}!{gauge}, {x}, 236, 50"
    Path(panel_out).write_text("\n".join(with_line(panel_lines, last, line)) + "\n", encoding="latin-1")
    readme_lines = with_line(readme_lines, last_index(readme_lines, GAUGE_LINE), "  " + line)
    row = f"  {module + '.gau':<14}{gauge:<24}{width} mm"
    readme_lines = with_line(readme_lines, last_index(readme_lines, NAME_ROW), row)
    Path(readme_out).write_text("\n".join(readme_lines) + "\n", encoding="latin-1")


if __name__ == "__main__":
    main()
