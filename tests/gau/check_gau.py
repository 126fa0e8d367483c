#!/usr/bin/python3
"""Checks the cross-built Windows gauge plug-ins as the simulator's loader will
meet them, read with pefile rather than with the toolchain that made them.

For every module of the panel, FOLDER/<module>.gau must be a 32-bit i386 DLL
that exports Linkage and ImportTable as data and nothing else, whose Linkage
leads to the gauge's name and width, that imports from system DLLs only, and
whose resources are exactly its pictures: BITMAP resources in language 0x409,
each an 8-bit bitmap with a 256-colour table at the size the gauge draws it.
With --panel, the gauge lines of that panel.cfg (or of a text that quotes
them) must each name a module and its gauge name exactly, blanks included, and
use every module; --panel may be given more than once.

The modules, their gauge names and widths come from the build's list
(gauges.json); the pictures each must hold are those its resource script
names, at the sizes of those files.

Usage: check_gau.py FOLDER --modules gauges.json [--panel FILE]...
Prints one line per module and exits non-zero if anything is wrong.
"""

import argparse
import json
import re
import struct
import sys
from dataclasses import dataclass
from pathlib import Path

try:
    import pefile
except ImportError:
    sys.exit("check_gau.py: needs Debian's python3-pefile (scripts/install-deps.sh installs it); "
             "run it with /usr/bin/python3")


@dataclass(frozen=True)
class Gauge:
    name: str  # as the host matches it, blanks included
    width_mm: int
    bitmaps: dict  # resource number -> (width, height) in pixels


# A line of a resource script that names a bitmap: number, BITMAP, "file".
RESOURCE_LINE = re.compile(r'^\s*(0x[0-9A-Fa-f]+|[0-9]+)\s+BITMAP\s+"([^"]+)"')


def _bmp_size(path):
    """Width and height of a BMP file, from its info header."""
    with open(path, "rb") as file:
        header = file.read(26)
    if len(header) < 26 or header[:2] != b"BM":
        raise ValueError(f"{path}: not a BMP file")
    return struct.unpack_from("<ii", header, 18)


def resource_bitmaps(script):
    """The bitmaps a module's resource script compiles in, each at the size of
    the file it names (resolved against the script's folder, as windres does)."""
    bitmaps = {}
    for line in Path(script).read_text(encoding="latin-1").splitlines():
        match = RESOURCE_LINE.match(line)
        if match:
            bitmaps[int(match[1], 0)] = _bmp_size(Path(script).parent / match[2])
    return bitmaps


def load_modules(listing):
    """The build's list of gauge modules (gauges.json): module -> Gauge."""
    entries = json.loads(Path(listing).read_text(encoding="utf-8"))
    return {entry["module"]: Gauge(entry["gauge"], entry["width_mm"], resource_bitmaps(entry["resources"]))
            for entry in entries}


EXPORTS = {"Linkage", "ImportTable"}
LANGUAGE_US_ENGLISH = 0x409
MODULE_IDENTIFIER = 0x13
HEADER_VERSION = 610

# DLLs every Windows system has. The C runtime is the system's msvcrt or the
# UCRT; a toolchain's own runtime DLL (libstdc++, libgcc, winpthread) is not.
SYSTEM_DLL = re.compile(r"(kernel32|msvcrt|ucrtbase|api-ms-win-crt-[a-z0-9-]+)\.dll", re.IGNORECASE)


def _read_dword(pe, rva):
    return struct.unpack("<I", pe.get_data(rva, 4))[0]


def _read_string(pe, rva):
    text = pe.get_string_at_rva(rva, max_length=256)
    return text.decode("latin-1")


def _section_of(pe, rva):
    for section in pe.sections:
        if section.contains_rva(rva):
            return section
    return None


