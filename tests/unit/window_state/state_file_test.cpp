// Reading and writing the window-state file.

#include <gtest/gtest.h>

#include <string>

#include "window_state/state_file.hpp"

namespace kavora::window_state {
namespace {

// A record with every member, for building inputs; `replace` swaps one member's text.
std::string record(const std::string& member = "", const std::string& value = "") {
    std::string text;
    for (const auto& [name, standard] : std::vector<std::pair<std::string, std::string>>{{"width", "1400"},
                                                                                         {"height", "900"},
                                                                                         {"x", "-8"},
                                                                                         {"y", "12"},
                                                                                         {"prev_x", "0"},
                                                                                         {"prev_y", "0"},
                                                                                         {"maximized", "false"},
                                                                                         {"visible", "true"},
                                                                                         {"decorated", "true"},
                                                                                         {"fullscreen", "false"}}) {
        // Naming a member without a value drops it: record("prev_y") has nine members. Without
        // arguments no name matches, so all ten keep their standard text.
        if (name == member && value.empty()) continue;  // left out
        if (!text.empty()) text += ',';
        // The value goes in as raw JSON text, so a caller can also pass a quoted string, null or
        // an object.
        text.append("\"").append(name).append("\":").append(name == member ? value : standard);
    }
    return "{" + text + "}";
}

// The same values as record() writes without arguments, in the order width, height, x, y, prev_x,
// prev_y, maximized, visible, decorated, fullscreen. Change both together.
constexpr SavedWindowState mainRecord{1400, 900, -8, 12, 0, 0, false, true, true, false};

// One bad record or member makes the whole text count as absent; the reader does not return a
// table with the remaining good records.
TEST(StateFile, InvalidContentCountsAsAbsent) {
    // insert(1, ...) puts text right after the opening brace, so "member twice" holds x first as 3
    // and then as -8. The 32-bit cases lie one step outside the range: 4294967296 is 2^32, and
    // -2147483649 is one below the smallest signed value.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty file", ""},
        {"white space only", " \n"},
        {"not JSON", "main=1400x900"},
        {"cut short", R"({"main":)" + record()},
        {"top level is an array", "[" + record() + "]"},
        {"top level is a record", record()},
        {"label with a number", R"({"main":1})"},
        {"label with an array", R"({"main":[]})"},
        {"member missing", R"({"main":)" + record("prev_y") + "}"},
        {"member twice", R"({"main":)" + record().insert(1, R"("x":3,)") + "}"},
        {"label twice, the last invalid", R"({"main":)" + record() + R"(,"main":)" + record("x", "1.5") + "}"},
        {"label twice, the last no object", R"({"main":)" + record() + R"(,"main":[)" + record() + "]}"},
        {"negative width", R"({"main":)" + record("width", "-1") + "}"},
        {"fractional width", R"({"main":)" + record("width", "800.5") + "}"},
        {"integral fraction", R"({"main":)" + record("height", "800.0") + "}"},
        {"exponent", R"({"main":)" + record("width", "8e2") + "}"},
        {"width beyond 32 bits", R"({"main":)" + record("width", "4294967296") + "}"},
        {"width beyond 64 bits", R"({"main":)" + record("width", "18446744073709551616") + "}"},
        {"x above 32 bits", R"({"main":)" + record("x", "2147483648") + "}"},
        {"x below 32 bits", R"({"main":)" + record("x", "-2147483649") + "}"},
        {"number as text", R"({"main":)" + record("width", R"("1400")") + "}"},
        {"flag as number", R"({"main":)" + record("visible", "1") + "}"},
        {"flag null", R"({"main":)" + record("maximized", "null") + "}"},
        {"number as flag", R"({"main":)" + record("x", "true") + "}"},
        {"object for a member", R"({"main":)" + record("y", "{}") + "}"},
        {"text after the object", R"({"main":)" + record() + "} {}"},
        {"comment", R"({"main":)" + record() + "} // saved"},
        {"invalid UTF-8 in a label", "{\"m\xff\":" + record() + "}"},
    };
    for (const auto& c : cases) EXPECT_EQ(readStateFile(c.text), std::nullopt) << c.what;
}

TEST(StateFile, ReadsValidContent) {
    // The expected tables are filled by hand, so they do not depend on the reader under test.
    WindowStateTable mainOnly;
    mainOnly.set("main", mainRecord);
    WindowStateTable limits;
    // The extremes that must still be read: 4294967295 is 2^32 - 1 for the unsigned width, and the
    // positions use both ends of the signed range. A height of 0 is valid here; the store deals
    // with sizes that have no area.
    limits.set("a", {4294967295U, 0, -2147483648, 2147483647, -2147483648, 2147483647, true, false, false, true});

    // In the case with unknown members, the nested object z has a width of -1. It must be skipped
    // as a whole and not be taken for the width of the record.
    const struct {
        const char* what;
        std::string text;
        WindowStateTable expected;
    } cases[] = {
        {"empty object", "{}", {}},
        {"one record", R"({"main":)" + record() + "}", mainOnly},
        {"white space around", " \t\n{ \"main\" : " + record() + " }\r\n\n ", mainOnly},
        {"unknown members of any kind",
         R"({"main":)" + record().insert(1, R"("w":[1,{"x":"y"}],"z":{"width":-1,"a":[[]]},"n":null,"f":0.5,)") + "}",
         mainOnly},
        {"limits of each type",
         R"({"a":{"width":4294967295,"height":0,"x":-2147483648,"y":2147483647,"prev_x":-2147483648,)"
         R"("prev_y":2147483647,"maximized":true,"visible":false,"decorated":false,"fullscreen":true}})",
         limits},
    };
    // A nullopt result is unequal to any table, so a refused text fails here too, even where the
    // expected table is empty.
    for (const auto& c : cases) EXPECT_EQ(readStateFile(c.text), c.expected) << c.what;
}

// Only the last value of a repeated label has to be valid. The second case gives main a negative
// width, an array, null and a doubled x before the good record, and the text is still accepted.
// When the last value is the bad one, the whole text counts as absent, as
// InvalidContentCountsAsAbsent checks.
TEST(StateFile, ARepeatedLabelTakesItsLastValueAndCostsNoOtherLabelItsRecord) {
    // Differs from mainRecord in position and previous position, so a reader that kept the first
    // value would return x as -8 instead of 30.
    const SavedWindowState moved{1400, 900, 30, 40, -8, 12, false, true, true, false};
    const std::string last = R"({"width":1400,"height":900,"x":30,"y":40,"prev_x":-8,"prev_y":12,)"
                             R"("maximized":false,"visible":true,"decorated":true,"fullscreen":false})";
    WindowStateTable expected;
    expected.set("main", moved);
    expected.set("old", mainRecord);

    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"twice, both valid", R"({"main":)" + record() + R"(,"old":)" + record() + R"(,"main":)" + last + "}"},
        {"earlier values invalid", R"({"main":)" + record("width", "-1") + R"(,"old":)" + record() +
                                       R"(,"main":[1,{"x":2}],"main":null,"main":)" + record().insert(1, R"("x":3,)") +
                                       R"(,"main":)" + last + "}"},
    };
    for (const auto& c : cases) EXPECT_EQ(readStateFile(c.text), expected) << c.what;
}

