// The Windows backend hosting a webview, against the stand-in runtime registered where a runtime is found: the
// environment and controller with the shell's options and settings, the scripts before the first navigation, the
// navigation verdicts, the embedded pages, the bridge, new windows, permission prompts, renderer failures and the
// window's geometry and events, downloads.

#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/known_folders.hpp"
#include "platform/text_windows.hpp"
#include "registered_standin.hpp"
#include "shell/win32/message_loop.hpp"
#include "shell/win32/win32_backend.hpp"
#include "shell/win32/win32_window.hpp"

namespace kavora {
namespace {

using namespace std::chrono_literals;
using shell::PageResponse;
using shell::PermissionKind;
using shell::PermissionRequest;
using shell::RendererGone;
using shell::WindowEvent;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;

constexpr char identifier[] = "test.kavora.host";
const std::string offlinePage = "<html><head><title>Offline &amp; waiting</title></head><body>page</body></html>";

// The stand-in is registered once for the test program, per user, in the program's own Wine prefix.
class StandinRegistration : public testing::Environment {
public:
    void SetUp() override {
        auto installed = standin::RegisteredStandin::install(
            std::filesystem::temp_directory_path() / "kavora-host-runtime", standin::RegistrationScope::user);
        ASSERT_TRUE(installed) << installed.error();
        registration_ = std::make_unique<standin::RegisteredStandin>(std::move(*installed));
    }
    void TearDown() override { registration_.reset(); }

private:
    std::unique_ptr<standin::RegisteredStandin> registration_;
};
const auto* const registration = testing::AddGlobalTestEnvironment(new StandinRegistration);

PageResponse servePage(std::string_view requestUrl, std::string_view origin) {
    PageResponse page;
    page.contentType = requestUrl.ends_with(".css") ? "text/css" : "text/html";
    page.headers = {{"Access-Control-Allow-Origin", std::string(origin)}};
    const std::string body = requestUrl.ends_with(".css") ? "body{}" : offlinePage;
    page.body.assign(body.begin(), body.end());
    return page;
}

class WebviewHost : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(backend_.initialize({identifier, servePage, {}, {}}));
        auto created = backend_.createWindow(windowSpec());
        ASSERT_TRUE(created) << created.error().message;
        window_ = std::move(*created);
        const HMODULE standin = GetModuleHandleW(L"EmbeddedBrowserWebView.dll");
        ASSERT_NE(standin, nullptr) << "the runtime loaded is not the stand-in";
        command_ = reinterpret_cast<Command>(reinterpret_cast<void*>(GetProcAddress(standin, "StandinCommand")));
        ASSERT_NE(command_, nullptr);
        ASSERT_EQ(command("wait-idle"), "idle");
    }

    void TearDown() override {
        if (command_ != nullptr) {
            EXPECT_EQ(command("failures"), "none");
        }
        window_.reset();
    }

    shell::BackendWindowSpec windowSpec() {
        shell::BackendWindowSpec s;
        s.config.label = "main";
        s.config.title = "KAVORA host test";
        s.config.width = 640;
        s.config.height = 480;
        s.config.minWidth = 380;
        s.config.minHeight = 300;
        s.config.center = true;
        s.config.generalAutofillEnabled = false;  // the runtime's default is on: this shows the setting applied
        s.startUrl = "http://kavora.localhost/index.html";
        s.initializationScripts = {"window.first = 1;", "window.second = 2; // to the end of the line"};
        s.navigation.allows = [](const url::Url& target) {
            return target.hostname() == "kavora.localhost" || target.hostname() == "allowed.example";
        };
        s.navigation.onRefused = [this](const url::Url& target) { refused_.push_back(target.href()); };
        s.bridge = [this](std::string_view request, std::string_view pageUrl) -> std::optional<shell::BridgeReply> {
            bridged_.emplace_back(request, pageUrl);
            if (request == "not ours") return std::nullopt;
            return shell::BridgeReply{7, false, "Command x not allowed by ACL"};
        };
        s.onEvent = [this](const WindowEvent& event) { events_.push_back(event); };
        s.onPermission = [this](const PermissionRequest& request, std::function<void(bool)> answer) {
            permissions_.push_back(request);
            answers_.push_back(std::move(answer));
        };
        s.onRendererGone = [this](RendererGone reason) {
            gone_.push_back(reason);
            window_->reload();  // as the shell does
        };
        return s;
    }