def _check_image(pe):
    faults = []
    if pe.FILE_HEADER.Machine != pefile.MACHINE_TYPE["IMAGE_FILE_MACHINE_I386"]:
        faults.append(f"machine is 0x{pe.FILE_HEADER.Machine:04x}, not i386")
    if pe.OPTIONAL_HEADER.Magic != pefile.OPTIONAL_HEADER_MAGIC_PE:
        faults.append("not a PE32 image")
    if not pe.is_dll():
        faults.append("not a DLL")
    return faults


def _check_exports(pe):
    """The two records, by name, as data: returns (faults, {name: rva})."""
    directory = getattr(pe, "DIRECTORY_ENTRY_EXPORT", None)
    if directory is None:
        return ["exports nothing"], {}
    found = {}
    faults = []
    for symbol in directory.symbols:
        name = symbol.name.decode("latin-1") if symbol.name else f"ordinal {symbol.ordinal}"
        if name not in EXPORTS:
            faults.append(f"exports {name}")
            continue
        if symbol.forwarder:
            faults.append(f"{name} is forwarded")
            continue
        section = _section_of(pe, symbol.address)
        if section is None or section.Characteristics & pefile.SECTION_CHARACTERISTICS["IMAGE_SCN_MEM_EXECUTE"]:
            faults.append(f"{name} is not a data record")
            continue
        found[name] = symbol.address
    faults += [f"does not export {name}" for name in sorted(EXPORTS - found.keys())]
    return faults, found


def _check_linkage(pe, linkage_rva, gauge):
    """Follows Linkage to the gauge header: identifier 0x13, one header then
    null at byte 24, header version 610, name at 4, default width at 44."""
    base = pe.OPTIONAL_HEADER.ImageBase
    if _read_dword(pe, linkage_rva) != MODULE_IDENTIFIER:
        return ["Linkage does not start with the module identifier 0x13"]
    header = _read_dword(pe, linkage_rva + 24)
    if header == 0 or _read_dword(pe, linkage_rva + 28) != 0:
        return ["Linkage does not list exactly one gauge header"]
    header -= base
    faults = []
    if _read_dword(pe, header) != HEADER_VERSION:
        faults.append("gauge header version is not 610")
    name = _read_string(pe, _read_dword(pe, header + 4) - base)
    if name != gauge.name:
        faults.append(f"gauge name is {name!r}, not {gauge.name!r}")
    width = _read_dword(pe, header + 44)
    if width != gauge.width_mm:
        faults.append(f"default width is {width} mm, not {gauge.width_mm}")
    return faults


def _check_imports(pe):
    faults = []
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = entry.dll.decode("latin-1")
        if not SYSTEM_DLL.fullmatch(dll):
            faults.append(f"imports from {dll}, not a system DLL")
    if getattr(pe, "DIRECTORY_ENTRY_DELAY_IMPORT", None):
        faults.append("has delay-loaded imports")
    return faults


def _bitmap_faults(number, data, size):
    """An RT_BITMAP resource is a BMP file without its 14-byte file header."""
    label = f"bitmap 0x{number:04X}"
    if len(data) < 40:
        return [f"{label} is too short for a bitmap header"]
    header_size, width, height, planes, bits, compression, _, _, _, colours, _ = struct.unpack_from(
        "<IiiHHIIiiII", data)
    if header_size != 40:
        return [f"{label} has a {header_size}-byte header, not the 40-byte one"]
    faults = []
    if (width, height) != size:
        faults.append(f"{label} is {width} x {height}, not {size[0]} x {size[1]}")
    if planes != 1 or bits != 8 or compression != 0:
        faults.append(f"{label} is not an uncompressed 8-bit bitmap "
                      f"({planes} planes, {bits} bits, compression {compression})")
    elif colours not in (0, 256):
        faults.append(f"{label} has {colours} colours, not a 256-colour table")
    else:
        needed = 40 + 4 * 256 + ((width + 3) & ~3) * abs(height)
        if len(data) < needed:
            faults.append(f"{label} holds {len(data)} bytes, its pixels need {needed}")
    return faults


