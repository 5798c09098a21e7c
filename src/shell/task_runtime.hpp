#pragma once
#include <functional>

namespace kavora::shell {

// A small pool of worker threads for work that must stay off the main thread (the update check). Tasks run
// in the order they were spawned; workers start on first use and are never joined.
class TaskRuntime {
public:
    static TaskRuntime& shared();

    // Queues `task`. Throws std::system_error only when no worker thread can be started at all.
    void spawn(std::function<void()> task);

private:
    TaskRuntime() = default;
    struct State;
    static void startWorker(State& state);
    State* state_ = nullptr;
};

}  // namespace kavora::shell
