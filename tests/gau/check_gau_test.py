#!/usr/bin/python3
"""The plug-in check must see each fault a broken build could ship: every case
damages one thing in a copy of a sound, freshly built Tarsen.gau (the module
with the blank in its gauge name and four pictures) and expects its finding.

Usage: check_gau_test.py FOLDER gauges.json  (the built .gau files, the build's list)
"""

import json
import shutil
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import pefile

import check_gau

GAUGES = None  # set from the command line
LISTING = None
MODULE = "Tarsen"


def _resource(pe, kind=2, number=0x2000):
    """The directory entries of one bitmap: (type, number, language)."""
    type_entry = next(e for e in pe.DIRECTORY_ENTRY_RESOURCE.entries if e.id == kind)
    number_entry = next(e for e in type_entry.directory.entries if e.id == number)
    return type_entry, number_entry, number_entry.directory.entries[0]


def _bitmap_rva(pe, number=0x2000):
    return _resource(pe, number=number)[2].data.struct.OffsetToData


def _export(pe, name):
    return next(s for s in pe.DIRECTORY_ENTRY_EXPORT.symbols if s.name == name.encode())


def _linkage_rva(pe):
    return _export(pe, "Linkage").address


def _header_rva(pe):
    return pe.get_dword_at_rva(_linkage_rva(pe) + 24) - pe.OPTIONAL_HEADER.ImageBase


def _rename_export(pe):
    pe.set_bytes_at_offset(_export(pe, "Linkage").name_offset, b"Linkagf")


def _export_code(pe):
    code = next(s for s in pe.sections if s.Name.startswith(b".text"))
    pe.set_dword_at_offset(_export(pe, "ImportTable").address_offset, code.VirtualAddress)


def _import_from(pe, dll):
    entry = next(e for e in pe.DIRECTORY_ENTRY_IMPORT if e.dll.upper() == b"KERNEL32.DLL")
    pe.set_bytes_at_rva(entry.struct.Name, dll)


def _set_name(pe, name):
    pe.set_bytes_at_rva(pe.get_dword_at_rva(_header_rva(pe) + 4) - pe.OPTIONAL_HEADER.ImageBase, name)


# (what is damaged, how, a finding the check must report)
DAMAGE = [
    ("built for x86-64", lambda pe: setattr(pe.FILE_HEADER, "Machine", 0x8664), "not i386"),
    ("an executable, not a DLL", lambda pe: setattr(pe.FILE_HEADER, "Characteristics",
                                                    pe.FILE_HEADER.Characteristics & ~0x2000), "not a DLL"),
    ("an export renamed", _rename_export, "exports Linkagf"),
    ("an export renamed, the record gone", _rename_export, "does not export Linkage"),
    ("ImportTable pointing at code", _export_code, "ImportTable is not a data record"),
    ("the C++ runtime as a DLL", lambda pe: _import_from(pe, b"LIBGCC_S.dll"), "imports from LIBGCC_S.dll"),
    ("the gauge name without its blank", lambda pe: _set_name(pe, b"Lastiko\0"), "gauge name is 'Lastiko'"),
    ("a second gauge header", lambda pe: pe.set_dword_at_rva(_linkage_rva(pe) + 28, pe.OPTIONAL_HEADER.ImageBase),
     "exactly one gauge header"),
    ("the wrong module identifier", lambda pe: pe.set_dword_at_rva(_linkage_rva(pe), 0x14), "module identifier"),
    ("the wrong header version", lambda pe: pe.set_dword_at_rva(_header_rva(pe), 600), "version is not 610"),
    ("the wrong default width", lambda pe: pe.set_dword_at_rva(_header_rva(pe) + 44, 61), "default width is 61 mm"),
    ("a bitmap in German", lambda pe: setattr(_resource(pe)[2].struct, "Name", 0x407), "in language 0x407"),
    ("a bitmap renumbered", lambda pe: setattr(_resource(pe)[1].struct, "Name", 0x2001), "lacks bitmap 0x2000"),
    ("a bitmap renumbered, the stray one", lambda pe: setattr(_resource(pe)[1].struct, "Name", 0x2001),
     "holds bitmap 0x2001"),
    ("the pictures as raw data", lambda pe: setattr(_resource(pe)[0].struct, "Name", 10), "type 10"),
    ("a 4-bit bitmap", lambda pe: pe.set_word_at_rva(_bitmap_rva(pe) + 14, 4), "not an uncompressed 8-bit"),
    ("a run-length coded bitmap", lambda pe: pe.set_dword_at_rva(_bitmap_rva(pe) + 16, 1), "compression 1"),
    ("a 16-colour table", lambda pe: pe.set_dword_at_rva(_bitmap_rva(pe) + 32, 16), "has 16 colours"),
    ("a bitmap too wide", lambda pe: pe.set_dword_at_rva(_bitmap_rva(pe) + 4, 103), "is 103 x 25, not 102 x 25"),
    ("a top-down bitmap", lambda pe: pe.set_dword_at_rva(_bitmap_rva(pe) + 8, 2**32 - 25), "is 102 x -25"),
]