    std::string command(const std::string& text) {
        const std::wstring wide = platform::toUtf16(text);
        std::wstring reply(1 << 16, L'\0');
        int length = command_(wide.c_str(), reply.data(), static_cast<int>(reply.size()));
        if (length >= static_cast<int>(reply.size())) {
            reply.resize(static_cast<std::size_t>(length));
            length = command_(wide.c_str(), reply.data(), length);
        }
        reply.resize(static_cast<std::size_t>(length));
        return platform::toUtf8(reply);
    }

    HWND hwnd() const { return FindWindowW(shell::win32::WindowClass::className, L"KAVORA host test"); }

    static void runMessagesFor(std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        shell::win32::runMessagesUntil([&] { return std::chrono::steady_clock::now() >= end; }, time + 1s);
    }

    using Command = int (*)(const wchar_t*, wchar_t*, int);
    shell::win32::Win32Backend backend_;
    std::unique_ptr<shell::Window> window_;
    Command command_ = nullptr;
    std::vector<std::string> refused_;
    std::vector<std::pair<std::string, std::string>> bridged_;
    std::vector<WindowEvent> events_;
    std::vector<PermissionRequest> permissions_;
    std::vector<std::function<void(bool)>> answers_;
    std::vector<RendererGone> gone_;
};

TEST_F(WebviewHost, EnvironmentAndControllerWithTheShellsOptionsAndSettings) {
    const std::string state = command("state");
    EXPECT_THAT(state, HasSubstr("browser-arguments --disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection\n"));
    EXPECT_THAT(state, HasSubstr("target-version 99.0.1150.38\n"));
    EXPECT_THAT(state, HasSubstr("language (null)\n"));
    EXPECT_THAT(state, HasSubstr("allow-single-sign-on 0\n"));
    EXPECT_THAT(state + "\n", HasSubstr("\nruntime-type 0\n"));
    const auto profile = *platform::localDataFolder() / identifier;
    EXPECT_THAT(state, HasSubstr("user-data-folder " + platform::toUtf8(profile.wstring()) + "\n"));
    EXPECT_THAT(state, HasSubstr("parent-title KAVORA host test\n"));
    for (const char* setting :
         {"AreDevToolsEnabled 0", "IsZoomControlEnabled 1", "AreDefaultContextMenusEnabled 1", "IsScriptEnabled 1",
          "IsWebMessageEnabled 1", "AreDefaultScriptDialogsEnabled 1", "IsGeneralAutofillEnabled 0"})
        EXPECT_THAT(state, HasSubstr(std::string("setting ") + setting + "\n"));
    // The webview fills the client area and follows it.
    EXPECT_THAT(state, HasSubstr("visible 1\n"));
    ASSERT_TRUE(window_->setInnerSize({500, 400}));
    EXPECT_THAT(command("state"), HasSubstr("bounds 0 0 500 400\n"));
}

// Set-up makes the window while the probe runs, before its start page is known: the webview (and so the
// environment, on first use) is made at once, and nothing is loaded until the page is given.
TEST_F(WebviewHost, AWindowMadeBeforeItsStartPageHasItsWebviewAndNavigatesOnlyOnceGivenIt) {
    shell::BackendWindowSpec definition = windowSpec();
    definition.config.label = "waiting";
    definition.config.title = "KAVORA waiting";
    definition.startUrl.clear();
    const std::size_t before = command("log").size();
    auto waiting = backend_.createWindow(std::move(definition));
    ASSERT_TRUE(waiting) << waiting.error().message;
    ASSERT_EQ(command("wait-idle"), "idle");
    const std::string made = command("log").substr(before);
    EXPECT_THAT(made, HasSubstr("controller-created")) << made;
    EXPECT_THAT(made, Not(HasSubstr("call Navigate"))) << made;

    (*waiting)->loadStartPage("index.html", "http://kavora.localhost/index.html");
    ASSERT_EQ(command("wait-idle"), "idle");
    const std::string log = command("log").substr(before);
    const std::size_t navigated = log.find("call Navigate http://kavora.localhost/index.html");
    ASSERT_NE(navigated, std::string::npos) << log;
    EXPECT_GE(navigated, made.size()) << log;
    EXPECT_EQ((*waiting)->config().url, "index.html");
    waiting->reset();
}

