/*
 * Spawns twenty tasks on the shared runtime and waits, under one mutex, until each has counted
 * itself and compared its thread with the caller's.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "shell/task_runtime.hpp"

namespace kavora::shell {
namespace {

TEST(TaskRuntime, RunsEveryTaskOffTheCallingThread) {
    std::mutex mutex;
    std::condition_variable done;
    int finished = 0;
    bool onCaller = false;
    const auto caller = std::this_thread::get_id();
    for (int i = 0; i < 20; ++i)
        TaskRuntime::shared().spawn([&] {
            std::lock_guard lock(mutex);
            onCaller |= std::this_thread::get_id() == caller;
            ++finished;
            done.notify_all();
        });
    std::unique_lock lock(mutex);
    // The predicate is tested before the first wait, so a last notification sent before this point
    // is not lost.
    ASSERT_TRUE(done.wait_for(lock, std::chrono::seconds(30), [&] { return finished == 20; }));
    EXPECT_FALSE(onCaller);
}

}  // namespace
}  // namespace kavora::shell