# A panel of two modules, and the list it is checked against.
PANEL_MODULES = {
    "Tarsen": check_gau.Gauge("Lastiko ", 60, {}),
    "Belvix": check_gau.Gauge("Velocor (300 kmh)", 80, {}),
}
PANEL = """[Window00]
size_mm=100,100
gauge00=Tarsen!Lastiko , 0, 0, 60
gauge01=Belvix!Velocor (300 kmh), 0, 0, 80
"""

# (what is wrong in the panel, the sound line and its replacement, a finding)
PANEL_FAULTS = [
    ("the blank dropped", "Tarsen!Lastiko ,", "Tarsen!Lastiko,", "gauge name 'Lastiko', but Tarsen holds 'Lastiko '"),
    ("a module misspelt", "Tarsen!", "Tarsem!", "no module Tarsem"),
    ("a module left out", "gauge01=Belvix!Velocor (300 kmh), 0, 0, 80\n", "", "no gauge line for Belvix"),
    ("the airspeed name changed", "Belvix!Velocor (300 kmh)", "Belvix!Velocor (300 km/h)", "but Belvix holds"),
]


class CheckTest(unittest.TestCase):
    def setUp(self):
        self.folder = Path(tempfile.mkdtemp())
        self.addCleanup(shutil.rmtree, self.folder)
        self.sound = GAUGES / f"{MODULE}.gau"

    def findings(self, mutate):
        pe = pefile.PE(str(self.sound))
        mutate(pe)
        damaged = self.folder / f"{MODULE}.gau"
        damaged.write_bytes(pe.write())
        return check_gau.check_module(damaged, check_gau.load_modules(LISTING)[MODULE])

    def test_sound_module_passes(self):
        self.assertEqual(self.findings(lambda pe: None), [])

    def test_each_damage_is_found(self):
        for what, mutate, finding in DAMAGE:
            with self.subTest(what):
                findings = self.findings(mutate)
                self.assertTrue(any(finding in f for f in findings), f"{finding!r} not in {findings}")

    def test_folder_needs_every_listed_module_and_no_other(self):
        entry = next(e for e in json.loads(LISTING.read_text()) if e["module"] == MODULE)
        listing = self.folder / "gauges.json"
        listing.write_text(json.dumps([entry, dict(entry, module="Absent")]))
        shutil.copy(self.sound, self.folder / f"{MODULE}.gau")
        shutil.copy(self.sound, self.folder / "Tarsen2.gau")
        run = subprocess.run([sys.executable, check_gau.__file__, str(self.folder), "--modules", str(listing)],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 1)
        self.assertIn("Tarsen.gau: ok", run.stdout)
        self.assertIn("Absent.gau: is missing", run.stdout)
        self.assertIn("Tarsen2.gau: not a module of the panel", run.stdout)

    def test_unreadable_list_is_named(self):
        listing = self.folder / "gauges.json"
        listing.write_text("[{\"module\": \"Tarsen\"}]")
        run = subprocess.run([sys.executable, check_gau.__file__, str(self.folder), "--modules", str(listing)],
                             capture_output=True, text=True)
        self.assertEqual(run.returncode, 1)
        self.assertIn(f"{listing}: cannot be read as the list of gauge modules", run.stdout)

    def test_panel_lines(self):
        panel = self.folder / "panel.cfg"
        panel.write_text(PANEL)
        self.assertEqual(check_gau.check_panel(panel, PANEL_MODULES), [])
        for what, line, replacement, finding in PANEL_FAULTS:
            with self.subTest(what):
                panel.write_text(PANEL.replace(line, replacement))
                findings = check_gau.check_panel(panel, PANEL_MODULES)
                self.assertTrue(any(finding in f for f in findings), f"{finding!r} not in {findings}")


if __name__ == "__main__":
    GAUGES = Path(sys.argv.pop(1))
    LISTING = Path(sys.argv.pop(1))
    unittest.main(verbosity=2)
