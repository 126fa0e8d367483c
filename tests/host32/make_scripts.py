#!/usr/bin/python3
"""Writes the scripts the two hosts must trace alike, two per gauge module:

  MODULE.script         the gauge's inputs swept over their range and beyond,
                        a left click, right click and hover on a 9-pixel grid
                        over the whole face (every mouse area is hit), holds on
                        the grid, the lifecycle routines, unload and reload;
  MODULE.random.script  a long random run (fixed seed per module): clicks,
                        holds, hovers, kill and reinstall, unload and reload,
                        clock jumps past the 32-bit wrap, NaN, infinities,
                        -0.0 and huge values.

The modules and the variables each reads come from the build's list
(gauges.json); the grid covers the module's first picture, its face.

Usage: make_scripts.py OUTDIR gauges.json
"""

import json
import random
import re
import struct
import sys
from pathlib import Path


def face_size(script):
    """Width and height of the first bitmap the resource script names."""
    for line in Path(script).read_text(encoding="latin-1").splitlines():
        match = re.match(r'^\s*(?:0x[0-9A-Fa-f]+|[0-9]+)\s+BITMAP\s+"([^"]+)"', line)
        if match:
            header = (Path(script).parent / match[1]).read_bytes()[:26]
            return struct.unpack_from("<ii", header, 18)
    sys.exit(f"make_scripts.py: {script} names no bitmap")


def modules(listing):
    """Module: (the variables it reads, face width, face height)."""
    return {entry["module"]: (entry["variables"], *face_size(entry["resources"]))
            for entry in json.loads(Path(listing).read_text(encoding="utf-8"))}

# Typical ranges of the host variables, as the README gives them.
RANGES = {1: (-1, 1), 61: (0, 300), 65: (-4000, 4000), 69: (-500, 500), 74: (-2000, 40000), 75: (900, 1100), 335: (0, 2),
          351: (-3125, 6250)}
# A variable without a typical range above is swept over this one.
OTHER_RANGE = (-1000, 1000)

# Values outside every range. The variometer's climb is kept below the size
# where its running sum overflows: there x87 and SSE differ by design (see
# the README), and a separate test shows that difference.
EXTREMES = ["nan", "inf", "-inf", "-0.0", "0.0", "1e300", "-1e300", "2147483648", "-2147483649", "4.9e-324",
            "123456789.125"]
HUGE = ["1.7976931348623157e308", "-1.7976931348623157e308", "1e308", "-1e308"]


def extremes(variable):
    return EXTREMES if variable == 65 else EXTREMES + HUGE


def sweep(module, variables, width, height):
    lines = [f"load {module}"]
    for variable in variables:
        low, high = RANGES.get(variable, OTHER_RANGE)
        for step in range(11):
            lines += [f"set {variable} {low + (high - low) * step / 10}", "frame 3"]
        for value in extremes(variable):
            lines += [f"set {variable} {value}", "frame 2"]
        lines.append(f"set {variable} {(low + high) / 2}")
    for y in range(0, height, 9):
        for x in range(0, width, 9):
            lines += [f"click {module} {x} {y}", f"click {module} {x} {y} right", f"hover {module} {x} {y}"]
        lines.append("frame")
    for y in range(0, height, 27):
        for x in range(0, width, 27):
            lines += [f"hold {module} {x} {y} 3", "frame"]
    lines += [f"generate {module}", f"kill {module}", f"install {module}", f"initialize {module}", "frame 40",
              "advance 4294967000", "frame 40", f"unload {module}", f"load {module}", "frame 10", f"unload {module}"]
    return lines


def random_run(module, variables, width, height, steps=3000):
    draw = random.Random(module)
    lines = [f"load {module}"]
    loaded = True

    def point():
        return f"{draw.randint(-5, width + 5)} {draw.randint(-5, height + 5)}"

    for _ in range(steps):
        roll = draw.random()
        if not loaded:
            lines.append(f"load {module}")
            loaded = True
        elif roll < 0.3 and variables:
            variable = draw.choice(variables)
            low, high = RANGES.get(variable, OTHER_RANGE)
            value = draw.choice(extremes(variable)) if draw.random() < 0.2 else repr(draw.uniform(low, high))
            lines.append(f"set {variable} {value}")
        elif roll < 0.55:
            lines.append(f"frame {draw.randint(1, 30)}")
        elif roll < 0.65:
            lines.append(f"click {module} {point()}" + (" right" if draw.random() < 0.2 else ""))
        elif roll < 0.7:
            lines.append(f"hold {module} {point()} {draw.randint(1, 25)}")
        elif roll < 0.75:
            lines.append(f"hover {module} {point()}")
        elif roll < 0.8:
            lines.append(f"advance {draw.choice([1, 55, 999, 36000, 4294967295 - draw.randint(0, 100000)])}")
        elif roll < 0.84:
            lines.append(f"period {draw.choice([1, 16, 55, 100, 1000])}")
        elif roll < 0.88:
            lines += [f"kill {module}", f"install {module}", f"initialize {module}"]
        elif roll < 0.9:
            lines.append(f"generate {module}")
        elif roll < 0.92:
            lines.append(f"unload {module}")
            loaded = False
        else:
            lines.append("frame")
    return lines


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    for module, (variables, width, height) in modules(sys.argv[2]).items():
        (out / f"{module}.script").write_text("\n".join(sweep(module, variables, width, height)) + "\n")
        (out / f"{module}.random.script").write_text("\n".join(random_run(module, variables, width, height)) + "\n")


if __name__ == "__main__":
    main()
