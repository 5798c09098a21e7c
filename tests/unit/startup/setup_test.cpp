// The set-up step and start-up on an in-memory window system.

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <system_error>
#include <thread>

#include "config/app_config.hpp"
#include "fake_backend.hpp"
#include "main/setup_main_window.hpp"
#include "main/start_up.hpp"
#include "permissions/permission_table.hpp"
#include "shell/facilities/opener_facility.hpp"
#include "update/update_types.hpp"

namespace kavora {
namespace {

using namespace std::chrono_literals;

// The application is owned here, while the backend is a plain pointer for looking at the windows
// it made. It was handed to the builder, so use it only as long as the application is kept.
struct Built {
    std::unique_ptr<shell::Application> app;
    shell::test::FakeBackend* backend;
};

// Builds an application whose opener records addresses instead of opening them; a null list drops
// them. The opener keeps the pointer, so the list must outlive the application, which is why the
// test that passes one declares it first.
Built build(std::vector<std::string>* opened = nullptr) {
    auto backend = std::make_unique<shell::test::FakeBackend>();
    auto* raw = backend.get();
    shell::ApplicationBuilder builder(std::move(backend));
    builder.facility(shell::makeOpenerFacility({[opened](std::string_view url) -> std::expected<void, std::string> {
        if (opened) opened->emplace_back(url);
        return {};
    }}));
    auto app = builder.build(config::appConfig(), permissions::pagePermissionTable());
    EXPECT_TRUE(app);
    return {std::move(*app), raw};
}

// Steps whose probe answers straight away. The updater registration and the update check stay
// empty, which set-up accepts, so a test adds just the step it is about.
SetupSteps answering(bool reachable) {
    SetupSteps steps;
    steps.probe = [reachable](std::promise<bool> answer) { answer.set_value(reachable); };
    steps.probeWaitLimit = 2s;
    return steps;
}

TEST(SetupMainWindow, OpensTheServiceWhenTheProbeSaysYes) {
    auto [app, backend] = build();
    ASSERT_TRUE(setupMainWindow(*app, answering(true)));
    ASSERT_EQ(backend->created.size(), 1u);
    const auto& windowSpec = backend->created[0]->windowSpec;
    EXPECT_EQ(windowSpec.startUrl, config::appConfig().serviceUrl);
    EXPECT_EQ(windowSpec.config.title, "KAVORA");
    EXPECT_EQ(windowSpec.config.width, 1400);
    ASSERT_EQ(windowSpec.initializationScripts.size(), 2u) << "bridge entry, then the link-target script";
    EXPECT_TRUE(windowSpec.initializationScripts[1].starts_with("\n(function () {"));
}

TEST(SetupMainWindow, OpensTheOfflinePageOtherwiseAndWaitsNoLongerThanTheLimit) {
    auto [app, backend] = build();
    SetupSteps steps;
    // The answer "reachable" comes only when the test lets it (or after 60 s), long after the limit.
    auto release = std::make_shared<std::promise<void>>();
    // The shared future can be copied, which a plain one cannot, so the lambda can be copied along
    // with the steps that hold it.
    steps.probe = [released = release->get_future().share()](std::promise<bool> answer) {
        released.wait_for(60s);
        answer.set_value(true);
    };
    steps.probeWaitLimit = 300ms;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(setupMainWindow(*app, steps));
    const auto waited = std::chrono::steady_clock::now() - start;
    // Released after the time is taken, so that the probe can finish now instead of sitting out
    // its 60 s.
    release->set_value();
    // The bound lies between the 300 ms limit and the 60 s hold: a slow machine still passes, but
    // a set-up that waited for the answer would not.
    EXPECT_LT(waited, 30s) << "set-up waited for the late answer";
    EXPECT_EQ(backend->created.at(0)->windowSpec.startUrl, "kavora://localhost/index.html");
}

TEST(SetupMainWindow, NavigationPolicyFiltersAndHandsRefusedTargetsToTheOpener) {
    std::vector<std::string> opened;
    auto [app, backend] = build(&opened);
    ASSERT_TRUE(setupMainWindow(*app, answering(true)));
    const auto& policy = backend->created.at(0)->windowSpec.navigation;
    const auto service = url::parse(config::appConfig().serviceUrl);
    const auto other = url::parse("https://evil.test/x");
    ASSERT_TRUE(service && other);
    EXPECT_TRUE(policy.allows(*service));
    EXPECT_FALSE(policy.allows(*other));
    EXPECT_TRUE(opened.empty()) << "deciding has no side effects";
    // Deciding and handing over are two calls: allows only answers, and whoever gets a refusal
    // calls onRefused, as the test does here. The address reaches the recording opener unchanged.
    policy.onRefused(*other);
    EXPECT_EQ(opened, std::vector<std::string>{"https://evil.test/x"});
}

TEST(SetupMainWindow, UpdaterFailureIsLoggedAndTheWindowStillOpens) {
    auto [app, backend] = build();
    SetupSteps steps = answering(false);
    // A failed registration is not a failed set-up: the error goes to stderr behind a fixed
    // prefix, and the window and the update check follow as usual.
    steps.registerUpdater = [](shell::Application&) -> std::expected<void, std::string> {
        return std::unexpected(std::string("The configured updater endpoint must use a secure protocol like `https`."));
    };
    bool scheduled = false;
    steps.scheduleUpdateCheck = [&](shell::AppHandle) { scheduled = true; };
    testing::internal::CaptureStderr();
    ASSERT_TRUE(setupMainWindow(*app, steps));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[kavora] updater plugin failed to initialise: The configured updater endpoint must use a secure "
              "protocol like `https`.\n");
    EXPECT_EQ(backend->created.size(), 1u);
    EXPECT_TRUE(scheduled) << "the check still runs and meets the missing facility";
}

TEST(SetupMainWindow, AWindowThatCannotBeBuiltIsTheErrorAndNoCheckIsScheduled) {
    auto [app, backend] = build();
    // The probe says yes here, so the window is the one thing that fails. Its error comes back
    // unchanged as the result of set-up, and the step after it, scheduling, is not reached.
    backend->createWindowError = "WebKit could not start";
    SetupSteps steps = answering(true);
    bool scheduled = false;
    steps.scheduleUpdateCheck = [&](shell::AppHandle) { scheduled = true; };
    const auto result = setupMainWindow(*app, steps);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "WebKit could not start");
    EXPECT_FALSE(scheduled);
}

