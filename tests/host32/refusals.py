#!/usr/bin/python3
"""The 32-bit host refuses a broken Windows module with one line naming the
file and the fault, and exit code 1: damaged copies of a built Quorin.gau.

Usage: refusals.py HOST32 GAU_DIR
"""

import subprocess
import sys
import tempfile
from pathlib import Path


def replace(old, new):
    return lambda data: data.replace(old, new, 1)


def patch(offset, value):
    return lambda data: data[:offset] + value + data[offset + len(value):]


def pe_offset(data):
    return int.from_bytes(data[0x3C:0x40], "little")


CASES = [
    ("text", lambda data: b"not a module\n", "not a PE file (no MZ header)"),
    ("x86-64", lambda data: patch(pe_offset(data) + 4, b"\x64\x86")(data), "not for i386 (machine 0x8664)"),
    ("program", lambda data: patch(pe_offset(data) + 22, b"\x02\x01")(data), "not a DLL"),
    ("cut short", lambda data: data[: len(data) // 2], "is truncated"),
    ("unknown import", replace(b"GetTickCount\0", b"GetTickCounu\0"),
     "imports KERNEL32.dll!GetTickCounu, which this host does not provide"),
    ("no Linkage", replace(b"Linkage\0", b"Linkagf\0"), "does not export Linkage"),
]


def main():
    host32, gau_dir = sys.argv[1], Path(sys.argv[2])
    sound = (gau_dir / "Quorin.gau").read_bytes()
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        for name, damage, fault in CASES:
            module = Path(folder, name.replace(" ", "_") + ".gau")
            module.write_bytes(damage(sound))
            script = Path(folder, "load.script")
            script.write_text(f"load Quorin {module}\n")
            run = subprocess.run(["qemu-i386", host32, "script", str(script), "--workdir", folder],
                                 capture_output=True, text=True)
            lines = run.stderr.splitlines()
            if run.returncode != 1 or len(lines) != 1 or str(module) not in lines[0] or fault not in lines[0]:
                print(f"{name}: exit {run.returncode}, expected one line with '{fault}', got: {run.stderr!r}")
                failures += 1
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
