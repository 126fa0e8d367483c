#!/usr/bin/env bash
# Opens a flight's report in headless chromium and checks what a reader would
# see: a screenshot that is not blank, the animation and the plots in the page,
# and every picture and link pointing at a file beside the page.
#
#   tests/e2e/browser_check.sh OUT_DIR [PLOTS]
#
# PLOTS, when given, is the number of plots the page must hold (default: at
# least one). Exit status 0 when every check passes; 1 with a message naming
# the page otherwise.
set -euo pipefail

if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 OUT_DIR [PLOTS]" >&2
  exit 2
fi
out=$(realpath "$1")
page="$out/index.html"
plots=${2:-}
[ -f "$page" ] || { echo "$page: no report page" >&2; exit 1; }
chromium=/usr/bin/chromium
[ -x "$chromium" ] || { echo "$chromium is missing; run scripts/install-deps.sh" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# A fresh profile each time, nothing fetched besides the page's own files.
browse() {
  timeout 60 "$chromium" --headless --no-sandbox --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync --disable-dev-shm-usage \
    --user-data-dir="$(mktemp -d -p "$work")" "$@" "file://$page" 2>"$work/chromium.log"
}

browse --screenshot="$work/shot.png" --window-size=1280,2000 >/dev/null ||
  { cat "$work/chromium.log" >&2; echo "$page: chromium could not take a screenshot" >&2; exit 1; }
browse --dump-dom >"$work/dom.html" ||
  { cat "$work/chromium.log" >&2; echo "$page: chromium could not load the page" >&2; exit 1; }

python3 - "$page" "$out" "$work/shot.png" "$work/dom.html" "$plots" <<'PY'
import re, struct, sys, zlib
from collections import Counter
from pathlib import Path
from urllib.parse import unquote

page, out, shot, dom_file, plots = sys.argv[1:6]
faults = []

def png_pixels(path):
    """Width, height and the pixels of an 8-bit RGB or RGBA PNG, as bytes per row."""
    data = Path(path).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat, header = 8, [], None
    while at < len(data):
        size, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + size]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        at += 12 + size
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"unexpected PNG kind: depth {depth}, colour type {colour}, interlace {interlace}")
    step = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * step
    rows, previous = [], bytes(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if kind == 1:
            for i in range(step, stride):
                line[i] = (line[i] + line[i - step]) & 0xFF
        elif kind == 2:
            line = bytearray((a + b) & 0xFF for a, b in zip(line, previous))
        elif kind == 3:
            for i in range(stride):
                left = line[i - step] if i >= step else 0
                line[i] = (line[i] + ((left + previous[i]) >> 1)) & 0xFF
        elif kind == 4:
            for i in range(stride):
                a = line[i - step] if i >= step else 0
                b = previous[i]
                c = previous[i - step] if i >= step else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        previous = bytes(line)
        rows.append(previous)
    return width, height, step, rows

# The screenshot: the page was drawn, with pictures and text, not one flat colour.
try:
    width, height, step, rows = png_pixels(shot)
    colours = Counter()
    for row in rows[::4]:
        colours.update(row[i:i + 3] for i in range(0, len(row), step * 4))
    sampled = sum(colours.values())
    commonest = colours.most_common(1)[0][1] / sampled
    if (width, height) != (1280, 2000):
        faults.append(f"the screenshot is {width} x {height}, not 1280 x 2000")
    if len(colours) < 64 or commonest > 0.97:
        faults.append(f"the screenshot looks blank: {len(colours)} colours, the commonest on {commonest:.0%} of it")
    else:
        print(f"screenshot: {len(colours)} colours in the sampled pixels, the commonest on {commonest:.0%}")
except (ValueError, OSError, zlib.error, struct.error, TypeError) as error:
    faults.append(f"the screenshot cannot be read: {error}")

# The page as the browser built it.
dom = Path(dom_file).read_text(encoding="utf-8", errors="replace")
animations = re.findall(r'<img[^>]*src="([^"]+\.webp)"', dom)
if not animations:
    faults.append("no animation <img> in the page")
svgs = len(re.findall(r"<svg\b", dom))
polylines = len(re.findall(r"<polyline\b", dom))
if plots:
    if svgs != int(plots):
        faults.append(f"{svgs} plots in the page, not {plots}")
elif svgs == 0:
    faults.append("no plot in the page")
if svgs and polylines == 0:
    faults.append("the plots draw no line")
if "<script" in dom:
    faults.append("the page holds a script")
print(f"page: animation {', '.join(animations) or '-'}, {svgs} plots, {polylines} lines")

# Every picture and link is a file beside the page.
for target in sorted(set(re.findall(r'(?:src|href)="([^"#?]+)"', dom))):
    if re.match(r"^[a-z][a-z0-9+.-]*:", target) or target.startswith("/"):
        faults.append(f"{target}: reaches outside the folder")
    elif not (Path(out) / unquote(target)).is_file():
        faults.append(f"{target}: no such file beside the page")
    elif target.endswith(".webp"):
        head = (Path(out) / unquote(target)).read_bytes()[:16]
        if head[:4] != b"RIFF" or head[8:12] != b"WEBP":
            faults.append(f"{target}: not a WebP file")

for fault in faults:
    print(f"{page}: {fault}", file=sys.stderr)
sys.exit(1 if faults else 0)
PY
echo "$page: looks right in the browser"