// Shows and focuses each window once it is ready, as the window-state store does for a place saved as visible;
// records what it saw of the window's place.
class ShowingFacility final : public shell::Facility {
public:
    std::string_view name() const override { return "showing"; }
    // Showing the window here, while its page is still undecided, is the hard case for set-up: the
    // request must take effect later, not at once. The size is one the tests can recognise at the
    // end.
    void onWindowReady(shell::Application&, shell::Window& window) override {
        (void)window.setInnerSize({1000, 700});
        (void)window.show();
        (void)window.setFocus();
    }
};

// The program's set-up with a probe that answers only when the test lets it: what exists while the answer is
// outstanding, and which page the window opens on once it is in.
struct HeldProbeRun {
    // The starting values of this held phase are ones the checks reject: false here, then 99
    // windows, shown, and "unset". If the posted look never ran, the test would fail instead of
    // passing on defaults.
    bool loopRanWhileHeld = false;
    // The window made while the answer is outstanding: hidden, with nothing to load.
    std::size_t windowsWhileHeld = 99;
    bool shownWhileHeld = true;
    std::string startUrlWhileHeld = "unset";
    int startPagesLoaded = 0;
    std::vector<std::string> startUrls;
    bool visible = false;
    shell::PhysicalSize size{};  // as the facility placed it while it was hidden
    bool scheduled = false;
    std::optional<std::string> setupError;
};