// The labels come as z, an accented one, then a; a table sorted by label would return a first.
TEST(StateFile, KeepsLabelsInFileOrderAndDecodesThem) {
    const auto table =
        readStateFile(R"({"z":)" + record() + R"(,"\u00e9t\u00e9 \"1\"":)" + record() + R"(,"a":)" + record() + "}");
    ASSERT_TRUE(table);
    std::vector<std::string> labels;
    for (const auto& [label, state] : *table) labels.push_back(label);
    EXPECT_EQ(labels, (std::vector<std::string>{"z", "\xc3\xa9t\xc3\xa9 \"1\"", "a"}));
}

// The text is compared byte for byte: two blanks per level, members in a fixed order, and no line
// break at the end. An empty table is written as two braces on one line.
TEST(StateFile, WritesTheExactFormat) {
    EXPECT_EQ(writeStateFile({}), "{}");

    WindowStateTable table;
    // Every flag has the opposite value in the second record, so a flag written as a constant
    // would show in one of them.
    table.set("main", {1400, 900, -8, 12, 100, 50, true, true, false, false});
    table.set("old \"one\"", {640, 480, 0, 0, 0, 0, false, false, true, true});
    EXPECT_EQ(writeStateFile(table),
              "{\n"
              "  \"main\": {\n"
              "    \"width\": 1400,\n"
              "    \"height\": 900,\n"
              "    \"x\": -8,\n"
              "    \"y\": 12,\n"
              "    \"prev_x\": 100,\n"
              "    \"prev_y\": 50,\n"
              "    \"maximized\": true,\n"
              "    \"visible\": true,\n"
              "    \"decorated\": false,\n"
              "    \"fullscreen\": false\n"
              "  },\n"
              "  \"old \\\"one\\\"\": {\n"
              "    \"width\": 640,\n"
              "    \"height\": 480,\n"
              "    \"x\": 0,\n"
              "    \"y\": 0,\n"
              "    \"prev_x\": 0,\n"
              "    \"prev_y\": 0,\n"
              "    \"maximized\": false,\n"
              "    \"visible\": false,\n"
              "    \"decorated\": true,\n"
              "    \"fullscreen\": true\n"
              "  }\n"
              "}");
    // Reading the text back must give an equal table, including the label whose quotes were
    // escaped.
    EXPECT_EQ(readStateFile(writeStateFile(table)), table);
}

}  // namespace
}  // namespace kavora::window_state