TEST_F(WebviewHost, ScriptsForTopLevelDocumentsInOrderBeforeTheFirstNavigation) {
    // First the one for every frame (a frame's print() needs its own gesture), then the window's, in order.
    const std::string scripts = command("scripts");
    const std::size_t end = scripts.find('\n');
    ASSERT_NE(end, std::string::npos) << scripts;
    EXPECT_THAT(scripts.substr(0, end), HasSubstr("replace(\"print\""));
    EXPECT_EQ(scripts.substr(end + 1),
              "if (window === window.top) {\\nwindow.first = 1;\\n}\\n\n"
              "if (window === window.top) {\\nwindow.second = 2; // to the end of the line\\n}\\n");
    const std::string log = command("log");
    const auto navigate = log.find("call Navigate");
    ASSERT_NE(navigate, std::string::npos) << log;
    EXPECT_LT(log.rfind("call AddScriptToExecuteOnDocumentCreated", navigate), navigate);
    EXPECT_EQ(log.find("call AddScriptToExecuteOnDocumentCreated", navigate), std::string::npos);
    EXPECT_THAT(log, HasSubstr("scripts-applied id=1 count=3"));
}

TEST_F(WebviewHost, NavigationVerdicts) {
    EXPECT_EQ(command("navigate-starting https://allowed.example/a"), "allowed");
    EXPECT_EQ(command("wait-idle"), "idle");
    EXPECT_EQ(command("navigate-starting https://elsewhere.example/b user"), "cancelled");
    EXPECT_EQ(command("navigate-starting https://elsewhere.example/redirected redirect"), "cancelled");
    // A target the URL parser rejects cannot be checked: dropped, and handed nowhere.
    EXPECT_EQ(command("navigate-starting https://[::1/"), "cancelled");
    EXPECT_THAT(refused_, ElementsAre("https://elsewhere.example/b", "https://elsewhere.example/redirected"));
    // A new window opens nowhere; its target goes where a click would: to the system, or into this window.
    EXPECT_EQ(command("new-window https://elsewhere.example/popup user"), "handled=1 new-window=null");
    EXPECT_EQ(window_->currentUrl(), "https://allowed.example/a");
    EXPECT_EQ(refused_.back(), "https://elsewhere.example/popup");
    EXPECT_EQ(command("new-window https://allowed.example/popup"),
              "handled=1 new-window=null\nnavigate https://allowed.example/popup");
    EXPECT_EQ(command("new-window about:blank user"), "handled=1 new-window=null");
    EXPECT_EQ(command("wait-idle"), "idle");
    EXPECT_EQ(window_->currentUrl(), "https://allowed.example/popup");
    // This policy keeps no about: page, so the empty window is judged refused, as a link to it would be.
    EXPECT_THAT(refused_, ElementsAre("https://elsewhere.example/b", "https://elsewhere.example/redirected",
                                      "https://elsewhere.example/popup", "about:blank"));
}

