#!/usr/bin/env python3
"""The three Windows files as a user receives them: morvexil.dll exports
the five functions of morvexil.h and nothing else, by their C names; the
programs need no DLL beyond the system's and morvexil.dll (the compiler's
runtime is linked in); the library names the system it was built for."""
import os
import re
import shutil
import subprocess
import unittest

from engine_process import BIN_DIR, ENGINE, VMZTOOL, WorkFolder, run_program

OBJDUMP = os.environ.get("VMZ_OBJDUMP") or shutil.which("x86_64-w64-mingw32-objdump")
LIBRARY = os.path.join(BIN_DIR, "morvexil.dll")
EXPORTS = ["initializeZtv", "makeProbeSummary", "makeZtvSummary", "probeZTV", "sprintEPD"]
# Part of every Windows; the C runtime msvcrt.dll included.
SYSTEM_DLLS = {"kernel32.dll", "msvcrt.dll"}
# The programs also ask advapi32.dll (part of every Windows too) for the
# right to lock memory, which large pages for the hash tables need.
PROGRAM_DLLS = SYSTEM_DLLS | {"advapi32.dll", "morvexil.dll"}


def private_headers(path):
    proc = subprocess.run([OBJDUMP, "-p", path], capture_output=True, text=True, timeout=60)
    if proc.returncode != 0:
        raise AssertionError("%s -p %s: %s" % (OBJDUMP, path, proc.stderr))
    return proc.stdout


def exported_names(path):
    """The names of the export table ("[Ordinal/Name Pointer] Table")."""
    text = private_headers(path)
    table = text.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) < 2:
        return []
    names = []
    for line in table[1].splitlines()[1:]:
        m = re.match(r"^\s+\[\s*\d+\]\s+(\S+)$", line)
        if not m:
            break
        names.append(m.group(1))
    return names


def imported_dlls(path):
    """The DLLs a program or library loads, and for each the names it takes."""
    imports = {}
    current = None
    for line in private_headers(path).splitlines():
        m = re.match(r"^\s+DLL Name: (\S+)$", line)
        if m:
            current = imports.setdefault(m.group(1).lower(), [])
            continue
        m = re.match(r"^\s+[0-9a-f]+\s+\d+\s+(\w+)$", line)
        if m and current is not None:
            current.append(m.group(1))
        elif not line.strip():
            current = None
    return imports


class Files(unittest.TestCase):
    def setUp(self):
        self.assertTrue(OBJDUMP and shutil.which(OBJDUMP),
                        "no objdump for Windows files (binutils-mingw-w64-x86-64)")

    def test_library_exports_exactly_the_five_functions(self):
        self.assertEqual(sorted(exported_names(LIBRARY)), EXPORTS)

    def test_only_system_dlls_and_morvexil_are_needed(self):
        for path, allowed in ((LIBRARY, SYSTEM_DLLS), (ENGINE, PROGRAM_DLLS), (VMZTOOL, PROGRAM_DLLS)):
            with self.subTest(file=os.path.basename(path)):
                self.assertLessEqual(set(imported_dlls(path)), allowed)

    def test_programs_probe_through_the_library(self):
        # The engine uses four of the exports; vmztool's probes and table
        # checks go through the DLL as well, not through a copy of its code.
        engine = imported_dlls(ENGINE).get("morvexil.dll", [])
        self.assertEqual(sorted(engine), [n for n in EXPORTS if n != "sprintEPD"])
        self.assertIn("probeZTV", imported_dlls(VMZTOOL).get("morvexil.dll", []))

    def test_library_names_windows_in_its_banner(self):
        # On standard error: standard output carries the engine's protocol.
        with WorkFolder(prefix="vmz-banner-") as folder:
            folder.empty_book()
            proc = run_program([ENGINE], cwd=folder.path, input=b"quit\n", text=True, timeout=60)
            self.assertEqual(proc.returncode, 0)
            self.assertIn("Morvexil 2.1 endgame tables (ZTV reader for Windows)\n", proc.stderr)
            self.assertNotIn("Linux", proc.stderr)
            self.assertNotIn("Morvexil", proc.stdout)


if __name__ == "__main__":
    unittest.main()
