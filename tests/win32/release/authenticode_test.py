#!/usr/bin/env python3
"""Authenticode signatures of the Windows release's files, as ./dev release makes them.

Usage: authenticode_test.py SETTINGS.json

A throw-away code-signing CA and certificate (openssl) sign copies of this build's kavora.exe, NSIS installer and
MSI package with tools/release/authenticode-sign, and an NSIS installer made with its SIGN_COMMAND, whose
uninstaller is then installed under Wine; `osslsigncode verify` checks each against the CA, and against
another CA, which must fail.
"""

import json
import os
import shutil
import subprocess
import sys
import unittest
from pathlib import Path

SETTINGS = {}
PASSWORD = "throw-away password"


def openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, capture_output=True)


def make_ca(folder, name):
    """A CA (ca.pem, ca.key) in `folder`."""
    folder.mkdir(parents=True)
    openssl("req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", "ca.key", "-out", "ca.pem", "-days", "2",
            "-subj", f"/CN={name}", "-addext", "basicConstraints=critical,CA:TRUE",
            "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)


def make_code_signing_key(folder):
    """A code-signing certificate issued by the CA in `folder`, with the chain and key in signer.p12."""
    (folder / "leaf.ext").write_text("basicConstraints=critical,CA:FALSE\nkeyUsage=critical,digitalSignature\n"
                                     "extendedKeyUsage=codeSigning\n")
    openssl("req", "-newkey", "rsa:2048", "-nodes", "-keyout", "signer.key", "-out", "signer.csr",
            "-subj", "/CN=KAVORA test publisher", cwd=folder)
    openssl("x509", "-req", "-in", "signer.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial",
            "-days", "2", "-extfile", "leaf.ext", "-out", "signer.pem", cwd=folder)
    openssl("pkcs12", "-export", "-inkey", "signer.key", "-in", "signer.pem", "-certfile", "ca.pem",
            "-out", "signer.p12", "-passout", f"pass:{PASSWORD}", cwd=folder)


def verify(file, ca):
    """osslsigncode's verdict on `file` against the CA certificate `ca`: (exit status, its report)."""
    result = subprocess.run(["osslsigncode", "verify", "-CAfile", str(ca), "-in", str(file)],
                            capture_output=True, text=True)
    return result.returncode, result.stdout + result.stderr


class Authenticode(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = Path(SETTINGS["work"])
        shutil.rmtree(cls.work, ignore_errors=True)
        make_ca(cls.work / "ca", "KAVORA throw-away code-signing CA")
        make_code_signing_key(cls.work / "ca")
        make_ca(cls.work / "other", "Another CA")
        (cls.work / "password").write_text(PASSWORD + "\n")
        cls.env = dict(os.environ, KAVORA_CODESIGN_PKCS12=str(cls.work / "ca" / "signer.p12"),
                       KAVORA_CODESIGN_PASSWORD_FILE=str(cls.work / "password"),
                       KAVORA_CODESIGN_NAME="KAVORA", KAVORA_CODESIGN_URL="https://app.example.com/")

    def sign(self, *files, env=None):
        return subprocess.run([SETTINGS["sign"], *map(str, files)], env=env or self.env, capture_output=True,
                              text=True)

    def assert_signed(self, file):
        status, report = verify(file, self.work / "ca" / "ca.pem")
        self.assertEqual(status, 0, f"{file.name}: {report}")
        self.assertIn("Signature verification: ok", report)
        status, report = verify(file, self.work / "other" / "ca.pem")
        self.assertNotEqual(status, 0, f"{file.name} verified against another CA: {report}")

    def test_program_and_installers(self):
        files = []
        for name in ("program", "nsis", "msi"):
            copy = self.work / "files" / Path(SETTINGS[name]).name
            copy.parent.mkdir(exist_ok=True)
            shutil.copyfile(SETTINGS[name], copy)
            files.append(copy)
            status, report = verify(copy, self.work / "ca" / "ca.pem")
            self.assertNotEqual(status, 0, f"{copy.name} is signed already: {report}")
        result = self.sign(*files)
        self.assertEqual(result.returncode, 0, result.stderr)
        for file in files:
            self.assert_signed(file)

    def test_refusals_leave_the_file_alone(self):
        copy = self.work / "refused" / "kavora.exe"
        copy.parent.mkdir()
        shutil.copyfile(SETTINGS["program"], copy)
        before = copy.read_bytes()
        cases = [
            ({"KAVORA_CODESIGN_PKCS12": ""}, "authenticode-sign: no code-signing key"),
            ({"KAVORA_CODESIGN_PASSWORD_FILE": str(self.work / "ca" / "leaf.ext")},
             f"authenticode-sign: could not sign {copy}: "),
        ]
        for change, message in cases:
            with self.subTest(change):
                result = self.sign(copy, env=dict(self.env, **change))
                self.assertEqual(result.returncode, 1)
                self.assertTrue(result.stderr.startswith(message), result.stderr)
                self.assertEqual(copy.read_bytes(), before)
                self.assertEqual(sorted(p.name for p in copy.parent.iterdir()), ["kavora.exe"])

    def test_uninstaller_signed_while_the_installer_is_made(self):
        folder = self.work / "nsis"
        folder.mkdir()
        installer = folder / "setup.exe"
        subprocess.run([SETTINGS["makensis"], "-V2", "-WX", f"-DVALUES={SETTINGS['installer_values']}",
                        f"-DPROGRAM_SOURCE={SETTINGS['program']}", "-DPROGRAM_NAME=kavora.exe",
                        f"-DOUTFILE={installer}", f"-DSIGN_COMMAND={SETTINGS['sign']}", SETTINGS["installer_script"]],
                       env=self.env, check=True, capture_output=True)
        self.assertEqual(self.sign(installer).returncode, 0)
        self.assert_signed(installer)
        # The uninstaller exists only once the installer has run.
        prefix = self.work / "wine"
        target = folder / "installed"
        run = subprocess.run([SETTINGS["with_wine"], str(prefix), str(installer), "/S",
                              "/D=Z:" + str(target).replace("/", "\\")], capture_output=True, text=True, timeout=300)
        self.assertEqual(run.returncode, 0, f"the installer said:\n{run.stdout}{run.stderr}")
        subprocess.run([SETTINGS["with_wine"], str(prefix), "--stop"], capture_output=True)
        self.assert_signed(target / "uninstall.exe")
        # The program packed here was not signed: only what the command was given is.
        status, _ = verify(target / "kavora.exe", self.work / "ca" / "ca.pem")
        self.assertNotEqual(status, 0)


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: authenticode_test.py SETTINGS.json")
    SETTINGS.update(json.loads(Path(sys.argv[1]).read_text()))
    result = unittest.main(argv=[sys.argv[0], "-v"], exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
