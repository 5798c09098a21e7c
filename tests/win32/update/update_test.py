#!/usr/bin/env python3
"""The update end to end under Wine, driven from the build machine, and start-up while the probe waits.

Usage: update_test.py SETTINGS.json (nsis | bad_signature | msi | blocked | quoting | downgrade | held_probe)

Runs inside tests/e2e/private-network (the service host is 127.0.0.1 there, and the test CA is in the system
bundle, which Wine's certificate store reads; Wine's Schannel, though, checks no server certificate, see
docs/windows-check.md) and tests/support/with-display. A fresh Wine prefix gets the
stand-in webview runtime and kavora.exe 5.7.0 from our installer; a local TLS server on port 443 is the service,
whose update endpoint offers 5.8.0, signed with the development key that this build trusts. The program's
process creations are traced by Wine (trace+process): that is where the installer's command line is seen exactly
as the program handed it to the system. Exit status 0 (passed), 1 (failed) or 77 (skipped: no root, outside CI;
see tests/support/unmet-need).
"""

import base64
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
from pathlib import Path

UPDATE_PATH = "/api/desktop/latest"
# Whether a test that cannot run here is skipped or, under CI, fails.
UNMET_NEED = Path(__file__).resolve().parents[2] / "support" / "unmet-need"
BAD_SIGNATURE_LINE = "[kavora] update 5.8.0 failed to install: The signature verification failed"
# Wine's traces (WINEDEBUG trace+process,trace+exec) of a process creation, of its success, and of a ShellExecute
# call; each line begins with the calling thread's number. A string is (null) or L"..." with debugstr_w's escapes.
CREATION = re.compile(r'^([0-9a-f]+):trace:process:CreateProcessInternalW '
                      r'(?:app (?:\(null\)|L".*?") cmdline L"(.*)"$|(started) process )')
STRING = r'(\(null\)|L"(?:[^"\\]|\\.)*")'
SHELL_EXECUTE = re.compile(rf'^[0-9a-f]+:trace:exec:SHELL_execute mask=\S+ hwnd=\S+ verb={STRING} file={STRING} '
                           rf'parm={STRING} dir={STRING} show=0x([0-9a-f]+) ')
# What a program wrote to the debugger's channel (Wine's +debugstr), one line of the log each.
DEBUG_STRING = re.compile(r':debugstr:OutputDebugStringA "(.*)\\n"$')

SETTINGS = {}


def wait_for(condition, limit, step=0.1):
    """Asks `condition` every `step` seconds until it answers something true or `limit` seconds have passed."""
    deadline = time.monotonic() + limit
    while True:
        answer = condition()
        if answer or time.monotonic() > deadline:
            return answer
        time.sleep(step)


def unescaped(text):
    """A string as Wine's debug output writes it (debugstr_w), back to its characters."""
    if text == "(null)":
        return None
    if text.startswith('L"'):
        text = text[2:-1]
    table = {"n": "\n", "r": "\r", "t": "\t", "\\": "\\", '"': '"'}
    return re.sub(r"\\(x[0-9a-fA-F]{2,4}|[nrt\\\"])",
                  lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1)[0] == "x" else table[m.group(1)], text)


