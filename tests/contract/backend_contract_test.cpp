// What every backend of the window shell does the same way, whatever its webview: navigation refused or let
// through by the policy, initialization scripts in order, the embedded pages served, the bridge's requests and
// replies, new-window requests, permission requests through the portable prompt, and the window's geometry events.
// Written once against shell::Backend; each system supplies a driver that plays the page.

#include <gtest/gtest.h>

#include <algorithm>

#include "config/app_config.hpp"
#include "contract_driver.hpp"
#include "shell/load_failure.hpp"

namespace kavora::shell::test {
namespace {

using namespace std::chrono_literals;

constexpr auto limit = 15s;

class BackendContract : public testing::Test {
protected:
    void SetUp() override {
        driver_ = makeContractDriver();
        backend_ = driver_->makeBackend();
        BackendSettings settings;
        settings.identifier = "rirero.vadidiviv.izaroro.contract";
        settings.pageServer = [this](std::string_view request, std::string_view origin) {
            served_.emplace_back(std::string(request) + " " + std::string(origin));
            PageResponse page{200, "text/html; charset=utf-8", {{"X-Served-By", "contract"}}, {}};
            const std::string body = "<!doctype html><title>Served page</title><p>from the page store</p>";
            page.body.assign(body.begin(), body.end());
            return page;
        };
        auto ready = backend_->initialize(settings);
        ASSERT_TRUE(ready) << ready.error().message();
    }

    // Windows go first, while the backend, the driver and the recording vectors still exist. Left
    // to the destructor, the vectors would go before windows_, as members are destroyed in reverse
    // order, and a late event would write into a dead one. The wait then lets work left over from
    // the closing run.
    void TearDown() override {
        windows_.clear();
        if (driver_) driver_->spinUntil([] { return false; }, 100ms);
    }

    // A window on `url` with the tests' policy: every host but the driver's refused one.
    Window* open(const std::string& url, std::vector<std::string> scripts = {}) {
        BackendWindowSpec windowSpec;
        windowSpec.config = config::appConfig().windows.at(0);
        windowSpec.config.url = url;
        windowSpec.startUrl = url;
        for (std::string& script : driver_->driverScripts(*backend_)) scripts.push_back(std::move(script));
        windowSpec.initializationScripts = std::move(scripts);
        windowSpec.bridgeSenderScript = driver_->senderScript(*backend_);
        const std::string refusedHost(url::parse(driver_->refusedUrl("/"))->host());
        // Every host but one: no allow-list, so a backend judges each navigation where it is asked for.
        windowSpec.navigation = {[refusedHost](const url::Url& target) { return target.host() != refusedHost; },
                                 [this](const url::Url& target) { refused_.push_back(target.href()); }, std::nullopt};
        windowSpec.bridge = [this](std::string_view request, std::string_view pageUrl) -> std::optional<BridgeReply> {
            requests_.emplace_back(std::string(request) + " from " + std::string(pageUrl));
            if (request == "drop") return std::nullopt;
            return BridgeReply{5, true, "\"pong\""};
        };
        windowSpec.onEvent = [this](const WindowEvent& event) { events_.push_back(event); };
        windowSpec.onPermission = [this](const PermissionRequest& request, std::function<void(bool)> answer) {
            permissions_.push_back(request);
            answer(true);
        };
        auto window = backend_->createWindow(std::move(windowSpec));
        EXPECT_TRUE(window) << (window ? "" : window.error().message());
        if (!window) return nullptr;
        Window* created = window->get();
        windows_.push_back(std::move(*window));
        EXPECT_TRUE(created->show());
        EXPECT_TRUE(driver_->waitForPage(*created, url)) << "the start page did not load: " << url;
        return created;
    }

    // Searches all events since the fixture started, not just the latest. An empty `match` accepts
    // any event of that kind.
    bool sawEvent(WindowEvent::Kind kind, const std::function<bool(const WindowEvent&)>& match = {}) const {
        return std::ranges::any_of(events_,
                                   [&](const WindowEvent& e) { return e.kind == kind && (!match || match(e)); });
    }

