/*
 * Runs queued functions on at most two background threads. spawn puts a task in the shared State
 * and either wakes a worker or starts one; the loop in startWorker takes tasks from the front. The
 * counts and the queue change only under State's mutex.
 */
#include "shell/task_runtime.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace kavora::shell {

struct TaskRuntime::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    int workers = 0;
    int idle = 0;
};

namespace {
constexpr int maxWorkers = 2;
}

TaskRuntime& TaskRuntime::shared() {
    // Never destroyed: workers may still run when the process exits.
    static TaskRuntime* runtime = [] {
        auto* r = new TaskRuntime();
        r->state_ = new State();
        return r;
    }();
    return *runtime;
}

void TaskRuntime::spawn(std::function<void()> task) {
    State& s = *state_;
    std::unique_lock lock(s.mutex);
    s.queue.push_back(std::move(task));
    if (s.idle > 0 || s.workers >= maxWorkers) {
        s.wake.notify_one();
        return;
    }
    // Counted before the mutex is let go, so a simultaneous spawn cannot start one worker too
    // many.
    ++s.workers;
    lock.unlock();
    try {
        startWorker(s);
    } catch (...) {
        lock.lock();
        // With another worker alive the task still runs; without one the caller must learn of it.
        if (--s.workers == 0) {
            s.queue.pop_back();
            throw;
        }
    }
}

void TaskRuntime::startWorker(State& s) {
    std::thread([&s] {
        std::unique_lock workerLock(s.mutex);
        for (;;) {
            ++s.idle;
            // The queue is tested before sleeping, so a new worker takes a task queued before it
            // started.
            s.wake.wait(workerLock, [&s] { return !s.queue.empty(); });
            --s.idle;
            auto next = std::move(s.queue.front());
            s.queue.pop_front();
            workerLock.unlock();
            next();
            workerLock.lock();
        }
    }).detach();
}

}  // namespace kavora::shell
