#include <gtest/gtest.h>

#include <sstream>
#include <thread>
#include <vector>

#include "log/log.hpp"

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
            for (int i = 0; i < 50; ++i) kavora::logLine("thread " + std::to_string(t) + " " + payload);
        });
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

}  // namespace
