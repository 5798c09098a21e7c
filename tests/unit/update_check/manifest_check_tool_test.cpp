// kavora-tool manifest-check: what the update check makes of a manifest, and whether the packages it offers
// would pass the update's signature check.

#include <gtest/gtest.h>

#include "process.hpp"
#include "temp_dir.hpp"

namespace kavora::test {
namespace {

// Runs kavora-tool as a process of its own and returns its exit status and both output streams.
// The arguments are taken by value because the program is inserted in front of them: runProcess
// expects both in one list.
ProcessResult tool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), program("kavora-tool"));
    return runProcess(arguments);
}

// The base64 signature of `file` by `secretKey`, as kavora-tool sign prints it.
std::string signatureOf(const std::filesystem::path& file, const std::string& secretKey) {
    // The helper returns a value, so it can only use EXPECT: a failed signing is recorded and the
    // test goes on with what was printed. Only the first line of the output is kept; without a
    // newline, find() gives npos and the whole output is returned.
    const auto result = tool({"sign", file.string(), "--secret-key", secretKey, "--force"});
    EXPECT_EQ(result.exitStatus, 0) << result.err;
    return result.out.substr(0, result.out.find('\n'));
}

// Packages signed with this key pass the check of the built-in key, which is why the first test
// needs no --pubkey.
const std::string developmentKey = KAVORA_SOURCE_DIR "/tests/fixtures/update-signing/dev-secret-key.TEST-ONLY.key";

// The exit status tells three outcomes apart. It is 0 when the manifest could be judged, whether
// or not it offers an update, 1 when the manifest or its packages would be refused, and 2 when the
// arguments or files given cannot be used.
TEST(ManifestCheckTool, SaysWhatTheCheckWouldDo) {
    TempDir dir;
    const auto write = [&dir](const std::string& name, const std::string& text) {
        return dir.write(name, text).string();
    };
    // A real signature is needed even though no package file is checked here, because the tool
    // reads the signing key's id from it and compares that with the trusted key.
    const std::string signature = signatureOf(dir.write("p", "package"), developmentKey);
    // Gives the version under `name` with a leading v and puts a space in the URL. The expected
    // output shows both in their normal form, 5.8.0 and %20.
    const std::string newer = write("newer.json", R"({"name": "v5.8.0", "platforms": {"windows-x86_64":
        {"url": "https://downloads.example/KAVORA 5.8.0.exe", "signature": ")" +
                                                      signature + R"("}}})");
    // The array form, whose fourth element, the platforms, is null. Its version is no newer than
    // the one the tool assumes without --current, so the answer is "no update".
    const std::string same =
        write("same.json", R"(["5.7.0", null, null, null, "https://d.example/p", ")" + signature + R"("])");
    // `name` is a second spelling of `version`, so giving both counts as a duplicate even when the
    // values agree.
    const std::string duplicate = write("duplicate.json", R"({"version": "5.8.0", "name": "5.8.0"})");
    const std::string html = write("page.html", "<!doctype html>");
    const std::string otherPlatform = write("linux.json", R"({"version": "5.8.0", "platforms": {}})");
    // The --current rows pin the version order: 5.8.0 is no update for 5.8.0, but it is one for
    // 5.8.0-rc.2, since a pre-release ranks below its release. A current version that does not
    // parse is a fault of the call, so it gives status 2 and not 1.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{newer}, 0, "update 5.8.0 https://downloads.example/KAVORA%205.8.0.exe\n", ""},
        {{newer, "--current", "5.8.0"}, 0, "no update\n", ""},
        {{newer, "--current=5.8.0-rc.2"}, 0, "update 5.8.0 https://downloads.example/KAVORA%205.8.0.exe\n", ""},
        {{same}, 0, "no update\n", ""},
        {{duplicate}, 1, "", "error: duplicate field `version`\n"},
        {{html}, 1, "", "error: error decoding response body\n"},
        {{otherPlatform},
         1,
         "",
         "error: None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the "
         "response `platforms` object\n"},
        {{newer, "--json"},
         0,
         R"({"update":true,"version":"5.8.0","url":"https://downloads.example/KAVORA%205.8.0.exe"})"
         "\n",
         ""},
        {{same, "--json"},
         0,
         R"({"update":false,"version":"5.7.0"})"
         "\n",
         ""},
        {{newer, "--current", "5.8"},
         2,
         "",
         "error: invalid current version: unexpected end of input after minor version number, expected '.'\n"},
        {{(dir / "missing.json").string()}, 2, "", "error: " + (dir / "missing.json").string() + ": no such file\n"},
        {{dir.path().string()}, 2, "", "error: " + dir.path().string() + " is a folder, not a file\n"},
        {{write("empty.json", "")}, 1, "", "error: error decoding response body\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{program("kavora-tool"), "manifest-check"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessResult result = runProcess(argv);
        EXPECT_EQ(result.exitStatus, c.status) << c.args[0];
        // Both streams are compared in full, so an error row also demands that nothing was printed
        // to standard output.
        EXPECT_EQ(result.out, c.out) << c.args[0];
        EXPECT_EQ(result.err, c.err) << c.args[0];
    }
}