// The runtime's error page for a load that found no answer makes way for the offline page, which keeps the address;
// a load that ended otherwise (stopped, waiting for credentials) is left as it is, and so is one of the shell's own
// pages, whose offline page could only fail again.
TEST_F(WebviewHost, AFailedLoadInTheSessionMakesWayForTheOfflinePage) {
    const std::string returnTo = "&return=https%3A%2F%2Fallowed.example%2Fgone%3Fdraft%3D7";
    const struct {
        const char* status;
        const char* reason;  // nullptr: the runtime's page stays
    } cases[] = {
        {"cannot_connect", "refused"},
        {"timeout", "timeout"},
        {"certificate_expired", "tls"},
        {"client_certificate_contains_errors", "tls"},
        {"host_name_not_resolved", "offline"},
        {"disconnected", "offline"},
        {"connection_reset", "broken"},
        {"redirect_failed", "broken"},
        {"valid_authentication_credentials_required", nullptr},
        {"unknown", nullptr},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.status);
        ASSERT_EQ(command(std::string("unreachable https://allowed.example/gone* ") + one.status), "ok");
        EXPECT_EQ(command("navigate-starting https://allowed.example/gone?draft=7 user"), "allowed");
        EXPECT_EQ(command("wait-idle"), "idle");
        runMessagesFor(100ms);
        EXPECT_EQ(command("wait-idle"), "idle");
        EXPECT_EQ(window_->currentUrl(),
                  one.reason ? "http://kavora.localhost/index.html?reason=" + std::string(one.reason) + returnTo
                             : "https://allowed.example/gone?draft=7");
    }
    // A web page cannot open the shell's pages: it would choose where the offline page "returns".
    EXPECT_EQ(
        command("navigate-starting http://kavora.localhost/index.html?reason=refused&return=https%3A%2F%2Fx user"),
        "cancelled");
    EXPECT_EQ(command("wait-idle"), "idle");
    EXPECT_EQ(window_->currentUrl(), "https://allowed.example/gone?draft=7");

    // From the offline page, the shell's own page that fails is left as it is.
    ASSERT_EQ(command("unreachable https://allowed.example/gone* cannot_connect"), "ok");
    EXPECT_EQ(command("navigate-starting https://allowed.example/gone?draft=7 user"), "allowed");
    EXPECT_EQ(command("wait-idle"), "idle");
    runMessagesFor(100ms);
    EXPECT_EQ(command("wait-idle"), "idle");
    ASSERT_EQ(window_->currentUrl(), "http://kavora.localhost/index.html?reason=refused" + returnTo);
    ASSERT_EQ(command("unreachable http://kavora.localhost/* cannot_connect"), "ok");
    EXPECT_EQ(command("navigate-starting http://kavora.localhost/index.html"), "allowed");
    EXPECT_EQ(command("wait-idle"), "idle");
    runMessagesFor(100ms);
    EXPECT_EQ(window_->currentUrl(), "http://kavora.localhost/index.html");
    EXPECT_TRUE(refused_.empty());
}

// Before the page paints, the window and the webview show the paper of the shell's pages in the system's tone, and
// follow a change of the light or dark setting; a definition's own theme holds whatever the system says.
TEST_F(WebviewHost, TheFirstColoursFollowTheSystemsLightOrDarkSetting) {
    const auto setAppsLight = [](DWORD light) {
        ASSERT_EQ(
            RegSetKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                            L"AppsUseLightTheme", REG_DWORD, &light, sizeof light),
            ERROR_SUCCESS);
    };
    const auto changed = [this] {
        SendMessageW(hwnd(), WM_SETTINGCHANGE, 0, reinterpret_cast<LPARAM>(L"ImmersiveColorSet"));
    };
    EXPECT_THAT(command("state"), HasSubstr("default-background fffaf9f7"));
    setAppsLight(0);
    changed();
    EXPECT_THAT(command("state"), HasSubstr("default-background ff141815"));
    EXPECT_TRUE(shell::win32::systemAppsUseDarkTheme());
    setAppsLight(1);
    changed();
    EXPECT_THAT(command("state"), HasSubstr("default-background fffaf9f7"));
    RegDeleteKeyValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                       L"AppsUseLightTheme");

    config::WindowConfig definition;
    EXPECT_TRUE(shell::win32::windowThemeFor(definition, true).dark);
    definition.theme = config::Theme::Light;
    EXPECT_FALSE(shell::win32::windowThemeFor(definition, true).dark);
    definition.backgroundColor = config::Rgba{1, 2, 3, 255};
    EXPECT_EQ(shell::win32::windowThemeFor(definition, true).background.blue, 3);
}

TEST_F(WebviewHost, EmbeddedPagesAnsweredByThePageServer) {
    EXPECT_THAT(command("state"), HasSubstr("filter http://kavora.localhost/* ALL\n"));
    EXPECT_EQ(command("document"), offlinePage);
    EXPECT_THAT(command("state"), HasSubstr("document-status 200 OK\n"));
    EXPECT_EQ(window_->documentTitle(), "Offline & waiting");
    EXPECT_EQ(window_->currentUrl(), "http://kavora.localhost/index.html");
    EXPECT_EQ(command("resource http://kavora.localhost/style.css stylesheet"),
              "status 200 OK\nContent-Type: text/css\nAccess-Control-Allow-Origin: http://kavora.localhost\n\nbody{}");
}

