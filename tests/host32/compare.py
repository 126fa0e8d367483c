#!/usr/bin/python3
"""Runs one script on the native host (the .so plug-ins) and on the 32-bit
host under qemu-i386 (the .gau modules) and compares what they leave: the
traces line for line, and the variometer's state file, which the Windows
module writes in msvcrt's text mode ("\\r\\n" for each "\\n").

Usage: compare.py NATIVE HOST32 GAU_DIR SCRIPT [--away-from-base] [--expected-diff FILE] [--through-native]

--away-from-base  the 32-bit host maps every module away from its preferred address
--expected-diff   the traces must differ exactly as FILE says (unified diff
                  without its file names), not be identical
--through-native  reach the 32-bit host as users do: `NATIVE script SCRIPT --gau`
"""

import argparse
import difflib
import subprocess
import sys
import tempfile
from pathlib import Path

STATE_FILE = "TQ-417.DAT"


def run(command, workdir):
    workdir.mkdir()
    trace = workdir.with_suffix(".jsonl")
    subprocess.run(command + ["--workdir", str(workdir), "--trace", str(trace)], check=True)
    return trace.read_text().splitlines(keepends=True)


def main():
    parser = argparse.ArgumentParser()
    for name in ("native", "host32", "gau_dir", "script"):
        parser.add_argument(name)
    parser.add_argument("--away-from-base", action="store_true")
    parser.add_argument("--expected-diff")
    parser.add_argument("--through-native", action="store_true")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory() as folder:
        native_dir, windows_dir = Path(folder, "native"), Path(folder, "windows")
        script, gau_dir = str(Path(args.script).resolve()), str(Path(args.gau_dir).resolve())
        native = run([args.native, "script", script], native_dir)
        host32 = ["qemu-i386", args.host32, "script", script, "--plugins", gau_dir]
        if args.through_native:
            host32 = [args.native, "script", script, "--gau", "--plugins", gau_dir]
        windows = run(host32 + (["--away-from-base"] if args.away_from_base else []), windows_dir)
        diff = list(difflib.unified_diff(native, windows, n=0))[2:]
        expected = Path(args.expected_diff).read_text().splitlines(keepends=True) if args.expected_diff else []
        if diff != expected:
            print(f"{args.script}: the traces differ from what was expected ({len(native)} native lines, "
                  f"{len(windows)} from the .gau):")
            sys.stdout.writelines(list(difflib.unified_diff(expected, diff, "expected", "found", n=0))[:12])
            return 1
        native_state, windows_state = native_dir / STATE_FILE, windows_dir / STATE_FILE
        if native_state.exists() != windows_state.exists():
            print(f"{args.script}: only one host left {STATE_FILE}")
            return 1
        if native_state.exists() and native_state.read_bytes().replace(b"\n", b"\r\n") != windows_state.read_bytes():
            print(f"{args.script}: {STATE_FILE} differs beyond the text mode's line ends: "
                  f"{native_state.read_bytes()!r} and {windows_state.read_bytes()!r}")
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
