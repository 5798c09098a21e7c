/*
 * Covers the record of a release the user declined: its text form, how long it holds, and its
 * file. The text is the version and the time in seconds since the epoch, each on a line of its
 * own. Anything that does not read as exactly that counts as no record, not as an error.
 */
#include "update/format/declined_release.hpp"

#include <gtest/gtest.h>

#include "temp_dir.hpp"

namespace kavora::update {
namespace {

using namespace std::chrono_literals;

TEST(DeclinedRelease, TheRecordReadsBackAndNothingElseReads) {
    const DeclinedRelease record{"5.8.0-beta.1+build.7", 1'797'000'000};
    EXPECT_EQ(declinedReleaseText(record), "5.8.0-beta.1+build.7\n1797000000\n");
    EXPECT_EQ(parseDeclinedRelease(declinedReleaseText(record)), record);
    const char* refused[] = {
        "",
        "5.8.0\n",                        // no time
        "5.8.0\n1797000000",              // not ended by a line feed
        "\n1797000000\n",                 // no version
        "5.8 .0\n1797000000\n",           // a blank in the version
        "5.8.0\n-1\n",                    // a sign
        "5.8.0\n01\n",                    // a leading zero
        "5.8.0\n17970000x0\n",            // not a number
        "5.8.0\n99999999999999999999\n",  // out of range
        "5.8.0\n1797000000\nmore\n",      // a third line
        "5.8.0\r\n1797000000\n",          // a carriage return
    };
    for (const char* text : refused) EXPECT_EQ(parseDeclinedRelease(text), std::nullopt) << text;
    // Both lines are well formed here; the version is refused for its length alone.
    EXPECT_EQ(parseDeclinedRelease(std::string(257, '5') + "\n1\n"), std::nullopt);
}

TEST(DeclinedRelease, OnlyTheSameVersionWithinADayIsStillDeclined) {
    // The same moment as the record's time, so `later` is the time since the release was declined.
    const auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'797'000'000));
    const DeclinedRelease record{"5.8.0", 1'797'000'000};
    // The day ends exactly at 24 hours: a second before, the release is still declined. Build
    // metadata counts, so 5.8.0+1 is another version than 5.8.0.
    const struct {
        std::string_view version;
        std::chrono::seconds later;
        bool declined;
    } cases[] = {
        {"5.8.0", 0s, true},   {"5.8.0", 24h - 1s, true},
        {"5.8.0", 24h, false}, {"5.8.0", -48h, true},  // the clock was put back: declined now
        {"5.9.0", 0s, false},  {"5.8.0+1", 0s, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(stillDeclined(record, c.version, now + c.later), c.declined) << c.version << " " << c.later.count();
}

TEST(DeclinedRelease, TheFileIsWrittenWithItsFolderAndADamagedOneIsNoRecord) {
    test::TempDir dir;
    const auto file = dir / "config" / "app" / ".update-declined";
    EXPECT_EQ(readDeclinedRelease(file), std::nullopt);
    // The folders config and app do not exist yet; writing has to make them.
    ASSERT_TRUE(writeDeclinedRelease(file, {"5.8.0", 42}));
    EXPECT_EQ(readDeclinedRelease(file), (DeclinedRelease{"5.8.0", 42}));
    dir.write("config/app/.update-declined", std::string(600, '5') + "\n1\n");
    EXPECT_EQ(readDeclinedRelease(file), std::nullopt);
}

}  // namespace
}  // namespace kavora::update