TEST_F(WebviewHost, BridgeRepliesCarryTheRequestsId) {
    EXPECT_EQ(command("web-message http://kavora.localhost/index.html {\"id\":7}"),
              "posted-string {\"id\":7,\"ok\":false,\"error\":\"Command x not allowed by ACL\"}");
    EXPECT_EQ(command("web-message http://kavora.localhost/index.html not ours"), "none");
    EXPECT_EQ(command("web-message-json http://kavora.localhost/index.html {\"id\":8}"), "none");  // not a string
    EXPECT_THAT(bridged_,
                ElementsAre(std::pair<std::string, std::string>("{\"id\":7}", "http://kavora.localhost/index.html"),
                            std::pair<std::string, std::string>("not ours", "http://kavora.localhost/index.html")));
}

TEST_F(WebviewHost, PermissionAnswersCompleteTheirDeferral) {
    EXPECT_EQ(command("permission https://app.example/call camera user"), "deferred");
    ASSERT_EQ(permissions_.size(), 1u);
    EXPECT_EQ(permissions_[0].kind, PermissionKind::Camera);
    EXPECT_EQ(permissions_[0].origin, "https://app.example");
    EXPECT_EQ(command("permission-state"), "pending");
    answers_[0](true);
    answers_[0](false);  // a second answer changes nothing
    EXPECT_EQ(command("permission-state"), "state allow");

    EXPECT_EQ(command("permission https://app.example/ clipboard_read"), "deferred");
    EXPECT_EQ(permissions_.at(1).kind, PermissionKind::ClipboardRead);
    answers_[1](false);
    EXPECT_EQ(command("permission-state"), "state deny");

    EXPECT_EQ(command("permission https://app.example/ geolocation"), "deferred");
    EXPECT_EQ(permissions_.at(2).kind, PermissionKind::Location);
    window_.reset();  // an answer after the window has gone is safe
    answers_[2](true);
}

TEST_F(WebviewHost, RendererFailuresReachTheShellAndTheBrowserStartsAgain) {
    EXPECT_EQ(command("crash render_process_exited"), "reload");
    EXPECT_EQ(command("crash render_process_unresponsive"), "reload");
    EXPECT_EQ(command("crash gpu_process_exited"), "none");
    EXPECT_THAT(gone_, ElementsAre(RendererGone::Crashed, RendererGone::Unresponsive));

    EXPECT_EQ(command("navigate-starting https://allowed.example/shown"), "allowed");
    EXPECT_EQ(command("wait-idle"), "idle");
    EXPECT_EQ(command("crash browser_process_exited"), "none");
    runMessagesFor(1s);
    EXPECT_EQ(command("wait-idle"), "idle");
    const std::string log = command("log");
    // A second environment and controller, on the page that was shown.
    EXPECT_NE(log.find("environment-created"), log.rfind("environment-created")) << log;
    EXPECT_NE(log.find("controller-created"), log.rfind("controller-created")) << log;
    EXPECT_EQ(window_->currentUrl(), "https://allowed.example/shown");
}

TEST_F(WebviewHost, ScriptResultsAsJsonText) {
    ASSERT_EQ(command("script-result {\"answer\":42}"), "ok");
    std::optional<std::expected<std::string, std::string>> result;
    window_->evaluateScript("({answer: 42})",
                            [&](std::expected<std::string, std::string> r) { result = std::move(r); });
    shell::win32::runMessagesUntil([&] { return result.has_value(); }, 10s);
    ASSERT_TRUE(result && *result);
    EXPECT_EQ(**result, "{\"answer\":42}");
}