// `answer` runs on the probe thread once released: it sets the promise (or drops it, or gives it late).
HeldProbeRun runWithHeldProbe(std::function<void(std::promise<bool>)> answer, std::chrono::nanoseconds limit = 5s,
                              std::optional<std::string> createWindowError = std::nullopt) {
    // The run goes in this order: set-up starts the probe and returns, posted work records the
    // state and releases the probe, the answer picks the page, and scheduling the update check
    // quits the loop. The remaining fields are read after the loop has ended.
    HeldProbeRun seen;
    auto backend = std::make_unique<shell::test::FakeBackend>();
    auto* raw = backend.get();
    raw->idleWait = 20s;
    raw->createWindowError = createWindowError;
    auto release = std::make_shared<std::promise<void>>();
    SetupSteps steps;
    steps.probe = [held = release->get_future().share(), answer](std::promise<bool> promise) {
        held.wait_for(60s);
        // A promise can only be moved, so the answer function becomes its owner. If it returns
        // without setting a value, the promise is destroyed and the waiting side sees it broken.
        answer(std::move(promise));
    };
    steps.probeWaitLimit = limit;
    // Scheduling is the last step of a successful set-up, so it serves as the signal to end the
    // loop.
    steps.scheduleUpdateCheck = [&seen, raw](shell::AppHandle) {
        seen.scheduled = true;
        raw->quit(0);
    };
    shell::ApplicationBuilder builder(std::move(backend));
    builder.facility(std::make_unique<ShowingFacility>());
    builder.setup([&](shell::Application& app) {
        // Set-up goes first and the release sits in the work posted after it, so the answer cannot
        // come in before the state has been looked at.
        auto started = startMainWindowSetup(app, steps);
        // Runs on the loop while the probe is held: set-up has returned and the loop goes on.
        raw->postToMainThread([&seen, raw, release] {
            seen.loopRanWhileHeld = true;
            seen.windowsWhileHeld = raw->created.size();
            // When the window could not be made the list is empty, and reading its first element
            // would be out of range.
            if (!raw->created.empty()) {
                seen.shownWhileHeld = raw->created[0]->visible;
                seen.startUrlWhileHeld = raw->created[0]->windowSpec.startUrl;
            }
            release->set_value();
        });
        return started;
    });
    auto app = builder.build(config::appConfig(), permissions::pagePermissionTable());
    EXPECT_TRUE(app);
    // The fatal gtest assertions work only in functions returning void, so a failed build needs
    // this explicit return before the application is dereferenced.
    if (!app) return seen;
    (*app)->run();
    for (const auto* window : raw->created) seen.startUrls.push_back(window->windowSpec.startUrl);
    seen.visible = !raw->created.empty() && raw->created[0]->visible;
    if (!raw->created.empty()) {
        seen.startPagesLoaded = raw->created[0]->startPagesLoaded;
        seen.size = raw->created[0]->size;
    }
    seen.setupError = (*app)->setupError();
    return seen;
}

// Anything but a yes within the limit gives the offline page, including a promise dropped without
// a value, as in the last case.
TEST(StartMainWindowSetup, TheWindowWaitsHiddenForTheAnswerWhichChoosesItsFirstPage) {
    const std::string offline = "kavora://localhost/index.html";
    const struct {
        const char* name;
        std::function<void(std::promise<bool>)> answer;
        std::chrono::nanoseconds limit;
        std::string page;
    } cases[] = {
        {"yes", [](std::promise<bool> p) { p.set_value(true); }, 5s, config::appConfig().serviceUrl},
        {"no", [](std::promise<bool> p) { p.set_value(false); }, 5s, offline},
        {"yes after the limit",
         [](std::promise<bool> p) {
             // With a limit of 150 ms this yes comes about 250 ms too late, so the offline page is
             // expected although the service was reachable.
             std::this_thread::sleep_for(400ms);
             p.set_value(true);
         },
         150ms, offline},
        {"no answer at all", [](std::promise<bool>) {}, 5s, offline},
    };
    for (const auto& c : cases) {
        const HeldProbeRun seen = runWithHeldProbe(c.answer, c.limit);
        EXPECT_TRUE(seen.loopRanWhileHeld) << c.name << ": the loop was held by the wait";
        EXPECT_EQ(seen.windowsWhileHeld, 1u) << c.name << ": the window is made while the probe runs";
        EXPECT_FALSE(seen.shownWhileHeld) << c.name << ": shown (by the facility) before its page was chosen";
        EXPECT_EQ(seen.startUrlWhileHeld, "") << c.name << ": a page to load before the answer";
        EXPECT_EQ(seen.startUrls, std::vector<std::string>{c.page}) << c.name;
        // The empty address of the waiting window must not count as a load, and the chosen page
        // must be loaded once, not again when the window is shown.
        EXPECT_EQ(seen.startPagesLoaded, 1) << c.name;
        EXPECT_TRUE(seen.visible) << c.name;
        // The size given while the window was hidden must survive until it is shown with its page.
        EXPECT_EQ(seen.size, (shell::PhysicalSize{1000, 700})) << c.name;
        EXPECT_TRUE(seen.scheduled) << c.name;
    }
}

TEST(StartMainWindowSetup, AWindowThatCannotBeMadeFailsSetUpAndNoCheckIsScheduled) {
    const HeldProbeRun seen =
        runWithHeldProbe([](std::promise<bool> p) { p.set_value(true); }, 5s, std::string("no webview"));
    // The loop ended without the test's quit, which sits in the scheduling step that was never
    // reached: the set-up error itself ends the run.
    EXPECT_EQ(seen.setupError, std::optional<std::string>("no webview"));
    EXPECT_FALSE(seen.scheduled);
    EXPECT_TRUE(seen.startUrls.empty());
}

