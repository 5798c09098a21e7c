/*
 * Checks that log lines reach standard error whole and prefixed, that control characters and
 * malformed UTF-8 are escaped, and that a repeat limit holds back lines that come too often. The
 * logLine tests capture standard error and compare the text; the others compare return values,
 * with the limit's times passed in, so nothing has to wait.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "log/log.hpp"
#include "log/repeat_limit.hpp"

namespace {

TEST(LogLine, WritesOnePrefixedLine) {
    testing::internal::CaptureStderr();
    kavora::logLine("updater plugin failed to initialise: boom");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[kavora] updater plugin failed to initialise: boom\n");
}

TEST(LogLine, LinesFromManyThreadsStayWhole) {
    testing::internal::CaptureStderr();
    std::vector<std::thread> threads;
    const std::string payload(3000, 'x');
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([t, &payload] {
            // The thread number is copied because the loop goes on changing it; the payload can be
            // shared, as it is only read and outlives the threads.
            for (int i = 0; i < 50; ++i) kavora::logLine("thread " + std::to_string(t) + " " + payload);
        });
    // Joined before the capture is read, as reading ends it and later lines would be missed.
    for (auto& thread : threads) thread.join();
    std::istringstream lines(testing::internal::GetCapturedStderr());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        ASSERT_TRUE(line.starts_with("[kavora] thread ")) << line.substr(0, 40);
        ASSERT_TRUE(line.ends_with(" " + payload));
    }
    EXPECT_EQ(count, 400);
}

TEST(LogLine, OutsideTextCannotEndTheLineOrSteerTheTerminal) {
    // A platform key of a manifest, as it reaches the update check's error text.
    testing::internal::CaptureStderr();
    kavora::logLine("update check failed: invalid type for platform `x\n[kavora] forged\x1b]0;title\x07`");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[kavora] update check failed: invalid type for platform `x\\x0a[kavora] forged\\x1b]0;title\\x07`\n");
}

TEST(EscapeControlCharacters, KeepsTextAndEscapesEverythingElse) {
    // Some literals are split because a hex escape takes every hex digit after it: \x9b followed
    // directly by 31m would be read as one number. The zero byte is added as a std::string, since
    // a plain literal would end there.
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain ASCII ~ with a back\\slash", "plain ASCII ~ with a back\\slash"},
        {"tab\tcr\rnul" + std::string(1, '\0') + "del\x7f", "tab\\x09cr\\x0dnul\\x00del\\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},  // é € 😀
        {"csi \xc2\x9b"
         "31m nbsp \xc2\xa0",
         "csi \\xc2\\x9b31m nbsp \xc2\xa0"},  // U+009B is a control, U+00A0 is not
        {"lone \x9b and \xff", "lone \\x9b and \\xff"},
        {"cut \xe2\x82", "cut \\xe2\\x82"},
        {"overlong \xc0\xaf surrogate \xed\xa0\x80", "overlong \\xc0\\xaf surrogate \\xed\\xa0\\x80"},
    };
    for (const auto& c : cases) EXPECT_EQ(kavora::escapeControlCharacters(c.in), c.out) << c.in;
}

TEST(RepeatLimit, LetsALineThroughOncePerIntervalAndCountsTheOthers) {
    using namespace std::chrono_literals;
    kavora::RepeatLimit limit(10s);
    const kavora::RepeatLimit::Clock::time_point start{};
    // A number means the line may be written and says how many were held back before it; nullopt
    // means it is held back.
    EXPECT_EQ(limit.admit(start), 0u);
    for (int i = 1; i <= 500; ++i) EXPECT_EQ(limit.admit(start + i * 10ms), std::nullopt);
    EXPECT_EQ(limit.admit(start + 9999ms), std::nullopt);
    // The 500 calls up to 5 s and the one at 9999 ms make 501. Exactly 10 s already counts as a
    // new interval.
    EXPECT_EQ(limit.admit(start + 10s), 501u) << "the next line says how many were held back";
    // Nothing was held back since the line at 10 s, so the count has started again from zero.
    EXPECT_EQ(limit.admit(start + 25s), 0u);
}

}  // namespace