TEST_F(WebviewHost, HiddenUntilShownThenGeometryAndEvents) {
    const HWND window = hwnd();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(*window_->isVisible(), false);
    // The inner size is the definition's, in physical pixels at the window's scale.
    const double scale = *window_->scaleFactor();
    EXPECT_EQ(*window_->innerSize(),
              (shell::PhysicalSize{static_cast<std::uint32_t>(640 * scale), static_cast<std::uint32_t>(480 * scale)}));
    events_.clear();
    ASSERT_TRUE(window_->setOuterPosition({40, 30}));
    ASSERT_TRUE(window_->setInnerSize({700, 500}));
    EXPECT_EQ(*window_->outerPosition(), (shell::PhysicalPosition{40, 30}));
    EXPECT_EQ(*window_->innerSize(), (shell::PhysicalSize{700, 500}));
    ASSERT_GE(events_.size(), 2u);
    EXPECT_EQ(events_[0].kind, WindowEvent::Kind::Moved);
    EXPECT_EQ(events_[0].position, (shell::PhysicalPosition{40, 30}));
    EXPECT_EQ(events_.back().kind, WindowEvent::Kind::Resized);
    EXPECT_EQ(events_.back().size, (shell::PhysicalSize{700, 500}));
    // The minimum inner size holds.
    ASSERT_TRUE(window_->setInnerSize({100, 100}));
    EXPECT_EQ(*window_->innerSize(),
              (shell::PhysicalSize{static_cast<std::uint32_t>(380 * scale), static_cast<std::uint32_t>(300 * scale)}));

    // Maximized while hidden: it shows maximized.
    ASSERT_TRUE(window_->maximize());
    EXPECT_EQ(*window_->isVisible(), false);
    EXPECT_EQ(*window_->isMaximized(), true);
    ASSERT_TRUE(window_->show());
    EXPECT_EQ(*window_->isVisible(), true);
    EXPECT_TRUE(IsZoomed(window));

    events_.clear();
    window_->close();
    runMessagesFor(500ms);
    ASSERT_EQ(events_.size(), 2u);
    EXPECT_EQ(events_[0].kind, WindowEvent::Kind::CloseRequested);
    EXPECT_EQ(events_[1].kind, WindowEvent::Kind::Destroyed);
    EXPECT_FALSE(window_->innerSize());
    EXPECT_THAT(command("log"), HasSubstr("call Close"));
}

// A load that takes more than a moment shows a slim strip along the top of the window, above the webview, until it
// ends; a quick one shows nothing.
TEST_F(WebviewHost, ASlowLoadShowsASlimStripUntilItEnds) {
    ASSERT_TRUE(window_->show());
    const HWND strip = FindWindowExW(hwnd(), nullptr, shell::win32::LoadProgress::className, nullptr);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(command("navigate-starting https://allowed.example/quick"), "allowed");
    EXPECT_EQ(command("wait-idle"), "idle");
    runMessagesFor(800ms);
    EXPECT_FALSE(IsWindowVisible(strip)) << "a quick load";

    EXPECT_EQ(command("hold https://allowed.example/slow*"), "ok");
    EXPECT_EQ(command("navigate-starting https://allowed.example/slow"), "allowed");
    runMessagesFor(200ms);
    EXPECT_FALSE(IsWindowVisible(strip)) << "shown at once";
    runMessagesFor(600ms);
    EXPECT_TRUE(IsWindowVisible(strip));
    RECT client{}, bounds{};
    GetClientRect(hwnd(), &client);
    GetClientRect(strip, &bounds);
    EXPECT_EQ(bounds.right, client.right);
    EXPECT_EQ(bounds.bottom, 3);
    EXPECT_EQ(GetWindow(strip, GW_HWNDPREV), nullptr) << "not above the webview";

    EXPECT_EQ(command("hold none"), "ok");
    EXPECT_EQ(command("wait-idle"), "idle");
    EXPECT_FALSE(IsWindowVisible(strip));
}

TEST_F(WebviewHost, FullscreenCoversTheMonitorAndComesBack) {
    ASSERT_TRUE(window_->show());
    const auto before = *window_->outerPosition();
    const auto size = *window_->innerSize();
    ASSERT_TRUE(window_->setFullscreen(true));
    EXPECT_EQ(*window_->isFullscreen(), true);
    const auto monitors = *window_->monitors();
    ASSERT_FALSE(monitors.empty());
    RECT frame{};
    GetWindowRect(hwnd(), &frame);
    EXPECT_EQ(frame.right - frame.left, static_cast<LONG>(monitors[0].size.width));
    EXPECT_EQ(frame.bottom - frame.top, static_cast<LONG>(monitors[0].size.height));
    ASSERT_TRUE(window_->setFullscreen(false));
    EXPECT_EQ(*window_->isFullscreen(), false);
    EXPECT_EQ(*window_->outerPosition(), before);
    EXPECT_EQ(*window_->innerSize(), size);
    EXPECT_EQ(*window_->isDecorated(), true);
}

