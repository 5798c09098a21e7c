/*
 * Runs the application against a fake backend and checks the order of its life: facilities
 * register during build(), the setup callback runs inside run(), windows are announced to the
 * facilities, and exit hooks come last. A shared log of what each facility was told serves as the
 * evidence. The later tests cover handles, which may be used from other threads and after the
 * application is gone, so hiding windows has to work with a turning loop, an idle one and none.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "config/app_config.hpp"
#include "fake_backend.hpp"
#include "shell/application.hpp"

namespace kavora::shell {
namespace {

// Records what a facility is told, in order.
class RecordingFacility final : public Facility {
public:
    RecordingFacility(std::string name, std::vector<std::string>& log, std::string script = {})
        : name_(std::move(name)), log_(log), script_(std::move(script)) {}
    std::string_view name() const override { return name_; }
    std::string pageScript() const override { return script_; }
    std::expected<void, std::string> onRegister(Application&) override {
        log_.push_back(name_ + " registered");
        // The name "broken" selects a failing registration, which lets a test make build() fail
        // without another facility class.
        if (name_ == "broken") return std::unexpected(std::string("cannot start"));
        return {};
    }
    void onWindowReady(Application&, Window& window) override { log_.push_back(name_ + " ready " + window.label()); }
    void onWindowEvent(Application&, Window&, const WindowEvent& event) override {
        log_.push_back(name_ + " event " + std::to_string(static_cast<int>(event.kind)));
    }
    void onExit(Application&) override { log_.push_back(name_ + " exit"); }

private:
    std::string name_;
    // Belongs to the fixture, which outlives the builders and applications local to a test body,
    // so the hooks can write to it for as long as those exist.
    std::vector<std::string>& log_;
    std::string script_;
};

struct ApplicationTest : testing::Test {
    std::unique_ptr<test::FakeBackend> ownedBackend = std::make_unique<test::FakeBackend>();
    // Kept because the tests move ownedBackend into a builder and still need to reach the fake. It
    // has to be declared after ownedBackend, from which it is initialised, and it may be used only
    // while the new owner keeps the fake alive.
    test::FakeBackend* backend = ownedBackend.get();
    std::vector<std::string> log;
};

TEST_F(ApplicationTest, FacilitiesInOrderThenSetupThenWindowsShownAfterTheyAreReady) {
    test::FakeWindow* window = nullptr;
    ApplicationBuilder builder(std::move(ownedBackend));
    builder.facility(std::make_unique<RecordingFacility>("opener", log, "(invoke) => 1"))
        .facility(std::make_unique<RecordingFacility>("dialog", log))
        .setup([&](Application& app) -> std::expected<void, std::string> {
            log.push_back("setup");
            auto windowBuilder = app.windowBuilder(config::appConfig().windows[0]);
            EXPECT_TRUE(windowBuilder);
            windowBuilder->initializationScript("own script");
            auto built = windowBuilder->build();
            EXPECT_TRUE(built);
            window = backend->created.at(0);
            EXPECT_TRUE(window->visible) << "shown once the facilities have seen it";
            // The window built above already uses this definition's label, so a second builder for
            // it is refused.
            EXPECT_FALSE(app.windowBuilder(config::appConfig().windows[0])) << "labels are unique";
            window->close();
            return {};
        });
    auto app = builder.build(config::appConfig(), permissions::pagePermissionTable());
    ASSERT_TRUE(app) << app.error().message();
    EXPECT_EQ((*app)->run(), 0);
    // Within each stage "opener" comes before "dialog", the order in which they were added. The
    // ready entries stand after "setup" because the window is created there.
    EXPECT_EQ(log, (std::vector<std::string>{"opener registered", "dialog registered", "setup", "opener ready main",
                                             "dialog ready main", "opener event 0", "dialog event 0", "opener event 3",
                                             "dialog event 3", "opener exit", "dialog exit"}));
    ASSERT_NE(window, nullptr);
}

TEST_F(ApplicationTest, WindowSpecCarriesTheBridgeEntryThenTheWindowsOwnScripts) {
    ApplicationBuilder builder(std::move(ownedBackend));
    builder.facility(std::make_unique<RecordingFacility>("opener", log, "(invoke) => 'opener script'"));
    auto app = builder.build(config::appConfig(), permissions::pagePermissionTable());
    ASSERT_TRUE(app);
    config::WindowConfig definition = config::appConfig().windows[0];
    // A bare page path replaces the configured address, so the start URL checked below has to be
    // composed by the application.
    definition.url = "index.html";
    auto built = (*app)->windowBuilder(definition)->initializationScript("own").build();
    ASSERT_TRUE(built);
    // A reference into the fake window, so it is valid only while that window exists. The loop is
    // never run here: building the window is enough to fill in the spec.
    const BackendWindowSpec& windowSpec = backend->created.at(0)->windowSpec;
    EXPECT_EQ(windowSpec.startUrl, "kavora://localhost/index.html") << "a page path is served on the local origin";
    ASSERT_EQ(windowSpec.initializationScripts.size(), 2u);
    // The facility's script is a function expression; it is wrapped in parentheses and called with
    // invoke, so "(invoke) => 1" would become "((invoke) => 1)(invoke);".
    EXPECT_NE(windowSpec.initializationScripts[0].find("((invoke) => 'opener script')(invoke);"), std::string::npos);
    EXPECT_EQ(windowSpec.initializationScripts[1], "own");
    // The window's bridge answers with the access table's refusal.
    const auto reply = windowSpec.bridge("{}", "https://kavora.example/");
    EXPECT_FALSE(reply);
}

TEST_F(ApplicationTest, BuildFailsWhenTheBackendOrAFacilityCannotStart) {
    // Has to be set before build(), which is where the backend is initialised and the error comes
    // back.
    backend->initializeError = "cannot open the display";
    ApplicationBuilder failing(std::move(ownedBackend));
    auto app = failing.build(config::appConfig(), permissions::pagePermissionTable());
    ASSERT_FALSE(app);
    EXPECT_EQ(app.error().message(), "cannot open the display");

    // The fixture's backend went to the first builder, so this one gets a fresh fake with no error
    // set, leaving the facility as the only cause of failure.
    ApplicationBuilder withBrokenFacility(std::make_unique<test::FakeBackend>());
    withBrokenFacility.facility(std::make_unique<RecordingFacility>("broken", log));
    auto broken = withBrokenFacility.build(config::appConfig(), permissions::pagePermissionTable());
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().message(), "cannot start");
}

TEST(ShellError, ShowsWhatFailedThenTheSystemsTextAndKeepsTheCode) {
    EXPECT_EQ(ShellError{"a window with the label `main` already exists"}.message(),
              "a window with the label `main` already exists");
    // With a cause, the message joins both texts with ": "; without one, as above, it is the first
    // text alone. The code is kept as a number beside the text, so callers need not parse it.
    const ShellError failed{"failed to create the window", NativeCause{1400, "Invalid window handle. (os error 1400)"}};
    EXPECT_EQ(failed.message(), "failed to create the window: Invalid window handle. (os error 1400)");
    ASSERT_TRUE(failed.cause);
    EXPECT_EQ(failed.cause->code, 1400);
}

TEST_F(ApplicationTest, AFailingSetupEndsTheLoopWith101AndSkipsTheExitHooks) {
    ApplicationBuilder builder(std::move(ownedBackend));
    builder.facility(std::make_unique<RecordingFacility>("opener", log))
        .setup(
            [](Application&) -> std::expected<void, std::string> { return std::unexpected(std::string("no window")); });
    auto app = builder.build(config::appConfig(), permissions::pagePermissionTable());
    // Building succeeds although the setup is bound to fail, because the setup has not run yet;
    // its error shows up only through run() and setupError().
    ASSERT_TRUE(app);
    EXPECT_EQ((*app)->run(), 101);
    EXPECT_EQ((*app)->setupError(), "no window");
    EXPECT_EQ(log, std::vector<std::string>{"opener registered"});
}

TEST_F(ApplicationTest, HandlesOutliveTheApplicationHarmlessly) {
    // Declared outside the block so that it survives the application, which is destroyed at the
    // closing brace.
    AppHandle handle;
    {
        ApplicationBuilder builder(std::move(ownedBackend));
        auto app = builder.build(config::appConfig(), permissions::pagePermissionTable());
        ASSERT_TRUE(app);
        (*app)->manage(std::make_shared<const int>(42));
        handle = (*app)->handle();
        // Values are looked up by type: the managed int is found, while double, which nobody
        // stored, gives null.
        ASSERT_NE(handle.state<int>(), nullptr);
        EXPECT_EQ(*handle.state<int>(), 42);
        EXPECT_EQ(handle.state<double>(), nullptr);
    }
    // With no application left, the task is dropped; were it run after all, ADD_FAILURE would fail
    // the test.
    handle.postToMainThread([] { ADD_FAILURE() << "must not run"; });
    handle.hideAllWindows();
    // The handle alone still reaches the managed value, so its lifetime is not tied to the
    // application's.
    EXPECT_EQ(*handle.state<int>(), 42);
}

TEST_F(ApplicationTest, HidingFromAnotherThreadReturnsOnceTheWindowsAreHidden) {
    std::atomic<bool> workerDone = false;
    // A plain bool is enough: the worker writes it, and the test reads it only after join().
    bool hiddenOnReturn = false;
    std::thread worker;
    std::function<void()> turnLoop;  // keeps the fake loop turning, as a real one waits for events
    ApplicationBuilder builder(std::move(ownedBackend));
    builder.setup([&](Application& app) -> std::expected<void, std::string> {
        auto windowBuilder = app.windowBuilder(config::appConfig().windows[0]);
        if (!windowBuilder || !windowBuilder->build()) return std::unexpected(std::string("no window"));
        test::FakeWindow* window = backend->created.at(0);
        // The window pointer and the handle are captured by value because they are locals or
        // temporaries of the setup callback, which returns while the worker is still running.
        worker = std::thread([&, window, handle = app.handle()] {
            handle.hideAllWindows();
            // Read before workerDone is set, so the loop cannot have closed the window yet.
            hiddenOnReturn = !window->visible;
            workerDone = true;
        });
        // Each turn sleeps 1 ms and posts itself again, giving the loop a chance to carry out the
        // worker's request. Once the worker is done, the turn closes the window and posts nothing
        // more.
        turnLoop = [&, window, handle = app.handle()] {
            if (workerDone) return window->close();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            handle.postToMainThread(turnLoop);
        };
        app.handle().postToMainThread(turnLoop);
        return {};
    });
    auto app = builder.build(config::appConfig(), permissions::pagePermissionTable());
    ASSERT_TRUE(app);
    EXPECT_EQ((*app)->run(), 0);
    // Has to come before the flag is read and before the locals the worker refers to go away.
    worker.join();
    EXPECT_TRUE(hiddenOnReturn);
}

TEST_F(ApplicationTest, HidingFromAnotherThreadWaitsForNoMoreThanAboutASecond) {
    const auto hideFromAnotherThread = [](AppHandle handle) {
        const auto start = std::chrono::steady_clock::now();
        // std::launch::async forces a separate thread; a deferred call would run in wait() on this
        // very thread and test the wrong path.
        std::async(std::launch::async, [handle] { handle.hideAllWindows(); }).wait();
        return std::chrono::steady_clock::now() - start;
    };
    AppHandle handle;
    {
        ApplicationBuilder builder(std::move(ownedBackend));
        auto app = builder.build(config::appConfig(), permissions::pagePermissionTable());
        ASSERT_TRUE(app);
        handle = (*app)->handle();
        // The application exists but run() is never called, so nothing takes up the request and
        // the call has to give up by itself. The limit of 5 s leaves a slow machine ample room
        // beyond the wait of about a second.
        EXPECT_LT(hideFromAnotherThread(handle), std::chrono::seconds(5)) << "a loop that never runs";
    }
    // The limit is shorter than that wait on purpose: the call passes only if it notices that the
    // application is gone and returns without waiting it out.
    EXPECT_LT(hideFromAnotherThread(handle), std::chrono::milliseconds(500)) << "no application: nothing to wait for";
}

}  // namespace
}  // namespace kavora::shell
