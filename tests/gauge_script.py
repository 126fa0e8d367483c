#!/usr/bin/python3
"""Runs a gauge's test script through the bench host and checks its trace.

A line "# expect {JSON object}" in the script names fields that the next
trace event of that "type", after the event the previous expectation of that
type matched, must hold with equal values. Other fields of the event are not
looked at; events of other types between them do not matter. So a script
says what a gauge does where it matters and keeps the rest free to change.

Usage: gauge_script.py GLIDEPANEL SCRIPT [glidepanel script options...]
Exit 0 when every expectation holds; otherwise one line per fault, naming
the script's line, and exit 1.
"""

import json
import subprocess
import sys
import tempfile
from pathlib import Path

EXPECT = "# expect "


def expectations(script):
    """(line number, fields) for every expect line of the script."""
    found = []
    for number, line in enumerate(Path(script).read_text(encoding="utf-8").splitlines(), start=1):
        if not line.startswith(EXPECT):
            continue
        try:
            fields = json.loads(line[len(EXPECT):])
        except json.JSONDecodeError as error:
            sys.exit(f"{script}:{number}: the expectation is not JSON: {error}")
        if not isinstance(fields, dict) or not isinstance(fields.get("type"), str):
            sys.exit(f"{script}:{number}: an expectation is a JSON object with a \"type\"")
        found.append((number, fields))
    if not found:
        sys.exit(f"{script}: no '# expect' line: the script would check nothing")
    return found


def check(script, events):
    """The faults: each expectation against the next event of its type."""
    faults = []
    position = {}  # type -> index into events after the last match of that type
    for number, fields in expectations(script):
        kind = fields["type"]
        start = position.get(kind, 0)
        later = [i for i in range(start, len(events)) if events[i].get("type") == kind]
        if not later:
            faults.append(f"{script}:{number}: no further {kind} event")
            continue
        event = events[later[0]]
        position[kind] = later[0] + 1
        wrong = [f"{key} {json.dumps(event.get(key))}, not {json.dumps(value)}"
                 for key, value in fields.items() if event.get(key) != value]
        if wrong:
            faults.append(f"{script}:{number}: the {kind} event at frame {event.get('frame')} has " + "; ".join(wrong))
    return faults


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__.split("\n\n")[-2])
    host, script, options = sys.argv[1], sys.argv[2], sys.argv[3:]
    with tempfile.TemporaryDirectory() as folder:
        trace = Path(folder) / "trace.jsonl"
        run = subprocess.run([host, "script", str(Path(script).resolve()), "--trace", str(trace), "--workdir", folder, *options],
                             capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"{script}: glidepanel failed: {run.stderr.strip()}")
        events = [json.loads(line) for line in trace.read_text(encoding="utf-8").splitlines()]
    faults = check(script, events)
    print("\n".join(faults) if faults else f"{script}: every expectation holds")
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