    // Declared in order of dependence: destruction runs backwards, so the backend outlives the
    // windows and the driver outlives both.
    std::unique_ptr<ContractDriver> driver_;
    std::unique_ptr<Backend> backend_;
    std::vector<std::unique_ptr<Window>> windows_;
    std::vector<std::string> served_;
    std::vector<std::string> refused_;
    std::vector<std::string> requests_;
    std::vector<WindowEvent> events_;
    std::vector<PermissionRequest> permissions_;
};

TEST_F(BackendContract, RefusedTopLevelNavigationIsCancelledAndHandedToThePolicy) {
    Window* window = open(driver_->allowedUrl("/start.html"));
    ASSERT_NE(window, nullptr);
    const std::string target = driver_->refusedUrl("/elsewhere.html");
    driver_->navigateFromPage(*window, target);
    ASSERT_TRUE(driver_->spinUntil([&] { return !refused_.empty(); }, limit));
    // A second refused navigation is handed on once what the first one brings is over: then the first is judged.
    const std::string next = driver_->refusedUrl("/further.html");
    driver_->navigateFromPage(*window, next);
    ASSERT_TRUE(driver_->spinUntil([&] { return std::ranges::find(refused_, next) != refused_.end(); }, limit));
    EXPECT_EQ(refused_, (std::vector<std::string>{target, next})) << "handed on once";
    EXPECT_EQ(window->currentUrl(), driver_->allowedUrl("/start.html")) << "the window stays where it was";
}

TEST_F(BackendContract, AllowedNavigationLoadsInTheWindow) {
    Window* window = open(driver_->allowedUrl("/start.html"));
    ASSERT_NE(window, nullptr);
    const std::string target = driver_->allowedUrl("/next.html");
    driver_->navigateFromPage(*window, target);
    EXPECT_TRUE(driver_->waitForPage(*window, target));
    EXPECT_TRUE(refused_.empty());
}

TEST_F(BackendContract, InitializationScriptsRunInOrderInEveryTopLevelDocument) {
    Window* window =
        open(driver_->allowedUrl("/start.html"), {"window.__markers = (window.__markers || []).concat(['first']);",
                                                  "window.__markers = (window.__markers || []).concat(['second']);"});
    ASSERT_NE(window, nullptr);
    // A new document has a new `window`, so the list starts empty each time. Scripts injected
    // twice would give first, second, first, second; scripts not run again after the navigation
    // would give an empty list.
    EXPECT_EQ(driver_->appliedMarkers(*window), (std::vector<std::string>{"first", "second"}));
    driver_->navigateFromPage(*window, driver_->allowedUrl("/next.html"));
    ASSERT_TRUE(driver_->waitForPage(*window, driver_->allowedUrl("/next.html")));
    EXPECT_EQ(driver_->appliedMarkers(*window), (std::vector<std::string>{"first", "second"})) << "again, once each";
}

TEST_F(BackendContract, EmbeddedPagesAreServedOnTheLocalOrigin) {
    const std::string page = backend_->localOrigin() + "/index.html";
    Window* window = open(page);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(driver_->spinUntil([&] { return window->documentTitle() == "Served page"; }, limit))
        << "title: " << window->documentTitle();
    ASSERT_FALSE(served_.empty());
    EXPECT_EQ(served_.front(), page + " " + backend_->localOrigin());
    EXPECT_TRUE(refused_.empty());
}

TEST_F(BackendContract, BridgeRequestsReachTheHostWithThePagesAddressAndRepliesReachThePage) {
    const std::string start = driver_->allowedUrl("/start.html");
    Window* window = open(start);
    ASSERT_NE(window, nullptr);
    const auto replies = driver_->postFromPage(*window, "ping", 1);
    EXPECT_EQ(requests_, std::vector<std::string>{"ping from " + start});
    // Built with the same toJson as a real reply, so the page must receive exactly this text,
    // once.
    const std::string pong = BridgeReply{5, true, "\"pong\""}.toJson();
    EXPECT_EQ(replies, std::vector<std::string>{pong});
}

TEST_F(BackendContract, DroppedBridgeRequestsGetNoReply) {
    Window* window = open(driver_->allowedUrl("/start.html"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(driver_->postFromPage(*window, "drop", 0).empty());
    // The channel keeps its order: once the next request's reply is there, one to the dropped request would be too.
    const auto replies = driver_->postFromPage(*window, "ping", 1);
    const std::string pong = BridgeReply{5, true, "\"pong\""}.toJson();
    EXPECT_EQ(replies, std::vector<std::string>{pong}) << "no reply to the dropped one";
    EXPECT_EQ(requests_.size(), 2u);
}

// A load that finds the service gone, in the middle of a session: the offline page, on the shell's origin, says
// why and keeps where the person was going, and the window goes there once the service answers (the offline page's
// own script does that; here the driver plays it).
TEST_F(BackendContract, AFailedLoadInTheSessionShowsTheOfflinePageThatKeepsTheAddress) {
    const std::string start = driver_->allowedUrl("/start.html");
    Window* window = open(start);
    ASSERT_NE(window, nullptr);
    // Must come after open(), which expects the start page to load.
    driver_->serviceDown();
    const std::string work = driver_->allowedUrl("/work.html?draft=7");
    driver_->navigateFromPage(*window, work);
    // The address carries both the reason and the destination, so a wrong reason or a lost
    // "?draft=7" makes the wait fail.
    const std::string offline = offlinePageAddress(backend_->localOrigin(), LoadFailure::Refused, work);
    EXPECT_TRUE(driver_->waitForPage(*window, offline)) << window->currentUrl();

    driver_->serviceUp();
    driver_->navigateFromPage(*window, work);
    EXPECT_TRUE(driver_->waitForPage(*window, work)) << window->currentUrl();
    EXPECT_TRUE(refused_.empty());
}

// No window opens for a page's request; its target goes where a click on a link to it would: to the system when
// the window does not keep it, into the window when it does.
TEST_F(BackendContract, NewWindowRequestsOpenNoWindowAndGoWhereAClickWould) {
    const std::string start = driver_->allowedUrl("/start.html");
    Window* window = open(start);
    ASSERT_NE(window, nullptr);
    const int before = driver_->webviewWindowCount();
    const std::string elsewhere = driver_->refusedUrl("/elsewhere.html");
    driver_->openWindowFromPage(*window, elsewhere);
    // Each request was put to the backend as one for a new window, and its answer is done; then nothing more
    // comes of it.
    EXPECT_TRUE(driver_->spinUntil([&] { return driver_->newWindowRequests() == 1 && !refused_.empty(); }, limit))
        << driver_->newWindowRequests() << " new-window requests";
    EXPECT_EQ(refused_, std::vector<std::string>{elsewhere});
    EXPECT_EQ(window->currentUrl(), start);

    const std::string popup = driver_->allowedUrl("/popup.html");
    driver_->openWindowFromPage(*window, popup);
    EXPECT_TRUE(driver_->spinUntil([&] { return driver_->newWindowRequests() == 2; }, limit))
        << driver_->newWindowRequests() << " new-window requests";
    EXPECT_TRUE(driver_->waitForPage(*window, popup)) << window->currentUrl();
    EXPECT_EQ(driver_->webviewWindowCount(), before);
    EXPECT_EQ(refused_, std::vector<std::string>{elsewhere});
}

TEST_F(BackendContract, PermissionRequestsGoThroughThePortablePolicyAndItsAnswerHolds) {
    Window* window = open(driver_->allowedUrl("/start.html"));
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(driver_->requestNotifications(*window), "granted");
    // Fatal, because the next lines index the first element. It also shows that the page's single
    // request asked once.
    ASSERT_EQ(permissions_.size(), 1u);
    EXPECT_EQ(permissions_[0].kind, PermissionKind::Notifications);
    EXPECT_EQ(permissions_[0].origin, url::parse(driver_->allowedUrl("/"))->origin());
}

TEST_F(BackendContract, GeometryChangesAndClosingAreReportedInPhysicalPixels) {
    Window* window = open(driver_->allowedUrl("/start.html"));
    ASSERT_NE(window, nullptr);
    const double scale = window->scaleFactor().value_or(1.0);
    const PhysicalSize size{static_cast<std::uint32_t>(820 * scale), static_cast<std::uint32_t>(640 * scale)};
    ASSERT_TRUE(window->setInnerSize(size));
    EXPECT_TRUE(driver_->spinUntil(
        [&] { return sawEvent(WindowEvent::Kind::Resized, [&](const WindowEvent& e) { return e.size == size; }); },
        limit));
    EXPECT_EQ(window->innerSize().value_or(PhysicalSize{}), size);

    const PhysicalPosition before = window->outerPosition().value_or(PhysicalPosition{});
    const PhysicalPosition target{before.x + 40, before.y + 30};
    ASSERT_TRUE(window->setOuterPosition(target));
    EXPECT_TRUE(driver_->spinUntil(
        [&] { return sawEvent(WindowEvent::Kind::Moved, [&](const WindowEvent& e) { return e.position == target; }); },
        limit));
    EXPECT_EQ(window->outerPosition().value_or(PhysicalPosition{}), target);

    window->close();
    ASSERT_TRUE(driver_->spinUntil([&] { return sawEvent(WindowEvent::Kind::Destroyed); }, limit));
    const auto closeRequested =
        std::ranges::find_if(events_, [](const WindowEvent& e) { return e.kind == WindowEvent::Kind::CloseRequested; });
    const auto destroyed =
        std::ranges::find_if(events_, [](const WindowEvent& e) { return e.kind == WindowEvent::Kind::Destroyed; });
    EXPECT_LT(closeRequested, destroyed) << "the close request comes first";
    EXPECT_EQ(
        std::ranges::count_if(events_, [](const WindowEvent& e) { return e.kind == WindowEvent::Kind::Destroyed; }), 1);
    EXPECT_FALSE(window->innerSize()) << "a destroyed window says so";
}

}  // namespace
}  // namespace kavora::shell::test
