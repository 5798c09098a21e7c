#include <gtest/gtest.h>

#include "process.hpp"
#include "temp_dir.hpp"

namespace kavora::test {
namespace {

TEST(ManifestCheckTool, SaysWhatTheCheckWouldDo) {
    TempDir dir;
    const auto write = [&dir](const std::string& name, const std::string& text) { return dir.write(name, text).string(); };
    const std::string newer = write("newer.json", R"({"name": "v5.8.0", "platforms": {"windows-x86_64":
        {"url": "https://downloads.example/KAVORA 5.8.0.exe", "signature": "s"}}})");
    const std::string same = write("same.json", R"(["5.7.0", null, null, null, "https://d.example/p", "s"])");
    const std::string duplicate = write("duplicate.json", R"({"version": "5.8.0", "name": "5.8.0"})");
    const std::string html = write("page.html", "<!doctype html>");
    const std::string otherPlatform = write("linux.json", R"({"version": "5.8.0", "platforms": {}})");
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
        {{otherPlatform}, 1, "",
         "error: None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the "
         "response `platforms` object\n"},
        {{newer, "--json"}, 0,
         R"({"update":true,"version":"5.8.0","url":"https://downloads.example/KAVORA%205.8.0.exe"})" "\n", ""},
        {{same, "--json"}, 0, R"({"update":false,"version":"5.7.0"})" "\n", ""},
        {{newer, "--current", "5.8"}, 2, "",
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
        EXPECT_EQ(result.out, c.out) << c.args[0];
        EXPECT_EQ(result.err, c.err) << c.args[0];
    }
}

}  // namespace
}  // namespace kavora::test