class Wine:
    """A fresh Wine prefix with a server that stays up until stop()."""

    def __init__(self, prefix):
        shutil.rmtree(prefix, ignore_errors=True)
        prefix.mkdir(parents=True)
        self.wine = shutil.which("wine64", path="/usr/lib/wine") or shutil.which("wine")
        self.server = shutil.which("wineserver64", path="/usr/lib/wine") or shutil.which("wineserver")
        self.env = dict(os.environ, WINEPREFIX=str(prefix), WINEDEBUG="-all",
                        WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d")
        # Started first, so that every program of the test talks to this one server; it holds no pipe of ours.
        subprocess.run([self.server, "-p"], env=self.env, check=True, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.run("wineboot", "--init")
        self.temp = self.run("cmd", "/c", "echo %TEMP%")

    def run(self, *args, limit=300, check=True):
        """Runs a Windows program to its end; its standard output, stripped (None when it failed and not `check`).
        Its output goes through files, so that the Wine processes it leaves behind hold no pipe of ours."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            status = subprocess.run([self.wine, *args], env=self.env, stdin=subprocess.DEVNULL, stdout=out,
                                    stderr=err, timeout=limit).returncode
            out.seek(0)
            err.seek(0)
            if status != 0 and not check:
                return None
            if status != 0:
                raise AssertionError(f"{args} ended with {status}: {err.read().decode(errors='replace')}")
            return out.read().decode(errors="replace").strip()

    def start(self, program, output, args=(), **env):
        """Starts a Windows program with arguments `args` and more environment variables, its output into the file
        `output`."""
        with output.open("wb") as out:
            return subprocess.Popen([self.wine, program, *args], env=dict(self.env, **env), stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=out)

    def unix_path(self, windows_path):
        return Path(self.run("winepath", "-u", windows_path))

    @staticmethod
    def windows_path(path):
        return "Z:" + str(path).replace("/", "\\")

    def stop(self):
        subprocess.run([self.server, "-k"], env=self.env)


class Service:
    """The stand-in of the service: https_server.py on 127.0.0.1:443, with the private network's certificate."""

    def __init__(self, work, routes):
        self.log = work / "requests.jsonl"
        (work / "routes.json").write_text(json.dumps(routes))
        self.process = subprocess.Popen(
            [sys.executable, SETTINGS["https_server"], "--routes", str(work / "routes.json"), "--log", str(self.log),
             "--cert", os.environ["KAVORA_E2E_CERT"], "--key", os.environ["KAVORA_E2E_KEY"], "--port", "443"],
            stdout=subprocess.PIPE, text=True)
        assert self.process.stdout.readline().strip() == "port 443", "the service did not start"

    def requests(self):
        """The requests so far, in order, each with its "time" of arrival and the "agent" that sent it."""
        lines = self.log.read_text().splitlines() if self.log.exists() else []
        requests = [json.loads(line) for line in lines]
        for request in requests:
            request["agent"] = dict(request["headers"]).get("User-Agent", "")
        return requests

    def checks(self):
        return [r for r in self.requests() if r["target"] == UPDATE_PATH]

    def stop(self):
        self.process.terminate()
        self.process.wait()


class UpdateUnderWine(unittest.TestCase):
    def setUp(self):
        if os.environ.get("KAVORA_E2E_SKIP"):
            verdict = subprocess.run([UNMET_NEED, os.environ["KAVORA_E2E_SKIP"],
                                      "run the tests as root (sudo ./dev test)"], stdout=subprocess.PIPE, text=True)
            if verdict.returncode == 77:
                raise unittest.SkipTest(verdict.stdout.strip())
            self.fail(verdict.stdout.strip() or "tests/support/unmet-need failed")
        self.assertEqual(os.environ.get("KAVORA_E2E_HOST"), SETTINGS["host"], "run through private-network")
        # The prefix and the files of the run stay until the next run, for a look after a failure.
        name = self.id().rsplit(".", 1)[1]
        self.work = Path(SETTINGS["wine_prefixes"]) / (name + "-files")
        shutil.rmtree(self.work, ignore_errors=True)
        self.work.mkdir(parents=True)
        self.wine = Wine(Path(SETTINGS["wine_prefixes"]) / name)
        self.addCleanup(self.wine.stop)
        self.wine.run(SETTINGS["register_standin"], "C:\\standin")  # where a runtime is found

    def install(self, installer, version="5.7.0"):
        """Installs `version` with `installer` (quietly, as a person's first installation) and returns kavora.exe."""
        installed = self.wine.run(SETTINGS["installation_tool"], "install", Wine.windows_path(installer))
        program, installed_version = installed.split("\t")
        self.assertEqual(installed_version, version)
        return program

    def entries(self):
        """The product's uninstall entries: (installer kind, version shown) each."""
        lines = self.wine.run(SETTINGS["installation_tool"], "entries").splitlines()
        return [tuple(line.split("\t")) for line in lines]

    def recorded_kind(self):
        return self.wine.run(SETTINGS["installation_tool"], "kind")

    def installed_version(self, check=True):
        """The installed kavora.exe's FileVersion; with `check` off, None while it cannot be read (mid-update)."""
        return self.wine.run(SETTINGS["installation_tool"], "version", check=check)

    def publish(self, package, keys, signed=None, version="5.8.0", others=()):
        """Starts the service with the endpoint offering `version` as `package` under the platform `keys` (and
        each (package, keys) of `others`), signed over the bytes of `signed` (by default the package itself) with
        the development key."""
        routes, platforms = {}, []
        for number, (offered, offered_keys) in enumerate([(package, keys), *others]):
            signature = self.work / f"package-{number}.minisig"
            subprocess.run([SETTINGS["kavora_tool"], "sign", "--secret-key", SETTINGS["secret_key"], "--output",
                            str(signature), str(signed if signed and number == 0 else offered)],
                           check=True, capture_output=True)
            path = f"/releases/{offered.name}"
            url = f"https://{SETTINGS['host']}{path}"
            platforms += [a for key in offered_keys for a in ("--platform", f"{key},{url},@{signature}")]
            routes[path] = {"headers": [["Content-Type", "application/octet-stream"]],
                            "body_base64": base64.b64encode(offered.read_bytes()).decode()}
        # The manifest command notes on standard error when the version is not newer than its own build's.
        manifest = subprocess.run([SETTINGS["kavora_tool"], "manifest", "--version", version, *platforms],
                                  check=True, capture_output=True, text=True).stdout
        self.download_path = f"/releases/{package.name}"
        self.service = Service(self.work, {
            UPDATE_PATH: {"headers": [["Content-Type", "application/json"]], "body": manifest}, **routes})
        self.addCleanup(self.service.stop)

    def start(self, program, args=()):
        """Starts the installed kavora.exe (with the arguments `args`) with the stand-in runtime (whose log is kept for a look after a
        failure), its output and Wine's traces of the ShellExecute calls and process creations of it and of what
        it starts into a file."""
        self.output = self.work / "output.txt"
        self.started = time.time()
        self.program = self.wine.start(program, self.output, args, WINEDEBUG="-all,trace+process,trace+exec,warn+debugstr",
                                       KAVORA_STANDIN_LOG=Wine.windows_path(self.work / "standin.log"),
                                       KAVORA_LOG_DETAIL="1")
        self.addCleanup(lambda: self.program.poll() is None and self.program.kill())

    def output_lines(self):
        return self.output.read_text(errors="replace").splitlines()

    def log_lines(self):
        """The program's lines, without the details that KAVORA_LOG_DETAIL asks for (those of detail_lines)."""
        return [line for line in self.output_lines()
                if line.startswith("[kavora] ") and not line.startswith("[kavora]   ")]

    def detail_lines(self):
        """The details of every program of the run, from the debugger's channel: a program that an installer
        started has no standard error."""
        found = (DEBUG_STRING.search(line) for line in self.output_lines())
        return [match.group(1) for match in found if match and match.group(1).startswith("[kavora]   ")]

    def launched(self, name):
        """The process creations with `name` in their command line, in order: (command line, whether the process
        started) each. A creation has failed when its thread makes another, or ends, without Wine's "started"."""
        found, pending = [], {}  # pending: a thread's creation that has not yet started, by its index in found
        for match in filter(None, map(CREATION.search, self.output_lines())):
            thread, command, started = match.groups()
            index = pending.pop(thread, None)
            if started and index is not None:
                found[index][1] = True
            elif command and name in unescaped(command):
                pending[thread] = len(found)
                found.append([unescaped(command), False])
        return [tuple(creation) for creation in found]

    def shell_executed(self, name):
        """The ShellExecute calls with `name` in their file or parameters, in order: (verb, file, parameters,
        folder, show command) each."""
        calls = (SHELL_EXECUTE.search(line) for line in self.output_lines())
        calls = [(*map(unescaped, m.groups()[:4]), int(m.group(5), 16)) for m in calls if m]
        return [call for call in calls if name in (call[1] or "") + (call[2] or "")]

    def updater_folders(self, version="5.8.0"):
        return sorted(self.wine.unix_path(self.wine.temp).glob(f"KAVORA-{version}-updater-*"))

    def assert_updated(self, package, installer_name, launch, log=()):
        """The whole update after start(): the check after the delay, the download, the installer written out and
        started with the file and parameters `launch` gives for it, the program's end, 5.8.0 installed and
        started."""
        self.assertTrue(wait_for(lambda: self.program.poll() is not None, 120), "the program did not end")
        self.assertEqual(self.program.returncode, 0)
        checks = self.service.checks()
        self.assertEqual([c["agent"] for c in checks], ["kavora-updater/5.7.0"])
        self.assertGreaterEqual(checks[0]["time"] - self.started, 8.0, "the check came before the delay")
        self.assertEqual([r["target"] for r in self.service.requests()], [UPDATE_PATH, self.download_path])

        folders = self.updater_folders()
        self.assertEqual(len(folders), 1, folders)
        self.assertRegex(folders[0].name, r"^KAVORA-5\.8\.0-updater-[A-Za-z0-9]{6}$")
        self.assertEqual((folders[0] / installer_name).read_bytes(), package.read_bytes())
        installer = f"{self.wine.temp}\\{folders[0].name}\\{installer_name}"
        file, parameters = launch(installer)
        # The program's one ShellExecuteW call, as Wine received it, and the process made of it. When a creation
        # fails (Wine's start of a process can), ShellExecuteW tries once more through the file type's command,
        # which makes the same command line: such tries are the system's, not the program's.
        self.assertEqual(self.shell_executed(installer_name), [("open", file, parameters, None, 5)])
        launched = self.launched(installer_name)
        command = f'"{file}" {parameters}'
        errors = [line for line in self.output_lines() if ":trace:exec:" in line and "error" in line]
        self.assertEqual(launched[-1:], [(command, True)], (launched, errors))
        self.assertEqual(launched[:-1], [(command, False)] * (len(launched) - 1), (launched, errors))

        self.assertTrue(wait_for(lambda: self.installed_version(check=False) == "5.8.0", 180, 1), "5.8.0 was not installed")
        # The new program makes its own check, which finds nothing newer.
        self.assertTrue(wait_for(lambda: len(self.service.checks()) == 2, 90), "5.8.0 was not started")
        # Which program the installer started, as Wine saw it, for a look when another version checks.
        self.assertEqual(self.service.checks()[1]["agent"], "kavora-updater/5.8.0", self.launched("kavora.exe"))
        # The check's end, as it tells someone who asks why nothing happened.
        done = "[kavora]   update check: nothing newer than 5.8.0 is offered"
        self.assertTrue(wait_for(lambda: done in self.detail_lines(), 60), self.detail_lines())
        self.assertEqual(len(self.service.requests()), 3, "5.8.0 downloaded something")
        self.assertEqual(self.log_lines(), list(log))

    def offer_both_kinds(self):
        """A release as ./dev release makes it: each kind under its own key, the NSIS installer also under the
        key without a kind."""
        self.publish(Path(SETTINGS["update_nsis"]), ["windows-x86_64-nsis", "windows-x86_64"],
                     others=[(Path(SETTINGS["update_msi"]), ["windows-x86_64-msi"])])

    def test_nsis(self):
        program = self.install(Path(SETTINGS["release_nsis"]))
        self.assertEqual(self.recorded_kind(), "nsis")
        package = Path(SETTINGS["update_nsis"])
        self.offer_both_kinds()
        self.start(program)
        self.assert_updated(package, "KAVORA-5.8.0-installer.exe", lambda installer: (installer, "/P /R /UPDATE /ARGS"))
        self.assertEqual(self.entries(), [("nsis", "5.8.0")])
        self.assertEqual(self.recorded_kind(), "nsis")

    def test_msi(self):
        program = self.install(Path(SETTINGS["release_msi"]))
        self.assertEqual(self.recorded_kind(), "msi")
        package = Path(SETTINGS["update_msi"])
        # The copy that the MSI package installed asks for "windows-x86_64-msi" first, and so is not given the
        # NSIS installer, which would install a second copy beside it.
        self.offer_both_kinds()
        self.download_path = f"/releases/{package.name}"
        self.start(program)
        system_root = self.wine.run("cmd", "/c", "echo %SYSTEMROOT%")
        self.assert_updated(package, "KAVORA-5.8.0-installer.msi", lambda installer: (
            f"{system_root}\\System32\\msiexec.exe",
            f'/i "{installer}" /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS=""'))
        # msiexec may still be removing the old product's entry for a moment.
        self.assertTrue(wait_for(lambda: self.entries() == [("msi", "5.8.0")], 30, 1), self.entries())
        self.assertEqual(self.recorded_kind(), "msi")

    def test_blocked(self):
        """An installer that the system will not start (here a file that is no program, as a blocking rule or a
        vanished file would be): one log line, the program goes on, and the next start tries once more."""
        program = self.install(Path(SETTINGS["release_nsis"]))
        package = self.work / "KAVORA_5.8.0_x64-setup.exe"
        package.write_bytes(b"MZ\0\0not a program that Windows can start")
        self.publish(package, ["windows-x86_64-nsis", "windows-x86_64"])
        for start in (1, 2):
            self.start(program)
            self.assertTrue(wait_for(self.log_lines, 120), "no report")
            time.sleep(2)
            lines = self.log_lines()
            self.assertEqual(len(lines), 1, lines)
            self.assertRegex(lines[0], r"^\[kavora\] update 5\.8\.0 failed to install: could not start the installer "
                                       r".*\\KAVORA-5\.8\.0-updater-[A-Za-z0-9]{6}\\KAVORA-5\.8\.0-installer\.exe: "
                                       r".+ \(os error 193\); the update is tried again at the next start")
            self.assertIsNone(self.program.poll(), "the program ended")
            self.assertEqual([r["target"] for r in self.service.requests()],
                             [UPDATE_PATH, self.download_path] * start, "tried more than once in a start")
            self.assertEqual(len(self.updater_folders()), start)
            self.assertEqual(self.installed_version(), "5.7.0")
            self.program.kill()
            self.program.wait()

    def test_quoting(self):
        """Launch arguments that would add options to the NSIS installer's command line (a silent installation,
        another install folder) are left out, each with a log line; the others reach the new version."""
        program = self.install(Path(SETTINGS["release_nsis"]))
        package = Path(SETTINGS["update_nsis"])
        self.publish(package, ["windows-x86_64-nsis", "windows-x86_64"])
        probes = ['a" /S b', 'a" /D=C:\\Users\\Public\\Evil', "/S x", "kept one", 'kept"too']
        self.start(program, probes)
        left_out = "[kavora] update 5.8.0: launch argument {} is left out of the installer's command line: {}; " \
                   "the new version starts without it"
        quote = "it holds a double quote inside a quoted argument, which the NSIS installer cannot carry"
        option = ("it begins with '/' and holds a blank, so the NSIS installer would read its beginning as one of "
                  "its own options")
        self.assert_updated(package, "KAVORA-5.8.0-installer.exe",
                            lambda installer: (installer, '/P /R /UPDATE /ARGS "kept one" kept\\"too'),
                            log=[left_out.format(1, quote), left_out.format(2, quote), left_out.format(3, option)])
        self.assertEqual(self.entries(), [("nsis", "5.8.0")])
        self.assertFalse(self.wine.unix_path("C:\\Users\\Public\\Evil").exists())
        # The new version got the arguments that were kept, and no others.
        restarted = [c for c, started in self.launched("kavora.exe") if started and "installer" not in c]
        self.assertTrue(restarted and restarted[-1].endswith('"kept one" kept\\"too'), restarted)

    def test_downgrade(self):
        """An older installer offered as a newer release (a replayed signed package) does not replace the newer
        installed version; it starts that version again. Asked explicitly, it installs."""
        release = Path(SETTINGS["release_nsis"])
        program = self.install(Path(SETTINGS["update_nsis"]), version="5.8.0")
        self.publish(release, ["windows-x86_64-nsis", "windows-x86_64"], version="5.9.0")
        self.start(program)
        self.assertTrue(wait_for(lambda: self.program.poll() is not None, 120), "the program did not end")
        self.assertEqual(self.program.returncode, 0)
        self.assertEqual(len(self.updater_folders("5.9.0")), 1)
        # The refusing installer starts the installed 5.8.0 again, which checks again.
        self.assertTrue(wait_for(lambda: len(self.service.checks()) >= 2, 120), "5.8.0 was not started again")
        self.assertEqual({c["agent"] for c in self.service.checks()}, {"kavora-updater/5.8.0"})
        # The release was recorded as declined before the installer ran: 5.8.0 neither downloads nor starts it
        # again, where it would otherwise go round every few seconds; its check says so when it ends.
        declined = ("[kavora]   update check: 5.9.0 is not installed again yet: its installation was declined or "
                    "failed less than a day ago")
        self.assertTrue(wait_for(lambda: declined in self.detail_lines(), 60), self.detail_lines())
        self.assertEqual([r["target"] for r in self.service.requests()].count(self.download_path), 1)
        self.assertEqual(len(self.updater_folders("5.9.0")), 1)
        self.assertEqual(self.installed_version(), "5.8.0")
        self.assertEqual(self.entries(), [("nsis", "5.8.0")])
        self.wine.stop()

        # Quietly, as a person would run it: refused with msiexec's code for a newer installed product.
        with self.assertRaisesRegex(AssertionError, "ended with status 1638"):
            self.install(release)
        self.assertEqual(self.installed_version(), "5.8.0")
        self.wine.run(Wine.windows_path(release), "/S", "/ALLOWDOWNGRADE")
        self.assertEqual(self.installed_version(), "5.7.0")
        self.assertEqual(self.entries(), [("nsis", "5.7.0")])

    def test_bad_signature(self):
        program = self.install(Path(SETTINGS["release_nsis"]))
        # A good signature with the same key, of other bytes: only the check over the package fails.
        self.publish(Path(SETTINGS["update_nsis"]), ["windows-x86_64-nsis", "windows-x86_64"],
                     signed=Path(SETTINGS["release_nsis"]))
        self.start(program)
        self.assertTrue(wait_for(self.log_lines, 120), "no report")
        time.sleep(1)
        self.assertEqual(self.log_lines(), [BAD_SIGNATURE_LINE])
        self.assertIsNone(self.program.poll(), "the program ended")
        self.assertEqual([r["target"] for r in self.service.requests()], [UPDATE_PATH, self.download_path])
        self.assertEqual(self.updater_folders(), [])
        self.assertEqual(self.launched("KAVORA-5.8.0"), [])
        self.assertEqual(self.installed_version(), "5.7.0")


    def test_held_probe(self):
        """Start-up does not wait for the probe to make the webview: with port 443 of the service host held (a
        listener whose accept queue is full, so the probe's connect is neither answered nor refused), the
        stand-in records the environment and the controller while no navigation has started; the probe's "no"
        then puts the offline page in the window first."""
        program = self.install(Path(SETTINGS["release_nsis"]))
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        listener.bind(("127.0.0.1", 443))
        listener.listen(0)
        fillers = [socket.socket(socket.AF_INET, socket.SOCK_STREAM) for _ in range(2)]
        for filler in fillers:
            filler.setblocking(False)
            filler.connect_ex(("127.0.0.1", 443))
        time.sleep(0.1)  # the fillers' handshakes are done: the queue is full
        self.addCleanup(lambda: [s.close() for s in [listener, *fillers]])
        log = self.work / "standin.log"
        seen = {}  # the first line with each of these words, and when it was read

        def read():
            lines = log.read_text(errors="replace").splitlines() if log.exists() else []
            for word in ("create-environment", "controller-created", "event NavigationStarting"):
                found = next((line for line in lines if line.startswith(word)), None)
                if found and word not in seen:
                    seen[word] = (time.monotonic(), found)
            return "event NavigationStarting" in seen

        self.start(program)
        self.assertTrue(wait_for(read, 60, 0.02), f"no navigation started: {seen}")
        self.assertIn("controller-created", seen, log.read_text(errors="replace"))
        # The probe gives up after 3 s; the webview was made long before that, while it was held.
        made, started = seen["controller-created"][0], seen["event NavigationStarting"][0]
        self.assertGreaterEqual(started - made, 1.0, f"the webview was made only after the probe's answer: {seen}")
        offline = "uri=http://kavora.localhost/index.html "
        self.assertIn(offline, seen["event NavigationStarting"][1] + " ", "the offline page comes first")

def main():
    if len(sys.argv) != 3:
        sys.exit("usage: update_test.py SETTINGS.json (nsis | bad_signature | msi | blocked | quoting | downgrade | "
                 "held_probe)")
    SETTINGS.update(json.loads(Path(sys.argv[1]).read_text()))
    suite = unittest.TestSuite([UpdateUnderWine("test_" + sys.argv[2])])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if result.skipped and result.wasSuccessful():
        sys.exit(77)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