// The runtime does not say which frame started a download: the host matches its address to the latest navigation
// that went there. The top-level document's downloads go on; a frame of another site needs the person's gesture.
TEST_F(WebviewHost, AFramesDownloadOfAnotherSiteNeedsTheGestureOfItsNavigation) {
    const std::string refusal =
        "[kavora] a download from a frame of https://frame.example was refused: a frame of "
        "another site may download only after a click in it\n";
    struct Case {
        const char* what;
        std::vector<std::string> before;  // commands that lead to the download
        std::string address;
        bool started;
        std::string log;  // what the host writes to standard error
    };
    const std::vector<Case> cases = {
        {"a frame of another site, no click",
         {"frame-navigate-starting https://frame.example/a.zip"},
         "https://frame.example/a.zip",
         false,
         refusal},
        {"a frame of another site, clicked",
         {"frame-navigate-starting https://frame.example/b.zip user"},
         "https://frame.example/b.zip",
         true,
         ""},
        {"the frame's latest navigation there counts",
         {"frame-navigate-starting https://frame.example/c.zip user",
          "frame-navigate-starting https://frame.example/c.zip"},
         "https://frame.example/c.zip",
         false,
         refusal},
        {"a frame of the window's own site, no click",
         {"frame-navigate-starting http://kavora.localhost/d.csv"},
         "http://kavora.localhost/d.csv",
         true,
         ""},
        // A top-level navigation the policy allowed, to another site than the page shown: the window's own.
        {"the top level, no click",
         {"hold https://allowed.example/*", "navigate-starting https://allowed.example/e.csv"},
         "https://allowed.example/e.csv",
         true,
         ""},
        // No navigation went there (a link with the download attribute, a blob): judged as a frame at its address.
        {"no navigation, another site", {}, "https://frame.example/f.zip", false, refusal},
        {"no navigation, the window's own site", {}, "http://kavora.localhost/g.csv", true, ""},
        {"no navigation, no site",
         {},
         "data:text/plain,h",
         false,
         "[kavora] a download from a frame of null was refused: a frame of another site may download only after a "
         "click in it\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const std::string& step : c.before) ASSERT_THAT(command(step), testing::AnyOf("allowed", "ok")) << step;
        testing::internal::CaptureStderr();
        const std::string reply = command("download " + c.address);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.log);
        if (c.started)
            EXPECT_THAT(reply, testing::StartsWith("started handled=0 path=C:\\Downloads\\")) << reply;
        else
            EXPECT_EQ(reply, "cancelled");
        EXPECT_EQ(command("hold none"), "ok");
        EXPECT_EQ(command("wait-idle"), "idle");
    }
    // The page shown stayed the start page: the top-level download's navigation never committed.
    EXPECT_EQ(window_->currentUrl(), "http://kavora.localhost/index.html");
}

