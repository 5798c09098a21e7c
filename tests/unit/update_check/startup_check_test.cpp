/*
 * Runs the startup update check against a local server, with a fake installer, and judges it
 * mainly by what it writes to standard error. The fixture's `flow` builds a complete check and
 * `run` carries it out on the calling thread and returns the captured text. The fake installer
 * notes each version in `installed` and then fails with `installResult`, so tests steer the
 * outcome through that member. Further tests cover the record of declined releases, which persists
 * between runs in a file, and the scheduling that hands the flow to another thread after a delay.
 */
#include "update/flow/startup_check.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <future>
#include <system_error>

#include "local_server.hpp"
#include "log/log.hpp"
#include "proxy_environment.hpp"
#include "temp_dir.hpp"

namespace kavora::update {
namespace {

using test::LocalServer;
using test::Response;

class StartupCheckTest : public ::testing::Test {
protected:
    // Gives a check that is ready to run at version 5.7.0. It has no declined record; tests that
    // need one set the path themselves.
    StartupUpdateCheck flow(std::vector<std::string> endpoints) {
        StartupUpdateCheck check;
        // Without settings the flow does nothing at all, so they are filled in even when the
        // endpoint list is empty.
        check.settings = UpdaterSettings{};
        check.settings->endpoints = std::move(endpoints);
        check.applicationName = "KAVORA";
        check.currentVersion = *parseVersion("5.7.0");
        check.processArguments = {"/opt/kavora/kavora"};
        check.exitHook = [] {};
        // Holds a pointer to the fixture, so a check must not outlive its test.
        check.install = [this](const AvailableUpdate& update, const OnChunk& onChunk, const OnFinished& onFinished) {
            installed.push_back(update.version);
            onChunk(10, std::nullopt);  // the flow's notifications do nothing, and may be called
            onFinished();
            // Reads `installResult` at the time of the call: a test can change it between two runs
            // of the same check. This installer fails on every call.
            return std::expected<void, UpdateError>(std::unexpected(installResult));
        };
        check.client.caFile = test::TestCertificates::get().caCert;
        return check;
    }

    // Runs the flow and returns what it wrote to standard error.
    std::string run(const StartupUpdateCheck& check) {
        ::testing::internal::CaptureStderr();
        // GoogleTest allows one capture of standard error at a time, so `run` must not be called
        // while a test is capturing by itself.
        runStartupUpdateCheck(check);
        return ::testing::internal::GetCapturedStderr();
    }

