// The page controller's decisions, against a webview in memory: what a failed load or a server's answer shows
// and where it returns, which keys are which commands, where a new-window request goes, and when a renderer
// that stopped answering is ended.

#include <gtest/gtest.h>

#include <map>

#include "shell/page_controller.hpp"

namespace kavora::shell {
namespace {

using namespace std::chrono_literals;

// A webview that records the commands it is given, and whose timers run when the test says time has passed.
class RecordingWebview final : public NativeWebview, public BrowserCommands, public RendererControl {
public:
    void load(const std::string& url) override { commands.push_back("load " + url); }
    void reload(bool bypassCache) override { commands.push_back(bypassCache ? "reload fresh" : "reload"); }
    void goInHistory(int direction) override { commands.push_back(direction < 0 ? "back" : "forward"); }
    double zoomLevel() const override { return zoom; }
    void setZoomLevel(double level) override {
        zoom = level;
        commands.push_back("zoom " + std::to_string(level).substr(0, 4));
    }
    void openFind() override {
        findIsOpen = true;
        commands.push_back("find");
    }
    void findStep(int direction) override { commands.push_back(direction < 0 ? "find previous" : "find next"); }
    bool findOpen() const override { return findIsOpen; }
    void closeFind() override {
        findIsOpen = false;
        commands.push_back("close find");
    }
    void print() override { commands.push_back("print"); }
    bool rendererResponsive() const override { return responsive; }
    void terminateRenderer() override { commands.push_back("terminate"); }
    std::uint64_t startTimer(std::chrono::milliseconds delay, std::function<void()> work) override {
        timers[++lastTimer] = {now + delay, std::move(work)};
        return lastTimer;
    }
    void cancelTimer(std::uint64_t id) override { timers.erase(id); }

    // Lets `span` pass, running the timers that come due.
    void pass(std::chrono::milliseconds span) {
        now += span;
        for (auto it = timers.begin(); it != timers.end();) {
            if (it->second.first > now) {
                ++it;
                continue;
            }
            auto work = std::move(it->second.second);
            it = timers.erase(it);
            work();
        }
    }

    std::vector<std::string> commands;
    double zoom = 1.0;
    bool findIsOpen = false;
    bool responsive = true;
    std::chrono::milliseconds now{0};
    std::uint64_t lastTimer = 0;
    std::map<std::uint64_t, std::pair<std::chrono::milliseconds, std::function<void()>>> timers;
};

class PageControllerTest : public testing::Test {
protected:
    PageController& controller(EngineCapabilities capabilities = {}, bool zoomKeys = true) {
        NavigationPolicy policy{[](const url::Url& target) { return target.host() != "elsewhere.example"; },
                                [this](const url::Url& target) { refused.push_back(target.href()); }, std::nullopt};
        made = std::make_unique<PageController>(
            WebviewAdapters{webview, &webview, &webview}, capabilities,
            PageControllerSettings{.localOrigin = "kavora://localhost", .zoomHotkeysEnabled = zoomKeys},
            std::move(policy), [this](RendererGone reason) { gone.push_back(reason); });
        return *made;
    }

