// kavora-tool state: a state file as the shell reads it and would write it back.

#include <gtest/gtest.h>

#include "process.hpp"
#include "temp_dir.hpp"
#include "window_state/state_file.hpp"

namespace {

using kavora::test::program;
using kavora::test::runProcess;

// Each test runs kavora-tool state on a file and compares what it prints. For a readable file the
// expected text comes from writeStateFile, called in the test itself, so the tool and the library
// must agree on the format. For unreadable input the tool prints a single word and still succeeds;
// a missing argument is the case that ends with an error.
TEST(StateTool, PrintsTheFileAsTheShellWouldWriteIt) {
    kavora::test::TempDir dir;
    kavora::window_state::WindowStateTable table;
    table.set("main", {1400, 900, -8, 12, 100, 50, true, true, false, false});
    table.set("old", {640, 480, 0, 0, 0, 0, false, false, true, true});
    const std::string canonical = kavora::window_state::writeStateFile(table);

    // The compact case lists the members of old in reverse and adds an unknown zoom of 1.5. The
    // output has the fixed order again, without zoom.
    const struct {
        const char* what;
        std::string content;
    } cases[] = {
        {"as written", canonical},
        {"compact, with unknown members and trailing white space",
         R"({"main":{"zoom":1.5,"width":1400,"height":900,"x":-8,"y":12,"prev_x":100,"prev_y":50,"maximized":true,)"
         R"("visible":true,"decorated":false,"fullscreen":false},"old":{"fullscreen":true,"decorated":true,)"
         R"("visible":false,"maximized":false,"prev_y":0,"prev_x":0,"y":0,"x":0,"height":480,"width":640}})"
         "\n\n"},
    };
    for (const auto& c : cases) {
        const auto result = runProcess({program("kavora-tool"), "state", dir.write("state.json", c.content)});
        EXPECT_EQ(result.exitStatus, 0) << c.what << result.err;
        EXPECT_EQ(result.out, canonical) << c.what;
    }
    // The table is printed without a line break at the end, unlike the word absent below.
    const auto empty = runProcess({program("kavora-tool"), "state", dir.write("empty-table.json", " {} ")});
    EXPECT_EQ(empty.out, "{}");
}

TEST(StateTool, SaysAbsentForWhatTheShellIgnores) {
    kavora::test::TempDir dir;
    // Invalid content, no file at all, and a folder in its place give the same answer.
    for (const auto& path :
         {dir.write("invalid.json", R"({"main":{"width":800.5}})"), dir.path() / "missing.json", dir.path()}) {
        const auto result = runProcess({program("kavora-tool"), "state", path.string()});
        // Absent is a valid answer and not a failure, so the status stays 0.
        EXPECT_EQ(result.exitStatus, 0) << path;
        EXPECT_EQ(result.out, "absent\n") << path;
    }
    const auto noFile = runProcess({program("kavora-tool"), "state"});
    EXPECT_EQ(noFile.exitStatus, 2);
    EXPECT_EQ(noFile.err, "error: missing argument\n");
}

}  // namespace