    test::ProxyEnvironment environment;
    LocalServer server;
    // One entry per call of the default installer, successful or not; its size tells whether a run
    // got as far as installing.
    std::vector<std::string> installed;
    // A bad signature is the default because it leaves no declined record behind.
    UpdateError installResult{UpdateErrorKind::SignatureCheck, "The signature verification failed"};
};

TEST_F(StartupCheckTest, WritesOneLinePerFailedRunAndNothingOtherwise) {
    server.route("/none", {.status = 204});
    server.route("/same", {.body = R"({"version": "5.7.0", "url": "https://d.example/p", "signature": "s"})"});
    server.route("/newer", {.body = R"({"version": "v5.8.0", "url": "https://d.example/p", "signature": "s"})"});
    const std::string refused = "https://127.0.0.1:1/latest";
    // An empty endpoint list is reported as an unavailable updater, a refused connection as a
    // failed check, and only the last row gets as far as the installer. The manifest's v5.8.0
    // appears as 5.8.0 in the line.
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{server.url("/none")}, ""},
        {{server.url("/same")}, ""},
        {{},
         "[kavora] updater unavailable (check the pubkey in app.config.json): Updater does not have any "
         "endpoints set.\n"},
        {{refused}, "[kavora] update check failed: error sending request for url (" + refused + ")\n"},
        {{server.url("/newer")}, "[kavora] update 5.8.0 failed to install: The signature verification failed\n"},
    };
    for (const auto& [endpoints, expected] : cases) EXPECT_EQ(run(flow(endpoints)), expected);
    // Five runs, but a single call of the installer.
    EXPECT_EQ(installed, std::vector<std::string>{"5.8.0"});
}

TEST_F(StartupCheckTest, TheCauseFollowsTheLineOnlyWhenAskedFor) {
    const std::string refused = "https://127.0.0.1:1/latest";
    const std::string line = "[kavora] update check failed: error sending request for url (" + refused + ")\n";
    // An empty value and 0 count as not asking; only 1 brings the cause. The variable is set just
    // around each run so that it cannot add lines elsewhere.
    for (const char* asked : {"", "0", "1"}) {
        SCOPED_TRACE(asked);
        ::setenv(logDetailVariable, asked, 1);
        const std::string written = run(flow({refused}));
        ::unsetenv(logDetailVariable);
        if (std::string_view(asked) != "1") {
            EXPECT_EQ(written, line);
            continue;
        }
        // 7 is curl's code for a connection that could not be made. Only the start is compared, as
        // the words after it come from the library and vary.
        ASSERT_TRUE(written.starts_with(line + "[kavora]   because: curl error 7: ")) << written;
        EXPECT_TRUE(written.ends_with("\n"));
        // One newline for the line and one for the cause, so the cause must itself fit on one
        // line.
        EXPECT_EQ(std::ranges::count(written, '\n'), 2) << written;
    }
    // The same rule for the other source of a cause: the error returned by the installer.
    installResult.cause = "could not write /tmp/x: No space left on device";
    server.route("/newer", {.body = R"({"version": "5.8.0", "url": "https://d.example/p", "signature": "s"})"});
    ::setenv(logDetailVariable, "1", 1);
    const std::string written = run(flow({server.url("/newer")}));
    ::unsetenv(logDetailVariable);
    EXPECT_EQ(written,
              "[kavora] update 5.8.0 failed to install: The signature verification failed\n"
              "[kavora]   because: could not write /tmp/x: No space left on device\n");
}

// The windows come back only when they were hidden for an installer that then could not be started; a failure
// before that leaves them alone. The release handed to an installer that ends the program is recorded as declined
// first (should that installer not install it, the program does not start it again that day), and the record goes
// when the installer could not be started after all (the next start tries again).
TEST_F(StartupCheckTest, TheWindowsComeBackOnlyAfterTheExitHookRan) {
    test::TempDir dir;
    const auto record = dir / ".update-declined";
    server.route("/newer", {.body = R"({"version": "5.8.0", "url": "https://d.example/p", "signature": "s"})"});
    // Both rounds use the same record path, so the first must leave no record for the second to
    // find.
    for (const bool launchFailed : {false, true}) {
        SCOPED_TRACE(launchFailed);
        StartupUpdateCheck check = flow({server.url("/newer")});
        int hidden = 0, shown = 0;
        check.declinedRecord = record;
        // Filled from inside the exit hook, because the record is already gone again when `run`
        // returns.
        std::optional<std::string> recordedAtExit;
        check.exitHook = [&] {
            ++hidden;
            // The record must be on disk before this hook runs: in a real start the program may
            // end right after it, with no later chance to write.
            if (const auto declined = readDeclinedRelease(record)) recordedAtExit = declined->version;
        };
        check.resumeHook = [&shown] { ++shown; };
        check.install = [launchFailed](const AvailableUpdate& update, const OnChunk&,
                                       const OnFinished&) -> std::expected<void, UpdateError> {
            // Fails before the exit hook is called, so nothing has been hidden and nothing
            // recorded.
            if (!launchFailed)
                return std::unexpected(
                    UpdateError{UpdateErrorKind::SignatureCheck, "The signature verification failed"});
            // The installer gets the hook through `update`. After this call a failure has to bring
            // the windows back and remove the record.
            update.exitHook();
            return std::unexpected(
                UpdateError{UpdateErrorKind::InstallerStartFailure, "could not start the installer X: denied"});
        };
        const std::string written = run(check);
        EXPECT_EQ(written, launchFailed
                               ? "[kavora] update 5.8.0 failed to install: could not start the installer X: denied\n"
                               : "[kavora] update 5.8.0 failed to install: The signature verification failed\n");
        EXPECT_EQ(hidden, launchFailed ? 1 : 0);
        EXPECT_EQ(shown, launchFailed ? 1 : 0);
        EXPECT_EQ(recordedAtExit, launchFailed ? std::optional<std::string>("5.8.0") : std::nullopt);
        // Holds in both rounds for different reasons: with a bad signature the record was not
        // written, with a failed launch it was written and then removed.
        EXPECT_FALSE(std::filesystem::exists(record));
    }
}

// A release whose installation was declined or failed is not downloaded again for a day; a newer one is, and so
// is the same one after a day. Failures before the installing side (a bad signature) are not recorded.
TEST_F(StartupCheckTest, ADeclinedReleaseIsLeftAloneForADay) {
    test::TempDir dir;
    // The test does not create the `config` directory, so writing the record has to.
    const auto record = dir / "config" / ".update-declined";
    server.route("/newer", {.body = R"({"version": "5.8.0", "url": "https://d.example/p", "signature": "s"})"});
    server.route("/newest", {.body = R"({"version": "5.9.0", "url": "https://d.example/p", "signature": "s"})"});
    StartupUpdateCheck check = flow({server.url("/newer")});
    check.declinedRecord = record;

    EXPECT_EQ(run(check), "[kavora] update 5.8.0 failed to install: The signature verification failed\n");
    EXPECT_FALSE(std::filesystem::exists(record));

    const std::string declined = "[kavora] update 5.8.0 failed to install: the request to install was dismissed\n";
    installResult = {UpdateErrorKind::InstallationDeclined, "the request to install was dismissed"};
    EXPECT_EQ(run(check), declined);
    const auto written = readDeclinedRelease(record);
    ASSERT_TRUE(written);
    EXPECT_EQ(written->version, "5.8.0");
    // Whole seconds since the epoch, the unit of `declinedAt`. Taken after the run, hence the
    // tolerance of five seconds below.
    const auto now =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
    EXPECT_LE(std::abs(written->declinedAt - now.count()), 5);
    // The bad signature and the dismissed request: both runs reached the installer, as the first
    // left no record to hold back the second.
    EXPECT_EQ(installed.size(), 2u);

    // The next start, and every start that day: no download, no line (but for someone who asks why).
    EXPECT_EQ(run(check), "");
    ::setenv(logDetailVariable, "1", 1);
    EXPECT_EQ(run(check),
              "[kavora]   update check: 5.8.0 is not installed again yet: its installation was declined or failed "
              "less than a day ago\n");
    ::unsetenv(logDetailVariable);
    // Still two, so neither of the last two runs called the installer.
    EXPECT_EQ(installed.size(), 2u);
    // A newer release at once.
    installResult = {UpdateErrorKind::InstallationFailed, "the installer helper apt-get could not install it"};
    // A check of its own because the endpoint differs; it shares the record, which still names
    // 5.8.0 and must not hold back 5.9.0.
    StartupUpdateCheck newest = flow({server.url("/newest")});
    newest.declinedRecord = record;
    EXPECT_EQ(run(newest),
              "[kavora] update 5.9.0 failed to install: the installer helper apt-get could not install it\n");
    // The record holds one release, so 5.9.0 has replaced 5.8.0. A failed installation is recorded
    // just like a declined one.
    EXPECT_EQ(readDeclinedRelease(record)->version, "5.9.0");
    // The same release a day later.
    ASSERT_TRUE(writeDeclinedRelease(record, {"5.8.0", now.count() - 24 * 3600 - 1}));
    installResult = {UpdateErrorKind::InstallationDeclined, "the request to install was dismissed"};
    // The record was dated back by 24 * 3600 + 1 = 86401 seconds, one more than a day, so 5.8.0 is
    // tried again. Time spent since `now` was taken only makes it older.
    EXPECT_EQ(run(check), declined);
}

// A check that finds nothing to install says so only to someone who asks why nothing happened.
TEST_F(StartupCheckTest, NothingNewerIsSaidOnlyWhenAskedFor) {
    server.route("/none", {.status = 204});
    server.route("/same", {.body = R"({"version": "5.7.0", "url": "https://d.example/p", "signature": "s"})"});
    // Two ways of offering nothing, status 204 and a manifest with the running version, must read
    // the same to the user.
    for (const char* path : {"/none", "/same"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(run(flow({server.url(path)})), "");
        ::setenv(logDetailVariable, "1", 1);
        EXPECT_EQ(run(flow({server.url(path)})), "[kavora]   update check: nothing newer than 5.7.0 is offered\n");
        ::unsetenv(logDetailVariable);
    }
    EXPECT_TRUE(installed.empty());
}

TEST_F(StartupCheckTest, WithoutTheFacilityNothingHappens) {
    server.route("/newer", {.body = R"({"version": "5.8.0", "url": "https://d.example/p", "signature": "s"})"});
    StartupUpdateCheck check = flow({server.url("/newer")});
    // A newer release is on offer, so the silence below can only come from the missing settings.
    check.settings.reset();
    EXPECT_EQ(run(check), "");
    // The flow stops before any request is sent, not just before installing.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(installed.empty());
}

TEST_F(StartupCheckTest, TheScheduledTaskRunsTheFlowAfterTheDelay) {
    server.route("/newer", {.body = R"({"version": "5.9.1", "url": "https://d.example/p", "signature": "s"})"});
    // Carries the task from the delay thread to the test, which runs it here so that `installed`
    // and the capture are used on one thread.
    std::promise<std::function<void()>> handedOver;
    const auto scheduled = scheduleStartupUpdateCheck(
        flow({server.url("/newer")}),
        [&handedOver](std::function<void()> task) { handedOver.set_value(std::move(task)); },
        std::chrono::milliseconds(1));
    ASSERT_TRUE(scheduled) << scheduled.error();
    auto task = handedOver.get_future();
    // The limit turns a task that is not handed over into a failure; `get` alone would wait
    // forever.
    ASSERT_EQ(task.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    // Runs while the scheduled task is still waiting to be called. Its capture has ended before
    // the next one begins.
    EXPECT_EQ(run(StartupUpdateCheck{}), "");  // a flow without settings stays silent
    ::testing::internal::CaptureStderr();
    task.get()();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[kavora] update 5.9.1 failed to install: The signature verification failed\n");
    EXPECT_EQ(installed, std::vector<std::string>{"5.9.1"});
}

TEST_F(StartupCheckTest, NoWorkerForTheCheckIsOneLogLineAndTheShellCarriesOn) {
    // The delay thread ends once it has dropped its copy of `spawnTask`, which holds `ended`.
    auto ended = std::make_shared<std::promise<void>>();
    auto threadEnded = ended->get_future();
    // The deleter runs when the last copy of this pointer goes, even though the pointer is null;
    // that is what fulfils `ended`.
    std::shared_ptr<void> endSignal(nullptr, [ended](void*) { ended->set_value(); });
    ::testing::internal::CaptureStderr();
    // The signal is moved into the callable, so the test keeps no copy that would hold it back.
    // The check has no endpoints, but the flow does not run, so no line about them is expected.
    const auto scheduled = scheduleStartupUpdateCheck(
        flow({}),
        [endSignal = std::move(endSignal)](std::function<void()>) {
            // The error std::thread raises on Linux when the system has no room for another
            // thread.
            throw std::system_error(EAGAIN, std::generic_category());
        },
        std::chrono::milliseconds(1));
    ASSERT_TRUE(scheduled) << scheduled.error();
    // The line comes from the delay thread, so the capture may be read only once that thread has
    // dropped the callable; reading earlier could miss it.
    ASSERT_EQ(threadEnded.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "[kavora] update check not started: failed to spawn thread: Resource temporarily unavailable (os error " +
                  std::to_string(EAGAIN) + ")\n");
    EXPECT_TRUE(installed.empty());
}

}  // namespace
}  // namespace kavora::update
