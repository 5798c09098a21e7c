// The decisions every backend shares: the navigation decision, permission requests and their prompt, zoom steps,
// and what the application does with a permission request and a renderer that is gone.

#include <gtest/gtest.h>

#include "config/app_config.hpp"
#include "fake_backend.hpp"
#include "shell/application.hpp"
#include "shell/load_failure.hpp"
#include "shell/navigation_policy.hpp"
#include "shell/permission_policy.hpp"
#include "shell/zoom_steps.hpp"

namespace kavora::shell {
namespace {

// Refusing and parsing are separate results. The mailto address parses but fails the filter, so it
// is refused and still carried; the address with a space in its host does not parse, so there is
// no target to carry.
TEST(JudgeNavigation, WindowRefusedOrUnreadableTargets) {
    const NavigationPolicy policy{[](const url::Url& u) { return u.host() == "kavora.example"; }, {}, {}};
    struct Case {
        const char* target;
        NavigationOutcome outcome;
        bool readable;  // the decision carries the parsed target
    } cases[] = {
        {"https://kavora.example/a", NavigationOutcome::Window, true},
        {"https://elsewhere.test/b", NavigationOutcome::Refused, true},
        {"mailto:someone@example.org", NavigationOutcome::Refused, true},
        {"https://exa mple.test/", NavigationOutcome::Refused, false},
        {"not a url", NavigationOutcome::Refused, false},
        {"", NavigationOutcome::Refused, false},
    };
    for (const Case& c : cases) {
        const auto decision = judgeNavigation(policy, c.target);
        EXPECT_EQ(decision.outcome, c.outcome) << c.target;
        EXPECT_EQ(decision.target.has_value(), c.readable) << c.target;
    }
    EXPECT_EQ(judgeNavigation(policy, "https://elsewhere.test/b").target->href(), "https://elsewhere.test/b");
    // A policy without a filter lets through whatever parses. The "::" case below shows that
    // parsing still comes first: it is refused even with nothing to filter it.
    EXPECT_EQ(judgeNavigation(NavigationPolicy{}, "https://elsewhere.test/").outcome, NavigationOutcome::Window);
    const auto unreadable = judgeNavigation(NavigationPolicy{}, "::");
    EXPECT_EQ(unreadable.outcome, NavigationOutcome::Refused);
    EXPECT_FALSE(unreadable.target.has_value());
}

TEST(PermissionPolicy, AsksForWhatItCanNameAndAnswersTheRestAtOnce) {
    // The immediate answer has three states: unset means the person must be asked, true grants at
    // once and false refuses at once. Testing it for having a value is therefore not the same as
    // testing for a grant.
    struct Case {
        PermissionKind kind;
        std::optional<bool> immediate;
        const char* text;
    } cases[] = {
        {PermissionKind::Camera, std::nullopt, "https://a.test wants to use your camera"},
        {PermissionKind::Microphone, std::nullopt, "https://a.test wants to use your microphone"},
        {PermissionKind::CameraAndMicrophone, std::nullopt, "https://a.test wants to use your camera and microphone"},
        {PermissionKind::ScreenCapture, std::nullopt, "https://a.test wants to share your screen"},
        {PermissionKind::Location, std::nullopt, "https://a.test wants to know your location"},
        {PermissionKind::Notifications, std::nullopt, "https://a.test wants to show notifications"},
        {PermissionKind::ClipboardRead, std::nullopt,
         "https://a.test wants to see text and images copied to the clipboard"},
        {PermissionKind::SiteData, std::nullopt, "https://a.test wants to use its cookies and site data here"},
        {PermissionKind::PointerLock, true, ""},
        {PermissionKind::Other, false, ""},
    };
    for (const Case& c : cases) {
        const PermissionDecision decision = decidePermission({c.kind, "https://a.test"});
        EXPECT_EQ(decision.immediate, c.immediate) << c.text;
        // An immediate answer needs no prompt, so the question's fields are compared just for the
        // kinds that are asked.
        if (c.immediate) continue;
        EXPECT_EQ(decision.question.text, c.text);
        EXPECT_EQ(decision.question.title, "Permission request");
        EXPECT_EQ(decision.question.refuseLabel, "_Block");
        EXPECT_EQ(decision.question.acceptLabel, "_Allow");
    }
}

// The next level is looked up in a list of steps, not computed from the current one: 1.05 goes up
// to 1.1 and down to 1.0, landing on a step either way. At 5.0 and 0.25 a further step returns the
// same level, and a direction of 0 changes nothing.
TEST(ZoomSteps, StepThroughTheBrowserLevelsAndStopAtTheEnds) {
    EXPECT_DOUBLE_EQ(nextZoomLevel(1.0, +1), 1.1);
    EXPECT_DOUBLE_EQ(nextZoomLevel(1.0, -1), 0.9);
    EXPECT_DOUBLE_EQ(nextZoomLevel(1.05, +1), 1.1) << "a level between steps goes to the next one";
    EXPECT_DOUBLE_EQ(nextZoomLevel(1.05, -1), 1.0);
    EXPECT_DOUBLE_EQ(nextZoomLevel(5.0, +1), 5.0);
    EXPECT_DOUBLE_EQ(nextZoomLevel(0.25, -1), 0.25);
    EXPECT_DOUBLE_EQ(nextZoomLevel(1.0, 0), 1.0);
}

TEST(LoadFailure, TheOfflinePageAddressSaysWhyAndWhereToReturn) {
    const std::string page = "kavora://localhost/index.html?reason=";
    // The return address is percent-encoded as a whole. Left bare, its own "&r=" would start a new
    // parameter of the offline page and its "#top" would cut the query short.
    EXPECT_EQ(offlinePageAddress("kavora://localhost", LoadFailure::Refused, "https://a.test/p?q=1&r=a b#top"),
              page + "refused&return=https%3A%2F%2Fa.test%2Fp%3Fq%3D1%26r%3Da%20b%23top");
    // The status is an extra argument and lands between the reason and the return address; the
    // call above passes none, and its address has no status part.
    EXPECT_EQ(offlinePageAddress("kavora://localhost", LoadFailure::ServerError, "http://a.test/", 503),
              page + "server&status=503&return=http%3A%2F%2Fa.test%2F");
    EXPECT_EQ(offlinePageAddress("kavora://localhost", LoadFailure::Insecure, "https://a.test/\u00e9"),
              page + "tls&return=https%3A%2F%2Fa.test%2F%C3%A9");
    // Only a web address is one to return to.
    for (const char* elsewhere : {"javascript:alert(1)", "kavora://localhost/index.html", "file:///etc/passwd", ""})
        EXPECT_EQ(offlinePageAddress("kavora://localhost", LoadFailure::TimedOut, elsewhere), page + "timeout")
            << elsewhere;
    // These are the words that stand as the reason in the addresses above, for example "tls" for
    // Insecure, so changing one changes the address too.
    const std::pair<LoadFailure, const char*> names[] = {
        {LoadFailure::Refused, "refused"},    {LoadFailure::TimedOut, "timeout"},  {LoadFailure::Insecure, "tls"},
        {LoadFailure::ServerError, "server"}, {LoadFailure::NoNetwork, "offline"}, {LoadFailure::Broken, "broken"},
    };
    for (const auto& [failure, name] : names) EXPECT_EQ(loadFailureName(failure), name);
}

// Builds a real application on the fake backend with one window that keeps the host a.test. The
// tests call the handlers stored in the window's spec, as a backend would, and read the effects
// from the fake window.
struct ApplicationPolicies : testing::Test {
    void SetUp() override {
        auto owned = std::make_unique<test::FakeBackend>();
        // Taken before the move, which leaves the owning pointer empty. The fixture's two plain
        // pointers own nothing and are meant for use while the application lives.
        backend = owned.get();
        ApplicationBuilder builder(std::move(owned));
        auto built = builder.build(config::appConfig(), permissions::pagePermissionTable());
        ASSERT_TRUE(built);
        app = std::move(*built);
        auto windowBuilder = app->windowBuilder(config::appConfig().windows[0]);
        ASSERT_TRUE(windowBuilder);
        // This filter also decides which origins have their permission answers remembered, which
        // the session test below relies on.
        windowBuilder->navigationPolicy({[](const url::Url& u) { return u.host() == "a.test"; }, {}, {}});
        ASSERT_TRUE(windowBuilder->build());
        window = backend->created.at(0);
    }
    test::FakeBackend* backend = nullptr;
    std::unique_ptr<Application> app;
    test::FakeWindow* window = nullptr;
};

TEST_F(ApplicationPolicies, APermissionIsAskedOfThePersonInTheWindowAndTheAnswerIsPassedOn) {
    std::vector<bool> answers;
    // The fake window stores the question and its reply function instead of answering, so the test
    // plays the person by calling the stored reply later.
    window->windowSpec.onPermission({PermissionKind::Camera, "https://a.test"},
                                    [&](bool allow) { answers.push_back(allow); });
    ASSERT_EQ(window->questions.size(), 1u);
    EXPECT_EQ(window->questions[0].text, "https://a.test wants to use your camera");
    EXPECT_TRUE(answers.empty()) << "not before the person answers";
    window->answers[0](true);
    // This kind is refused at once, so the callback runs without a question: the answers become
    // true, then false, while the number of questions stays at one.
    window->windowSpec.onPermission({PermissionKind::Other, "https://a.test"},
                                    [&](bool allow) { answers.push_back(allow); });
    EXPECT_EQ(answers, (std::vector<bool>{true, false}));
    EXPECT_EQ(window->questions.size(), 1u) << "nothing is asked for what has no words";
}

TEST_F(ApplicationPolicies, AnAnswerHoldsForTheSessionPerOriginAndKindOnlyWhereTheWindowKeepsTheOrigin) {
    std::vector<bool> answers;
    const auto request = [&](PermissionKind kind, const char* origin) {
        window->windowSpec.onPermission({kind, origin}, [&](bool allow) { answers.push_back(allow); });
    };
    request(PermissionKind::Camera, "https://a.test");
    ASSERT_EQ(window->questions.size(), 1u);
    window->answers[0](true);
    request(PermissionKind::Camera, "https://a.test");
    EXPECT_EQ(window->questions.size(), 1u) << "the same origin and kind again: answered as before";
    request(PermissionKind::Microphone, "https://a.test");
    ASSERT_EQ(window->questions.size(), 2u) << "another kind is asked";
    window->answers[1](false);
    // A refusal is remembered just like a grant: this repeat adds a second false and no question.
    request(PermissionKind::Microphone, "https://a.test");
    request(PermissionKind::Camera, "https://a.test:8443");
    ASSERT_EQ(window->questions.size(), 3u) << "another origin (its port) is asked";
    window->answers[2](true);
    // An origin the window does not keep (a frame's, say) is asked every time, whatever the answer.
    for (const char* origin : {"https://b.test", "https://b.test", "null"}) {
        // If no question were asked here, the last stored reply would be an old one; the count of
        // six after the loop catches that.
        request(PermissionKind::Camera, origin);
        window->answers.back()(true);
    }
    // Three questions before the loop and three inside it make six. Eight requests were made, and
    // the two missing from the count are the repeated camera and microphone requests, answered
    // from memory.
    EXPECT_EQ(window->questions.size(), 6u);
    EXPECT_EQ(answers, (std::vector<bool>{true, true, false, false, true, true, true, true}));
}

TEST_F(ApplicationPolicies, ARendererThatIsGoneIsLoggedAndTheWindowReloads) {
    const std::pair<RendererGone, const char*> cases[] = {
        {RendererGone::Crashed, "[kavora] the page's web process crashed; reloading\n"},
        {RendererGone::OutOfMemory, "[kavora] the page's web process ran out of memory; reloading\n"},
        {RendererGone::Unresponsive, "[kavora] the page's web process stopped responding; reloading\n"},
    };
    int expectedReloads = 0;
    for (const auto& [reason, line] : cases) {
        // Capturing starts right before the handler and ends right after it, so the comparison
        // covers exactly what one call wrote, and a second log line would fail it.
        testing::internal::CaptureStderr();
        window->windowSpec.onRendererGone(reason);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
        // The window's counter runs on through the cases, so it must be 1, 2 and then 3: one
        // reload for each reason.
        EXPECT_EQ(window->reloads, ++expectedReloads);
    }
}

}  // namespace
}  // namespace kavora::shell