// A download that fills the disk is stopped, which has the runtime remove what arrived, and the person is told
// what happened and what to do. Other interruptions are left to the runtime's own download dialog (Resume).
TEST_F(WebviewHost, ADownloadThatFillsTheDiskStopsAndSaysSo) {
    ASSERT_TRUE(window_->show());
    const HWND owner = hwnd();
    ASSERT_EQ(command("download http://kavora.localhost/net.bin"), "started handled=0 path=C:\\Downloads\\net.bin");
    EXPECT_EQ(command("download-interrupt NETWORK_FAILED"), "none");
    EXPECT_EQ(command("download-state"), "state 1 reason 12 can-resume 1 cancelled 0");

    ASSERT_EQ(command("download http://kavora.localhost/big.iso"), "started handled=0 path=C:\\Downloads\\big.iso");
    std::atomic<bool> told{false};
    HWND dialogOwner = nullptr;
    std::thread person([&] {
        for (const auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
            const HWND dialog = FindWindowW(L"#32770", L"KAVORA host test");
            if (dialog != nullptr && IsWindowVisible(dialog)) {
                dialogOwner = GetWindow(dialog, GW_OWNER);
                told = true;
                SendMessageW(dialog, TDM_CLICK_BUTTON, IDOK, 0);
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
    });
    testing::internal::CaptureStderr();
    EXPECT_EQ(command("download-interrupt FILE_NO_SPACE"), "cancel-download http://kavora.localhost/big.iso");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[kavora] Couldn\u2019t save big.iso: the disk of C:\\Downloads is full. Free some space, then download "
              "it again.\n");
    shell::win32::runMessagesUntil([&] { return told.load(); }, 30s);
    person.join();
    EXPECT_TRUE(told) << "no message box";
    EXPECT_EQ(dialogOwner, owner);
    EXPECT_EQ(command("wait-idle"), "idle");
    EXPECT_EQ(command("download-state"), "state 1 reason 26 can-resume 0 cancelled 1");
}

// The question is a task dialog owned by the window, with the question's buttons and their mnemonics.
TEST_F(WebviewHost, QuestionsAskedInATaskDialogOwnedByTheWindow) {
    ASSERT_TRUE(window_->show());
    const HWND owner = hwnd();
    std::atomic<bool> found{false};
    std::string buttons;
    HWND dialogOwner = nullptr;
    std::thread person([&] {
        for (const auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
            // The dialog's window exists before its buttons: wait until it shows.
            const HWND dialog = FindWindowW(nullptr, L"Camera access");
            if (dialog != nullptr && IsWindowVisible(dialog)) {
                dialogOwner = GetWindow(dialog, GW_OWNER);
                EnumChildWindows(
                    dialog,
                    [](HWND child, LPARAM data) -> BOOL {
                        wchar_t text[64];
                        GetWindowTextW(child, text, 64);
                        if (text[0] == L'&') *reinterpret_cast<std::string*>(data) += platform::toUtf8(text) + "\n";
                        return TRUE;
                    },
                    reinterpret_cast<LPARAM>(&buttons));
                found = true;
                SendMessageW(dialog, TDM_CLICK_BUTTON, 101, 0);  // the accepting button
                return;
            }
            std::this_thread::sleep_for(50ms);
        }
    });
    std::optional<bool> answer;
    window_->ask({"Camera access", "app.example wants to use your camera.", "_Block", "_Allow"},
                 [&](bool allowed) { answer = allowed; });
    EXPECT_FALSE(answer) << "ask returns at once";
    shell::win32::runMessagesUntil([&] { return answer.has_value(); }, 30s);
    person.join();
    ASSERT_TRUE(found);
    EXPECT_EQ(dialogOwner, owner);
    EXPECT_THAT(buttons, HasSubstr("&Block\n"));
    EXPECT_THAT(buttons, HasSubstr("&Allow\n"));
    EXPECT_EQ(answer, true);
}

// The program's close (the session ends) while a question is up closes the window: the question goes with it,
// answered as a refusal.
TEST_F(WebviewHost, TheProgramsCloseEndsAnOpenQuestion) {
    ASSERT_TRUE(window_->show());
    // The question's own loop runs until it is answered: the close comes from inside that loop, once it shows.
    static shell::Window* closing = nullptr;
    closing = window_.get();
    const UINT_PTR timer = SetTimer(nullptr, 0, 100, [](HWND, UINT, UINT_PTR, DWORD) {
        const HWND dialog = FindWindowW(nullptr, L"Camera access");
        if (closing != nullptr && dialog != nullptr && IsWindowVisible(dialog)) {
            closing->close();
            closing = nullptr;
        }
    });
    std::optional<bool> answer;
    window_->ask({"Camera access", "app.example wants to use your camera.", "_Block", "_Allow"},
                 [&](bool allowed) { answer = allowed; });
    events_.clear();
    shell::win32::runMessagesUntil([&] { return answer.has_value() && hwnd() == nullptr; }, 30s);
    KillTimer(nullptr, timer);
    EXPECT_EQ(closing, nullptr) << "the question never showed";
    EXPECT_EQ(hwnd(), nullptr) << "the window stayed";
    EXPECT_EQ(answer, false);
    EXPECT_EQ(FindWindowW(nullptr, L"Camera access"), nullptr);
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back().kind, WindowEvent::Kind::Destroyed);
}
}  // namespace
}  // namespace kavora