    RecordingWebview webview;
    std::unique_ptr<PageController> made;
    std::vector<std::string> refused;
    std::vector<RendererGone> gone;
};

TEST_F(PageControllerTest, AFailedLoadShowsTheOfflinePageThatReturnsThere) {
    const struct {
        LoadFailure failure;
        const char* address;
        const char* shown;  // nullptr: nothing replaces the failed load
    } cases[] = {
        {LoadFailure::Refused, "https://app.example/work?draft=7",
         "kavora://localhost/index.html?reason=refused&return=https%3A%2F%2Fapp.example%2Fwork%3Fdraft%3D7"},
        {LoadFailure::TimedOut, "https://app.example/",
         "kavora://localhost/index.html?reason=timeout&return=https%3A%2F%2Fapp.example%2F"},
        {LoadFailure::Insecure, "https://app.example/",
         "kavora://localhost/index.html?reason=tls&return=https%3A%2F%2Fapp.example%2F"},
        {LoadFailure::NoNetwork, "http://app.example/",
         "kavora://localhost/index.html?reason=offline&return=http%3A%2F%2Fapp.example%2F"},
        // Nothing to return to but the start page: not a web address, or one the window does not keep.
        {LoadFailure::Broken, "ftp://app.example/file", "kavora://localhost/index.html?reason=broken"},
        {LoadFailure::Refused, "https://elsewhere.example/steal", "kavora://localhost/index.html?reason=refused"},
        {LoadFailure::Refused, "https://[::1/", "kavora://localhost/index.html?reason=refused"},
        // The shell's own pages fail only where the offline page would fail too.
        {LoadFailure::Broken, "kavora://localhost/index.html?reason=refused", nullptr},
        {LoadFailure::Broken, "kavora://localhost", nullptr},
    };
    PageController& c = controller();
    for (const auto& one : cases) {
        SCOPED_TRACE(one.address);
        webview.commands.clear();
        EXPECT_EQ(c.loadFailed(one.failure, one.address), one.shown != nullptr);
        EXPECT_EQ(webview.commands,
                  one.shown ? std::vector<std::string>{std::string("load ") + one.shown} : std::vector<std::string>{});
    }
}

// The shell's own pages open only from the shell or from themselves: a web page that opened the offline page would
// choose where it "returns".
TEST_F(PageControllerTest, OnlyTheShellAndItsPagesOpenTheShellsPages) {
    const struct {
        const char* current;
        const char* target;
        bool byShell;
        bool admitted;
    } cases[] = {
        {"https://app.example/a", "kavora://localhost/index.html?return=https%3A%2F%2Fevil.example", false, false},
        {"https://app.example/a", "kavora://localhost", false, false},
        {"https://app.example/a", "kavora://localhost/index.html?reason=refused", true, true},
        {"kavora://localhost/index.html?reason=refused", "kavora://localhost/index.html", false, true},
        {"", "kavora://localhost/index.html", false, true},  // the first page of the window
        {"about:blank", "kavora://localhost/index.html", false, true},
        {"https://app.example/a", "https://app.example/b", false, true},
        {"https://app.example/a", "kavora://localhostile.example/", false, true},  // not the shell's origin
        {"kavora://localhost/index.html", "https://app.example/a", false, true},
    };
    PageController& c = controller();
    for (const auto& one : cases) {
        SCOPED_TRACE(std::string(one.current) + " -> " + one.target);
        EXPECT_EQ(c.admitsNavigation(one.current, one.target, one.byShell), one.admitted);
    }
}

TEST_F(PageControllerTest, AServerErrorWithoutAPageOfItsOwnTakesTheOfflinePageAndItsRetryAfter) {
    const struct {
        ResponseStarted response;
        ResponseVerdict verdict;
        const char* shown;
    } cases[] = {
        {{.address = "https://app.example/a", .status = 503, .carriesPage = false},
         ResponseVerdict::Replaced,
         "kavora://localhost/index.html?reason=server&status=503&return=https%3A%2F%2Fapp.example%2Fa"},
        {{.address = "https://app.example/a", .status = 502, .carriesPage = false, .retryAfterSeconds = 120},
         ResponseVerdict::Replaced,
         "kavora://localhost/index.html?reason=server&status=502&retry=120&return=https%3A%2F%2Fapp.example%2Fa"},
        // The service's maintenance page is its word to the person.
        {{.address = "https://app.example/a", .status = 503, .carriesPage = true}, ResponseVerdict::Show, nullptr},
        {{.address = "https://app.example/a", .status = 499}, ResponseVerdict::Show, nullptr},
        {{.address = "https://app.example/a", .status = 600}, ResponseVerdict::Show, nullptr},
        // Only web documents: the shell's own pages answer as they answer.
        {{.address = "kavora://localhost/x", .status = 500}, ResponseVerdict::Show, nullptr},
        {{.address = "https://app.example/report.pdf", .engineCanShow = false}, ResponseVerdict::Download, nullptr},
        {{.address = "https://app.example/a", .status = 200, .carriesPage = true}, ResponseVerdict::Show, nullptr},
    };
    PageController& c = controller();
    for (const auto& one : cases) {
        SCOPED_TRACE(one.response.address + " " + std::to_string(one.response.status));
        webview.commands.clear();
        EXPECT_EQ(c.responseStarted(one.response), one.verdict);
        EXPECT_EQ(webview.commands,
                  one.shown ? std::vector<std::string>{std::string("load ") + one.shown} : std::vector<std::string>{});
    }
}

TEST_F(PageControllerTest, KeysAreCommandsUnlessTheEngineAnswersThemItself) {
    const struct {
        KeyChord chord;
        const char* command;  // nullptr: left to the page
    } cases[] = {
        {{.key = Key::F5}, "reload"},
        {{.key = Key::F5, .shift = true}, "reload fresh"},
        {{.key = Key::F5, .ctrl = true}, "reload fresh"},
        {{.key = Key::F5, .alt = true}, nullptr},
        {{.key = Key::R, .ctrl = true}, "reload"},
        {{.key = Key::R, .ctrl = true, .shift = true}, "reload fresh"},
        {{.key = Key::R}, nullptr},
        {{.key = Key::Left, .alt = true}, "back"},
        {{.key = Key::Right, .alt = true}, "forward"},
        {{.key = Key::Left}, nullptr},
        {{.key = Key::Left, .ctrl = true, .alt = true}, nullptr},
        {{.key = Key::BrowserBack}, "back"},
        {{.key = Key::BrowserForward, .shift = true}, "forward"},
        {{.key = Key::F, .ctrl = true}, "find"},
        {{.key = Key::F, .ctrl = true, .shift = true}, nullptr},
        {{.key = Key::G, .ctrl = true}, "find next"},
        {{.key = Key::G, .ctrl = true, .shift = true}, "find previous"},
        {{.key = Key::F3}, "find next"},
        {{.key = Key::F3, .shift = true}, "find previous"},
        {{.key = Key::P, .ctrl = true}, "print"},
        {{.key = Key::P, .ctrl = true, .super = true}, nullptr},
        {{.key = Key::Plus, .ctrl = true}, "zoom 1.10"},
        {{.key = Key::Plus, .ctrl = true, .shift = true}, "zoom 1.10"},
        {{.key = Key::Minus, .ctrl = true}, "zoom 0.90"},
        {{.key = Key::Zero, .ctrl = true}, "zoom 1.00"},
        {{.key = Key::Plus}, nullptr},
        {{.key = Key::Escape}, nullptr},  // no find bar open: the page's
        {{.key = Key::Other, .ctrl = true}, nullptr},
    };
    PageController& c = controller();
    for (const auto& one : cases) {
        SCOPED_TRACE(testing::Message() << static_cast<int>(one.chord.key) << " ctrl " << one.chord.ctrl << " shift "
                                        << one.chord.shift << " alt " << one.chord.alt);
        webview.commands.clear();
        webview.zoom = 1.0;
        webview.findIsOpen = false;
        EXPECT_EQ(c.keyPressed(one.chord), one.command != nullptr);
        EXPECT_EQ(webview.commands, one.command ? std::vector<std::string>{one.command} : std::vector<std::string>{});
    }
    // Escape closes an open find bar.
    webview.commands.clear();
    EXPECT_TRUE(c.keyPressed({.key = Key::F, .ctrl = true}));
    EXPECT_TRUE(c.keyPressed({.key = Key::Escape}));
    EXPECT_EQ(webview.commands, (std::vector<std::string>{"find", "close find"}));

    // Zoom keys and the wheel only where the window allows zooming; nothing where the engine has its own keys.
    PageController& noZoom = controller({}, false);
    webview.commands.clear();
    EXPECT_FALSE(noZoom.keyPressed({.key = Key::Plus, .ctrl = true}));
    EXPECT_FALSE(noZoom.zoomWheel(-1));
    EXPECT_TRUE(noZoom.keyPressed({.key = Key::F5}));
    PageController& own = controller({.browserKeys = true});
    EXPECT_FALSE(own.keyPressed({.key = Key::F5}));
    EXPECT_FALSE(own.zoomWheel(-1));
    EXPECT_EQ(webview.commands, std::vector<std::string>{"reload"});
}

TEST_F(PageControllerTest, TheWheelWithCtrlZoomsInStepsAndStopsAtTheEnds) {
    PageController& c = controller();
    EXPECT_TRUE(c.zoomWheel(-1));
    EXPECT_TRUE(c.zoomWheel(0.3));
    EXPECT_TRUE(c.zoomWheel(0));
    EXPECT_EQ(webview.commands, (std::vector<std::string>{"zoom 1.10", "zoom 1.00"}));
    for (int i = 0; i < 40; ++i) c.zoomWheel(-1);
    const double largest = webview.zoom;
    c.zoomWheel(-1);
    EXPECT_EQ(webview.zoom, largest);
}

TEST_F(PageControllerTest, ANewWindowRequestGoesWhereAClickWould) {
    const struct {
        const char* target;
        const char* loaded;   // into the window
        const char* refused;  // handed to the system
    } cases[] = {
        {"https://app.example/b", "https://app.example/b", nullptr},
        {"https://elsewhere.example/x", nullptr, "https://elsewhere.example/x"},
        {"mailto:team@elsewhere.example", nullptr, nullptr},  // not judged refused by this policy: kept, not a page
        {"about:blank", nullptr, nullptr},                    // an empty window to write into: nothing to show
        {"data:text/html,<p>x", nullptr, nullptr},
        {"", nullptr, nullptr},  // no address at all
        {"not a url", nullptr, nullptr},
    };
    PageController& c = controller();
    for (const auto& one : cases) {
        SCOPED_TRACE(one.target);
        webview.commands.clear();
        refused.clear();
        c.newWindowRequested(one.target);
        EXPECT_EQ(webview.commands, one.loaded ? std::vector<std::string>{std::string("load ") + one.loaded}
                                               : std::vector<std::string>{});
        EXPECT_EQ(refused, one.refused ? std::vector<std::string>{one.refused} : std::vector<std::string>{});
    }
}

TEST_F(PageControllerTest, AnUnresponsiveRendererIsEndedAfterTheGraceTimeUnlessItAnswersAgain) {
    PageController& c = controller({.responsivenessEvents = true});
    // It answers again in time: left alone.
    webview.responsive = false;
    c.responsivenessChanged(false);
    webview.pass(4s);
    webview.responsive = true;
    c.responsivenessChanged(true);
    webview.pass(10s);
    EXPECT_TRUE(webview.commands.empty());
    EXPECT_TRUE(gone.empty());

    // It stays unresponsive: ended once the grace time is up, and reported, once however often it is said.
    webview.responsive = false;
    c.responsivenessChanged(false);
    webview.pass(3s);
    c.responsivenessChanged(false);
    webview.pass(1999ms);
    EXPECT_TRUE(webview.commands.empty());
    webview.pass(1ms);
    EXPECT_EQ(webview.commands, std::vector<std::string>{"terminate"});
    EXPECT_EQ(gone, std::vector<RendererGone>{RendererGone::Unresponsive});

    // A crash while the grace time runs is reported as such, and the renderer is not ended afterwards.
    webview.commands.clear();
    gone.clear();
    c.responsivenessChanged(false);
    c.rendererGone(RendererGone::Crashed);
    webview.pass(10s);
    EXPECT_TRUE(webview.commands.empty());
    EXPECT_EQ(gone, std::vector<RendererGone>{RendererGone::Crashed});
}

}  // namespace
}  // namespace kavora::shell
