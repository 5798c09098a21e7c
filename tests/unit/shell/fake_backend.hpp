/*
 * Stands in for the window system so that shell code can be driven and inspected without a
 * display. Work posted from any thread goes into a queue guarded by a mutex, and the thread that
 * calls run takes it out in order and executes it with the lock released. Windows made by the
 * backend keep what they are told in public fields, which tests read or preset. Optional errors
 * and a creation hook, set before the call concerned, steer the failure and reentrancy paths.
 */
#pragma once
// A window system in memory: windows are records, the event loop is a queue run on the calling thread.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "shell/backend.hpp"

namespace kavora::shell::test {

// Setters change the stored state and report success without sending an event; only close calls
// the event handler. Several queries, such as isMaximized, give fixed answers whatever was set
// before.
class FakeWindow final : public Window {
public:
    explicit FakeWindow(BackendWindowSpec given) : windowSpec(std::move(given)) {}
    const std::string& label() const override { return windowSpec.config.label; }
    const config::WindowConfig& config() const override { return windowSpec.config; }
    std::expected<PhysicalSize, WindowError> innerSize() const override { return size; }
    std::expected<PhysicalPosition, WindowError> outerPosition() const override { return position; }
    std::expected<bool, WindowError> isMaximized() const override { return false; }
    std::expected<bool, WindowError> isMinimized() const override { return false; }
    std::expected<bool, WindowError> isVisible() const override { return visible; }
    std::expected<bool, WindowError> isDecorated() const override { return true; }
    std::expected<bool, WindowError> isFullscreen() const override { return false; }
    std::expected<double, WindowError> scaleFactor() const override { return 1.0; }
    std::expected<std::vector<Monitor>, WindowError> monitors() const override { return std::vector<Monitor>{}; }
    std::expected<void, WindowError> setDecorations(bool) override { return {}; }
    std::expected<void, WindowError> setOuterPosition(PhysicalPosition p) override {
        position = p;
        return {};
    }
    std::expected<void, WindowError> setInnerSize(PhysicalSize s) override {
        size = s;
        return {};
    }
    std::expected<void, WindowError> maximize() override { return {}; }
    std::expected<void, WindowError> setFullscreen(bool) override { return {}; }
    std::expected<void, WindowError> show() override {
        visible = true;
        return {};
    }
    std::expected<void, WindowError> hide() override {
        visible = false;
        return {};
    }
    std::expected<void, WindowError> setFocus() override { return {}; }
    // Both events are delivered before close returns, and Destroyed follows whatever the handler
    // did with the request. The object itself lives on until its owner releases it.
    void close() override {
        windowSpec.onEvent({WindowEvent::Kind::CloseRequested, {}, {}});
        windowSpec.onEvent({WindowEvent::Kind::Destroyed, {}, {}});
    }
    // The answer is not given here. The question and its callback are stored at the same index, so
    // a test can inspect questions[i] and later reply through answers[i].
    void ask(const Question& question, std::function<void(bool)> answer) override {
        questions.push_back(question);
        answers.push_back(std::move(answer));
    }
    void loadStartPage(const std::string& definitionUrl, const std::string& startUrl) override {
        windowSpec.config.url = definitionUrl;
        windowSpec.startUrl = startUrl;
        ++startPagesLoaded;
    }
    // Follows loadStartPage only; no other navigation is modelled.
    std::string currentUrl() const override { return windowSpec.startUrl; }
    void reload() override { ++reloads; }
    std::string documentTitle() const override { return {}; }
    void evaluateScript(const std::string&,
                        std::function<void(std::expected<std::string, std::string>)> done) override {
        done(std::string("null"));
    }

    BackendWindowSpec windowSpec;
    std::vector<Question> questions;
    std::vector<std::function<void(bool)>> answers;
    int reloads = 0;
    int startPagesLoaded = 0;
    PhysicalSize size{1400, 900};
    PhysicalPosition position{};
    bool visible = false;
};

class FakeBackend final : public Backend {
public:
    std::expected<void, ShellError> initialize(const BackendSettings& s) override {
        // Stored before the error check, so a test can examine the settings of a failed start too.
        settings = s;
        if (initializeError) return std::unexpected(ShellError{*initializeError});
        return {};
    }
    std::string localOrigin() const override { return "kavora://localhost"; }
    std::string bridgeTransport() const override { return "window.__fakeChannel"; }
    void postToMainThread(std::function<void()> work) override {
        {
            // The lock ends with this block, so a woken thread does not find the mutex still held
            // by the notifier.
            std::lock_guard lock(mutex);
            queue.push_back(std::move(work));
        }
        posted.notify_all();
    }
    int run(std::function<void()> ready) override {
        // Goes to the back of the queue, so work posted before run executes ahead of it.
        postToMainThread(std::move(ready));
        // The flag is looked at between two pieces of work: the one that calls quit still
        // finishes, and whatever is queued behind it stays there. Nothing resets the flag, so a
        // later run returns at once.
        while (!quitRequested) {
            std::function<void()> next;
            {
                std::unique_lock lock(mutex);
                // Nothing left to do: a real loop would wait for events here; this one waits `idleWait` for work
                // from other threads, then ends.
                if (!posted.wait_for(lock, idleWait, [this] { return !queue.empty(); })) break;
                next = std::move(queue.front());
                queue.pop_front();
            }
            // Runs without the lock, because the work may itself post more and the mutex is not
            // recursive.
            next();
        }
        return exitStatus;
    }
    void quit(int status) override {
        exitStatus = status;
        quitRequested = true;
    }
    std::expected<std::unique_ptr<Window>, ShellError> createWindow(BackendWindowSpec windowSpec) override {
        // Comes before the error check and before the window is recorded, so work run by the hook
        // does not yet find the new window in the created list.
        if (whileCreating) whileCreating();
        if (createWindowError) return std::unexpected(ShellError{*createWindowError});
        auto window = std::make_unique<FakeWindow>(std::move(windowSpec));
        // A borrowed pointer: the caller owns the window, and entries are not removed when it is
        // destroyed, so use one only while its owner keeps it.
        created.push_back(window.get());
        return std::unique_ptr<Window>(std::move(window));
    }
    void showMessage(const std::string& title, const std::string& text, MessageLevel) override {
        messages.push_back(title + ": " + text);
    }

    BackendSettings settings;
    std::optional<std::string> initializeError, createWindowError;
    // Runs inside createWindow, e.g. as a webview whose creation waits in a loop of its own runs posted work.
    std::function<void()> whileCreating;
    std::vector<FakeWindow*> created;
    std::vector<std::string> messages;
    std::mutex mutex;
    std::condition_variable posted;
    std::deque<std::function<void()>> queue;
    // With zero, run ends as soon as the queue is empty. A test whose work arrives from other
    // threads has to raise this first.
    std::chrono::milliseconds idleWait{0};

    // Runs the work posted so far (and what it posts), as a nested loop would; waits up to `limit` for the first.
    void runPostedWork(std::chrono::milliseconds limit) {
        // Leaves only when the queue is empty and does not look at the quit flag, so work that
        // keeps posting itself would never let it return.
        for (;;) {
            std::function<void()> next;
            {
                std::unique_lock lock(mutex);
                if (!posted.wait_for(lock, limit, [this] { return !queue.empty(); })) return;
                next = std::move(queue.front());
                queue.pop_front();
            }
            next();
            // Only the first wait may take the full limit; after that an empty queue ends the loop
            // immediately.
            limit = std::chrono::milliseconds(0);
        }
    }
    bool quitRequested = false;
    int exitStatus = 0;
};

}  // namespace kavora::shell::test
