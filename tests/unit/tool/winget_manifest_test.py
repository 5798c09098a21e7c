#!/usr/bin/env python3
"""The winget manifest that ./dev release writes (tools/release/winget-manifest), validated against the
Windows Package Manager's own schemas of the format (read where they stand, never copied).

Usage: winget_manifest_test.py SOURCE_DIR SCHEMA_DIR
"""

import copy
import hashlib
import json
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

import jsonschema
import yaml

SOURCE, SCHEMAS = Path(sys.argv[1]), Path(sys.argv[2])
TOOL = SOURCE / "tools" / "release" / "winget-manifest"
FILES = {"version": "KAVORA.KAVORA.yaml", "installer": "KAVORA.KAVORA.installer.yaml",
         "defaultLocale": "KAVORA.KAVORA.locale.en-US.yaml"}


def validator(kind):
    schema = json.loads((SCHEMAS / f"manifest.{kind}.1.12.0.json").read_text())
    return jsonschema.Draft7Validator(schema)


class WingetManifest(unittest.TestCase):
    def setUp(self):
        self.dir = Path(tempfile.mkdtemp())
        self.nsis = self.dir / "KAVORA_5.8.0_x64-setup.exe"
        self.msi = self.dir / "KAVORA_5.8.0_x64_en-US.msi"
        self.nsis.write_bytes(b"MZ installer bytes")
        self.msi.write_bytes(b"\xd0\xcf\x11\xe0 package bytes")

    def write(self, *more, config=SOURCE / "app.config.json", nsis_url="https://downloads.example.com/k/setup.exe"):
        return subprocess.run([str(TOOL), "--config", str(config), "--version", "5.8.0",
                               "--publisher-url", "https://kavora.example/", "--output", str(self.dir / "out"),
                               "--installer", f"nsis,{self.nsis},{nsis_url}",
                               "--installer", f"msi,{self.msi},https://downloads.example.com/k/setup.msi", *more],
                              capture_output=True, text=True)

    def test_valid_against_the_format_schemas_with_both_kinds(self):
        result = self.write()
        self.assertEqual(result.returncode, 0, result.stderr)
        documents = {kind: yaml.safe_load((self.dir / "out" / name).read_text()) for kind, name in FILES.items()}
        for kind, document in documents.items():
            with self.subTest(kind):
                errors = [e.message for e in validator(kind).iter_errors(document)]
                self.assertEqual(errors, [])
                self.assertEqual(document["PackageIdentifier"], "KAVORA.KAVORA")
                self.assertEqual(document["PackageVersion"], "5.8.0")
                self.assertEqual(document["ManifestType"], kind)
        installers = {i["InstallerType"]: i for i in documents["installer"]["Installers"]}
        self.assertEqual(set(installers), {"nullsoft", "wix"})
        for kind, file, switches in (("nullsoft", self.nsis, {"Silent": "/S", "SilentWithProgress": "/P"}),
                                     ("wix", self.msi, {"Silent": "/quiet", "SilentWithProgress": "/passive"})):
            self.assertEqual(installers[kind]["Scope"], "user")
            self.assertEqual(installers[kind]["Architecture"], "x64")
            self.assertEqual(installers[kind]["InstallerSha256"], hashlib.sha256(file.read_bytes()).hexdigest().upper())
            self.assertEqual(installers[kind]["InstallerSwitches"], switches)
        self.assertEqual(installers["nullsoft"]["InstallerUrl"], "https://downloads.example.com/k/setup.exe")
        self.assertEqual(documents["defaultLocale"]["Publisher"], "KAVORA")

        # The schemas do catch what is wrong: a digest cut short, a scope of the wrong kind.
        broken = copy.deepcopy(documents["installer"])
        broken["Installers"][0]["InstallerSha256"] = "abc"
        broken["Installers"][1]["Scope"] = "everyone"
        self.assertEqual(len(list(validator("installer").iter_errors(broken))), 2)

    def test_refusals(self):
        config = json.loads((SOURCE / "app.config.json").read_text())
        config["maker"]["company"] = "Example Inc."
        odd = self.dir / "odd.json"
        odd.write_text(json.dumps(config))
        cases = [
            (dict(nsis_url="http://downloads.example.com/setup.exe"), "the URL must begin with https://"),
            (dict(config=odd), "'Example Inc.' cannot be part of a package identifier"),
        ]
        for options, message in cases:
            with self.subTest(message):
                result = self.write(**options)
                self.assertEqual(result.returncode, 1)
                self.assertIn(message, result.stderr)
        self.nsis.unlink()
        result = self.write()
        self.assertEqual(result.returncode, 1)
        self.assertIn(f"cannot read {self.nsis}", result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1], verbosity=2)