def _check_resources(pe, gauge):
    faults = []
    seen = set()
    root = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    for kind in root.entries if root else []:
        if kind.id != pefile.RESOURCE_TYPE["RT_BITMAP"]:
            faults.append(f"holds a resource of type {kind.name or kind.id}, not BITMAP")
            continue
        for resource in kind.directory.entries:
            number = resource.id
            if number is None or number not in gauge.bitmaps:
                faults.append(f"holds bitmap {resource.name or hex(number)}, which the gauge does not use")
                continue
            for language in resource.directory.entries:
                if language.id != LANGUAGE_US_ENGLISH:
                    faults.append(f"bitmap 0x{number:04X} is in language 0x{language.id:03x}, not 0x409")
                    continue
                seen.add(number)
                data = pe.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                faults += _bitmap_faults(number, data, gauge.bitmaps[number])
    faults += [f"lacks bitmap 0x{number:04X}" for number in sorted(gauge.bitmaps.keys() - seen)]
    return faults


def check_module(path, gauge):
    """Every fault of one plug-in file, as short sentences; empty when sound."""
    try:
        pe = pefile.PE(str(path))
    except (OSError, pefile.PEFormatError) as error:
        return [f"cannot be read as a PE file: {error}"]
    faults = _check_image(pe)
    export_faults, exports = _check_exports(pe)
    faults += export_faults
    if "Linkage" in exports:
        try:
            faults += _check_linkage(pe, exports["Linkage"], gauge)
        except (struct.error, pefile.PEFormatError):
            faults.append("Linkage leads outside the image")
    faults += _check_imports(pe)
    faults += _check_resources(pe, gauge)
    return faults


def check_panel(panel, modules):
    """The panel.cfg gauge lines: each names a module and its gauge name exactly,
    blanks included, and every module is used."""
    try:
        text = panel.read_text(encoding="latin-1")
    except OSError as error:
        return [f"{panel}: cannot be read: {error.strerror}"]
    faults = []
    used = set()
    for number, line in enumerate(text.splitlines(), start=1):
        match = re.match(r"\s*gauge\d+\s*=\s*([^!,]*)!([^,]*),", line, re.IGNORECASE)
        if not match:
            continue
        module, name = match.groups()
        if module not in modules:
            faults.append(f"{panel}:{number}: no module {module}")
        elif name != modules[module].name:
            faults.append(f"{panel}:{number}: gauge name {name!r}, but {module} holds {modules[module].name!r}")
        used.add(module)
    faults += [f"{panel}: no gauge line for {module}" for module in modules if module not in used]
    return faults


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("folder", type=Path, help="folder holding the built .gau files")
    parser.add_argument("--modules", type=Path, required=True, help="the build's list of gauge modules (gauges.json)")
    parser.add_argument("--panel", type=Path, action="append", default=[],
                        help="panel.cfg, or a text quoting its lines, whose gauge lines to check")
    args = parser.parse_args()

    try:
        modules = load_modules(args.modules)
    except (OSError, ValueError, KeyError, TypeError) as error:
        print(f"{args.modules}: cannot be read as the list of gauge modules: {error}")
        return 1
    failed = False
    for module, gauge in modules.items():
        path = args.folder / f"{module}.gau"
        faults = check_module(path, gauge) if path.exists() else ["is missing"]
        print(f"{module}.gau: " + ("ok" if not faults else "; ".join(faults)))
        failed |= bool(faults)
    for stray in sorted(set(args.folder.glob("*.gau")) - {args.folder / f"{m}.gau" for m in modules}):
        print(f"{stray.name}: not a module of the panel")
        failed = True
    for panel in args.panel:
        panel_faults = check_panel(panel, modules)
        print("\n".join(panel_faults) if panel_faults else f"{panel}: ok")
        failed |= bool(panel_faults)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