TEST(StartMainWindowSetup, AnAnswerThatComesWhileTheWindowIsBeingMadeOpensItOnceItIsMade) {
    auto backend = std::make_unique<shell::test::FakeBackend>();
    auto* raw = backend.get();
    raw->idleWait = 20s;
    // As the Windows webview does: its creation waits in a loop of its own, which runs the answer's work.
    raw->whileCreating = [raw] { raw->runPostedWork(10s); };
    SetupSteps steps = answering(false);
    steps.probeWaitLimit = 5s;
    steps.scheduleUpdateCheck = [raw](shell::AppHandle) { raw->quit(0); };
    shell::ApplicationBuilder builder(std::move(backend));
    builder.setup([&](shell::Application& app) { return startMainWindowSetup(app, steps); });
    auto app = builder.build(config::appConfig(), permissions::pagePermissionTable());
    ASSERT_TRUE(app);
    EXPECT_EQ((*app)->run(), 0);
    ASSERT_EQ(raw->created.size(), 1u);
    EXPECT_EQ(raw->created[0]->windowSpec.startUrl, "kavora://localhost/index.html");
    EXPECT_EQ(raw->created[0]->startPagesLoaded, 1);
    EXPECT_TRUE(raw->created[0]->visible);
}

TEST(ProductionSetupSteps, RegisterTheUpdaterWithTheBuiltInSettings) {
    auto [app, backend] = build();
    const SetupSteps steps = productionSetupSteps({"kavora"});
    // The probe and the update check are only seen to be set; the registration alone is run, and
    // its settings are then looked up by type in the application's state.
    ASSERT_TRUE(steps.registerUpdater && steps.probe && steps.scheduleUpdateCheck);
    ASSERT_TRUE(steps.registerUpdater(*app));
    const auto settings = app->handle().state<update::UpdaterSettings>();
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->endpoints, config::appConfig().updater.updateEndpoint);
    EXPECT_EQ(settings->publicKey, config::appConfig().updater.updatePublicKey);
}

// The three fatal ends, each in a child process.
TEST(StartUpDeathTest, BuildFailureIsFatalWith101) {
    // The pattern is anchored at both ends, so it must match all the child wrote to stderr, and
    // one extra line would fail the test.
    EXPECT_EXIT(
        {
            auto backend = std::make_unique<shell::test::FakeBackend>();
            backend->initializeError = "cannot open the display";
            runShell({std::move(backend), {}, answering(false)});
        },
        testing::ExitedWithCode(101), "^error while running KAVORA: cannot open the display\n$");
}

// Here the build succeeds and the window fails later, inside the set-up hook, so the message has
// another prefix although the exit code is the same.
TEST(StartUpDeathTest, SetupFailureIsFatalWith101) {
    EXPECT_EXIT(
        {
            auto backend = std::make_unique<shell::test::FakeBackend>();
            backend->createWindowError = "no webview";
            backend->idleWait = 20s;  // the window is built once the probe's answer is in
            runShell({std::move(backend), {}, answering(false)});
        },
        testing::ExitedWithCode(101), "^Failed to setup app: error encountered during setup hook: no webview\n$");
}

TEST(StartUpDeathTest, AThreadThatCannotStartIsFatalWith101) {
    EXPECT_EXIT(
        {
            SetupSteps steps = answering(false);
            steps.scheduleUpdateCheck = [](shell::AppHandle) {
                // This is the error std::thread throws when the system has no room for another
                // thread. On Linux its code is EAGAIN, number 11, which is where the "os error 11"
                // in the expected text comes from.
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
            };
            auto backend = std::make_unique<shell::test::FakeBackend>();
            backend->idleWait = 20s;
            runShell({std::move(backend), {}, steps});
        },
        testing::ExitedWithCode(101), "^failed to spawn thread: Resource temporarily unavailable \\(os error 11\\)\n$");
}

TEST(StartUpDeathTest, ClosingTheWindowEndsWithStatus0) {
    EXPECT_EXIT(
        {
            auto backend = std::make_unique<shell::test::FakeBackend>();
            auto* raw = backend.get();
            raw->idleWait = 20s;
            SetupSteps steps = answering(false);
            steps.scheduleUpdateCheck = [raw](shell::AppHandle) {
                // The closing is posted rather than done here, so it runs on the loop after the
                // scheduling step has returned. Nothing calls quit: closing the one window is what
                // ends the program with 0.
                raw->postToMainThread([raw] { raw->created.at(0)->close(); });
            };
            runShell({std::move(backend), {}, steps});
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace kavora