// Every package offered must pass the signature check of a build that trusts the release's key (this build's,
// or the one given with --pubkey), and with --packages the package files must verify.
TEST(ManifestCheckTool, RefusesPackagesTheUpdateWouldRefuse) {
    TempDir dir;
    // Makes a fresh key pair on each run, so the release key is certain to differ from the one
    // built into the tool.
    const auto made = tool({"keygen", "--unencrypted", "--public-key", (dir / "release.pub").string(), "--secret-key",
                            (dir / "release.key").string()});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
    const std::string releaseKeyFile = test::readFile(dir / "release.pub");
    // The key id is the last 16 characters of the file's first line: with the newline at index 56
    // it is characters 40 to 55. Without a newline the start would lie far beyond the end and
    // substr would throw.
    const std::string releaseKeyId = releaseKeyFile.substr(releaseKeyFile.find('\n') - 16, 16);
    std::filesystem::create_directory(dir / "packages");
    // The file name has a space where the URL has %20, so the tool finds the file only if it
    // decodes the URL's last segment.
    const auto package = dir.write("packages/KAVORA 5.8.0.exe", "the installer");
    const std::string manifest =
        dir.write("latest.json", R"({"version": "5.8.0", "platforms": {
        "windows-x86_64": {"url": "https://d.example/5.8.0/KAVORA%205.8.0.exe", "signature": ")" +
                                     signatureOf(package, (dir / "release.key").string()) + R"("}}})")
            .string();
    // Signed with the development key, which the tool trusts without --pubkey. That leaves the
    // http scheme as the only thing to object to.
    const std::string plainHttp =
        dir.write("http.json", R"({"version": "5.8.0", "url": "http://d.example/p", "signature": ")" +
                                   signatureOf(package, developmentKey) + R"("})")
            .string();
    // The @ makes --pubkey read a file. Without it the value is taken as the key itself, and a row
    // below expects the error that explains the difference.
    const std::string releaseKey = "@" + (dir / "release.pub").string();
    const std::string update = "update 5.8.0 https://d.example/5.8.0/KAVORA%205.8.0.exe\n";

    // The rows go from the wrong key to the right key and then to the right key with package
    // files. Pointing --packages at the parent folder gives status 2, because there the file is
    // missing rather than wrong.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    } cases[] = {
        {{manifest},
         1,
         "",
         "error: platform windows-x86_64: the signature is from key " + releaseKeyId +
             ", not from the built-in key, BB97BDB8EB30F5CB: the update would refuse the package (--pubkey names the "
             "release build's key)\n"},
        {{manifest, "--pubkey", releaseKey}, 0, update, ""},
        {{manifest, "--pubkey", releaseKey, "--packages", (dir / "packages").string()}, 0, update, ""},
        {{manifest, "--pubkey", releaseKey, "--packages", dir.path().string()},
         2,
         "",
         "error: " + (dir / "KAVORA 5.8.0.exe").string() + ": no such file\n"},
        {{manifest, "--pubkey", (dir / "release.pub").string()},
         2,
         "",
         "error: --pubkey " + (dir / "release.pub").string() + ": not a minisign public key (to read the file " +
             (dir / "release.pub").string() + ", write --pubkey " + releaseKey + ")\n"},
        {{plainHttp},
         1,
         "",
         "error: the package: http://d.example/p is no https URL, and the update download follows nothing else\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> argv{"manifest-check"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessResult result = tool(argv);
        EXPECT_EQ(result.exitStatus, c.status) << argv.size();
        EXPECT_EQ(result.out, c.out) << argv.size();
        EXPECT_EQ(result.err, c.err) << argv.size();
    }

    // A last segment that decodes to no plain file name in the folder.
    for (const std::string name : {"p%00.exe", "p%0A.exe", "a%2Fb.exe", "a%5Cb.exe"}) {
        SCOPED_TRACE(name);
        // Decoded, these names hold a null, a newline, a slash and a backslash. "a%2Fb.exe", for
        // example, becomes "a/b.exe", a path into a subfolder instead of a file name.
        const std::string url = "https://d.example/5.8.0/" + name;
        // Signed properly with the release key, so the name in the URL is the only reason left for
        // the refusal.
        const std::string hostile =
            dir.write("hostile.json", R"({"version": "5.8.0", "platforms": {"windows-x86_64": {"url": ")" + url +
                                          R"(", "signature": ")" +
                                          signatureOf(package, (dir / "release.key").string()) + R"("}}})")
                .string();
        const auto refused =
            tool({"manifest-check", hostile, "--pubkey", releaseKey, "--packages", (dir / "packages").string()});
        EXPECT_EQ(refused.exitStatus, 2);
        EXPECT_EQ(refused.err, "error: platform windows-x86_64: " + url + " names no file to look for in " +
                                   (dir / "packages").string() + "\n");
    }

    // Other bytes than the signed ones under the package's name.
    dir.write("packages/KAVORA 5.8.0.exe", "another installer");
    // The manifest still carries the signature of the old bytes and its key id still matches, so
    // only the check over the content can fail. This step has to come last, because the cases
    // above need the original file.
    const auto changed =
        tool({"manifest-check", manifest, "--pubkey", releaseKey, "--packages", (dir / "packages").string()});
    EXPECT_EQ(changed.exitStatus, 1);
    EXPECT_EQ(changed.err, "error: platform windows-x86_64: " + package.string() +
                               ": The signature verification failed: the update would refuse the package\n");
}

}  // namespace
}  // namespace kavora::test
