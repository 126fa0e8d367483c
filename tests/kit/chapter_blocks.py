#!/usr/bin/python3
"""Prints the ```sh blocks of one chapter of a Markdown file, in order, as one
shell script. The chapter runs from the heading "## TITLE" to the next "## "
heading. Blocks marked otherwise (```sh-noexec, ```text, ...) are left out.

Usage: chapter_blocks.py FILE TITLE
"""

import sys
from pathlib import Path


def blocks(text, title):
    lines = text.splitlines()
    try:
        start = lines.index(f"## {title}")
    except ValueError:
        sys.exit(f"chapter_blocks.py: no chapter '## {title}'")
    found, block = [], None
    for line in lines[start + 1:]:
        if block is None and line.startswith("## "):
            break
        if block is None and line.startswith("```"):
            block = [] if line.strip() == "```sh" else False
        elif block is not None and line.startswith("```"):
            if block is not False:
                found.append("\n".join(block))
            block = None
        elif block is not None and block is not False:
            block.append(line)
    if block is not None:
        sys.exit(f"chapter_blocks.py: a block in '{title}' is not closed")
    return found


def main():
    found = blocks(Path(sys.argv[1]).read_text(encoding="utf-8"), sys.argv[2])
    if not found:
        sys.exit(f"chapter_blocks.py: '{sys.argv[2]}' has no sh block")
    print("\n".join(f"# block {n}\n{block}" for n, block in enumerate(found, start=1)))


if __name__ == "__main__":
    main()
