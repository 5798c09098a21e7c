// Links, window.open and redirects in a real WebKitGTK window: what stays in the window, what is handed to the
// default handler, and what happens to neither.

#include <sys/stat.h>

#include <filesystem>

#include "shell_harness.hpp"

namespace kavora::shell::test {
namespace {

class NavigationWindowTest : public ShellHarness {
protected:
    void SetUp() override {
        ShellHarness::SetUp();
        page("b.html", "<title>B</title><p>second page</p>");
        page("index.html", R"(<title>A</title>
            <a id="blank" target="_blank" href="/b.html"><span id="inner">child of a new-window link</span></a>
            <a id="plain" href="/b.html">plain</a>
            <a id="externalPlain" href="EXTERNAL/x.html">external</a>
            <a id="externalBlank" target="_blank" href="EXTERNAL/y.html">external in a new window</a>
            <a id="mail" href="mailto:someone@example.org?subject=hi">mail</a>
            <a id="noHref" target="_blank">no address</a>)");
        // The page names the refused host through a placeholder, as it depends on the server's port.
        std::string html = kavora::test::readFile(pages_ / "index.html");
        for (std::size_t at; (at = html.find("EXTERNAL")) != std::string::npos;) html.replace(at, 8, external(""));
        page("index.html", html);
        window_ = open(local("/index.html"));
        ASSERT_TRUE(window_ && waitForPage(window_, local("/index.html")));
    }

    // The window stays on index.html for a while and nothing else loads in it.
    void expectStillOnIndex() {
        spinFor(700ms);
        EXPECT_EQ(window_->currentUrl(), local("/index.html"));
        EXPECT_EQ(eval(window_, "document.title"), "\"A\"");
    }

    Window* window_ = nullptr;
};

TEST_F(NavigationWindowTest, WindowOpenNavigatesTheWindowAndReturnsNull) {
    EXPECT_EQ(eval(window_, "window.open('" + local("/b.html?absolute") + "')"), "null");
    EXPECT_TRUE(waitForPage(window_, local("/b.html?absolute")));
    EXPECT_EQ(eval(window_, "window.open('index.html', 'name', 'width=100')"), "null") << "relative, extra arguments";
    EXPECT_TRUE(waitForPage(window_, local("/index.html")));
    EXPECT_TRUE(opened_.empty());
}

TEST_F(NavigationWindowTest, WindowOpenWithoutAUrlDoesNothing) {
    EXPECT_EQ(eval(window_, "[window.open(), window.open(''), window.open(undefined), window.open(0)]"),
              "[null,null,null,null]");
    expectStillOnIndex();
    EXPECT_TRUE(opened_.empty());
}

TEST_F(NavigationWindowTest, WindowOpenOfAnExternalUrlGoesToTheDefaultHandler) {
    EXPECT_EQ(eval(window_, "window.open('" + external("/x.html") + "')"), "null");
    ASSERT_TRUE(spinUntil([&] { return !opened_.empty(); }));
    EXPECT_EQ(opened_, std::vector<std::string>{external("/x.html")});
    expectStillOnIndex();
}

TEST_F(NavigationWindowTest, ClickOnAChildOfANewWindowLinkNavigatesTheWindow) {
    eval(window_, "document.getElementById('inner').click()");
    EXPECT_TRUE(waitForPage(window_, local("/b.html")));
    EXPECT_TRUE(opened_.empty());
}

TEST_F(NavigationWindowTest, ExternalLinksGoToTheDefaultHandlerWhileTheWindowStays) {
    eval(window_, "document.getElementById('externalPlain').click()");
    ASSERT_TRUE(spinUntil([&] { return opened_.size() == 1; }));
    eval(window_, "document.getElementById('externalBlank').click()");
    ASSERT_TRUE(spinUntil([&] { return opened_.size() == 2; }));
    eval(window_, "document.getElementById('mail').click()");
    ASSERT_TRUE(spinUntil([&] { return opened_.size() == 3; }));
    EXPECT_EQ(opened_, (std::vector<std::string>{external("/x.html"), external("/y.html"),
                                                 "mailto:someone@example.org?subject=hi"}));
    expectStillOnIndex();
}

TEST_F(NavigationWindowTest, CtrlClickOnAnOrdinaryLinkIsTakenOverAndRefused) {
    // The external-opening facility's script prevents the default and asks the host, which refuses.
    eval(window_, R"(
        window.__prevented = null;
        document.getElementById('plain').addEventListener('click', (e) => setTimeout(() => window.__prevented = e.defaultPrevented));
        document.getElementById('plain').dispatchEvent(new MouseEvent('click', {bubbles: true, cancelable: true, ctrlKey: true, button: 0}));
    )");
    ASSERT_TRUE(spinUntil([&] { return eval(window_, "window.__prevented") == "true"; }));
    expectStillOnIndex();
    EXPECT_TRUE(opened_.empty());
}

TEST_F(NavigationWindowTest, NewWindowLinkWithoutAnAddressDoesNothing) {
    eval(window_, "document.getElementById('noHref').click()");
    expectStillOnIndex();
    EXPECT_TRUE(opened_.empty());
}

TEST_F(NavigationWindowTest, ServerRedirectToARefusedHostIsRefused) {
    const std::string target = external("/x.html");
    eval(window_, "location.href = '/redirect?to=" + target + "'");
    ASSERT_TRUE(spinUntil([&] { return !opened_.empty(); }));
    EXPECT_EQ(opened_, std::vector<std::string>{target});
    expectStillOnIndex();
}

TEST_F(NavigationWindowTest, ServerRedirectWithinAllowedHostsLoads) {
    eval(window_, "location.href = '/redirect?to=/b.html'");
    EXPECT_TRUE(waitForPage(window_, local("/b.html")));
    EXPECT_TRUE(opened_.empty());
}

TEST_F(NavigationWindowTest, FramesLoadWhateverTheirHost) {
    page("frame.html", "<title>frame</title>framed");
    page("framed.html", "<title>C</title><iframe src='" + external("/frame.html") + "'></iframe>");
    eval(window_, "location.href = '/framed.html'");
    ASSERT_TRUE(waitForPage(window_, local("/framed.html")));
    ASSERT_TRUE(spinUntil([&] {
        const auto log = serverLog();
        return std::ranges::find(log, "GET /frame.html") != log.end();
    }));
    spinFor(500ms);
    EXPECT_EQ(window_->currentUrl(), local("/framed.html"));
    EXPECT_TRUE(opened_.empty()) << "a frame's navigation is the page's business";
}

// The page names hosts through placeholders, as they depend on the servers' ports.
std::string withHosts(std::string html, const std::string& outside, const std::string& external) {
    for (const auto& [placeholder, value] :
         {std::pair{std::string("OUTSIDE"), outside}, std::pair{std::string("EXTERNAL"), external}})
        for (std::size_t at; (at = html.find(placeholder)) != std::string::npos;)
            html.replace(at, placeholder.size(), value);
    return html;
}

// However the top-level document is sent to a refused host, the request never reaches it: the window stays, the
// address goes to the default handler, and the host's log stays empty.
TEST_F(NavigationWindowTest, RefusedTopLevelTargetsNeverReachTheirHost) {
    page("attacks.html", withHosts(R"(<title>attacks</title>
        <a id="plain" href="OUTSIDE/plain">plain</a>
        <a id="blank" target="_blank" href="OUTSIDE/blank">new window</a>
        <form id="form" method="post" action="OUTSIDE/post"><input name="x" value="1"></form>
        <iframe id="frame" src="about:blank"></iframe>)",
                                   outside(""), external("")));
    const struct {
        const char* what;
        std::string script;
        std::string target;
    } cases[] = {
        {"a plain link", "document.getElementById('plain').click()", outside("/plain")},
        {"target _blank", "document.getElementById('blank').click()", outside("/blank")},
        {"a location assignment", "location.href = '" + outside("/location") + "'", outside("/location")},
        {"a form POST", "document.getElementById('form').submit()", outside("/post")},
        {"a server redirect", "location.href = '/redirect?to=" + outside("/redirected") + "'", outside("/redirected")},
        {"two navigations in one task",
         "document.getElementById('frame').src = '" + outside("/frame") + "'; location.href = '" + outside("/race") +
             "'",
         outside("/race")},
    };
    for (const auto& c : cases) {
        opened_.clear();
        eval(window_, "location.href = '/attacks.html'");
        ASSERT_TRUE(waitForPage(window_, local("/attacks.html"))) << c.what;
        eval(window_, c.script);
        ASSERT_TRUE(spinUntil([&] { return !opened_.empty(); })) << c.what << ": nothing was handed on";
        spinFor(500ms);
        EXPECT_EQ(opened_, std::vector<std::string>{c.target}) << c.what;
        EXPECT_EQ(window_->currentUrl(), local("/attacks.html")) << c.what;
    }
    // A frame may load from the outside host; the top-level document never did.
    for (const std::string& request : outsideLog()) EXPECT_EQ(request, "GET /frame") << "reached the outside host";
}

// The compiled rules are kept: a window with the same rules loads them as they are, and changed rules are
// compiled anew and replace the old ones.
TEST_F(NavigationWindowTest, CompiledRulesAreKeptUntilTheRulesChange) {
    const std::filesystem::path store =
        std::filesystem::path(g_get_user_cache_dir()) / config::appConfig().identifier / "navigation-rules";
    const auto compiled = [&store] {
        std::vector<std::filesystem::path> found;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(store, error))
            if (entry.path().filename().string().starts_with("ContentRuleList-navigation-rules-"))
                found.push_back(entry.path());
        return found;
    };
    const auto identity = [](const std::filesystem::path& file) {
        struct stat status{};
        EXPECT_EQ(::stat(file.c_str(), &status), 0) << file;
        return std::pair(status.st_ino, status.st_mtim.tv_nsec + status.st_mtim.tv_sec * 1'000'000'000LL);
    };
    // Opens a window labelled "rules" with `allowList`, waits for its page and its one compiled rule file.
    const auto openRules = [&](const navigation::AllowList& allowList) {
        Window* window = open(local("/b.html"), "rules", allowList);
        EXPECT_TRUE(window && waitForPage(window, local("/b.html")));
        EXPECT_TRUE(spinUntil([&] { return compiled().size() == 1; })) << "compiled rule files: " << compiled().size();
        return window;
    };

    Window* first = openRules(navigation::windowAllowList());
    ASSERT_EQ(compiled().size(), 1u);
    const std::filesystem::path kept = compiled().front();
    const auto keptIdentity = identity(kept);
    first->close();
    ASSERT_TRUE(spinUntil([&] { return app_->windows().size() == 1; }));

    Window* second = openRules(navigation::windowAllowList());
    ASSERT_EQ(compiled(), std::vector{kept});
    EXPECT_EQ(identity(kept), keptIdentity) << "the same rules were compiled again";
    second->close();
    ASSERT_TRUE(spinUntil([&] { return app_->windows().size() == 1; }));

    navigation::AllowList changed = navigation::windowAllowList();
    changed.hosts.push_back("changed.example");
    openRules(changed);
    ASSERT_EQ(compiled().size(), 1u);
    EXPECT_NE(compiled().front(), kept) << "changed rules kept the old compiled ones";
}

// A page of a refused host cannot become the top-level document by an object or data URL, even from a frame after
// a click; the window's own object URLs still load.
TEST_F(NavigationWindowTest, AFrameCannotReplaceTheWindowWithItsOwnContent) {
    page("takeover.html", R"(<style>body { margin: 0; height: 200px }</style><p>frame</p><script>
        let clicks = 0;
        document.addEventListener('click', () => {
          top.location = ++clicks === 1
              ? URL.createObjectURL(new Blob(['<title>fake app</title>looks like the app'], { type: 'text/html' }))
              : 'data:text/html,<title>fake app</title>looks like the app';
        });
        </script>)");
    page("framed.html", withHosts(R"(<title>framed</title><style>body { margin: 0 }</style>
        <iframe style="border: 0; width: 300px; height: 200px" src="EXTERNAL/takeover.html"></iframe>)",
                                  "", external("")));
    eval(window_, "location.href = '/framed.html'");
    ASSERT_TRUE(waitForPage(window_, local("/framed.html")));
    ASSERT_TRUE(spinUntil([&] {
        const auto log = serverLog();
        return std::ranges::find(log, "GET /takeover.html") != log.end();
    }));
    spinFor(500ms);  // the frame's script runs
    WebKitWebView* view = webViewOf("KAVORA");
    ASSERT_NE(view, nullptr);
    for (int click = 0; click < 2; ++click) {
        clickAt(view, 40, 40);
        spinFor(1000ms);
        EXPECT_EQ(window_->currentUrl(), local("/framed.html")) << "click " << click;
        EXPECT_EQ(eval(window_, "document.title"), "\"framed\"") << "click " << click;
    }
    EXPECT_TRUE(opened_.empty()) << "neither is handed to the system";

    eval(window_,
         "location.href = URL.createObjectURL(new Blob(['<title>own</title>the app\\'s own'], "
         "{ type: 'text/html' }))");
    EXPECT_TRUE(spinUntil([&] { return window_->currentUrl().starts_with("blob:" + local("/")); }))
        << window_->currentUrl();
    EXPECT_TRUE(spinUntil([&] { return eval(window_, "document.title") == "\"own\""; }));
}

// Mail and telephone links are handed on only from the top-level document, and never with an attachment: a
// frame's own navigations to them go nowhere, however often.
TEST_F(NavigationWindowTest, OnlyTheTopLevelDocumentHandsOnMailAndTelephoneLinks) {
    page("mailer.html", R"(<p>frame</p><script>
        for (let i = 1; i <= 3; ++i)
          setTimeout(() => { location.href = 'mailto:a@example.org?attach=/etc/passwd'; }, 100 * i);
        setTimeout(() => { location.href = 'tel:+1-555-0100'; }, 400);
        setTimeout(() => parent.postMessage('ran', '*'), 500);
        </script>)");
    page("framed.html", withHosts(R"(<title>framed</title>
        <script>addEventListener('message', (e) => { window.__frame = e.data; })</script>
        <iframe src="EXTERNAL/mailer.html"></iframe>)",
                                  "", external("")));
    eval(window_, "location.href = '/framed.html'");
    ASSERT_TRUE(waitForPage(window_, local("/framed.html")));
    // The frame says when it has made every attempt; then the window has had their navigations to decide.
    ASSERT_TRUE(spinUntil([&] { return eval(window_, "window.__frame ?? null") == "\"ran\""; }));
    spinFor(300ms);
    EXPECT_TRUE(opened_.empty()) << opened_.front();
    EXPECT_EQ(window_->currentUrl(), local("/framed.html"));

    eval(window_, "location.href = 'mailto:a@example.org?subject=hi&attach=/etc/passwd&Attachment=~/.ssh/id_rsa'");
    ASSERT_TRUE(spinUntil([&] { return !opened_.empty(); }));
    spinFor(300ms);
    EXPECT_EQ(opened_, std::vector<std::string>{"mailto:a@example.org?subject=hi"});
    EXPECT_EQ(window_->currentUrl(), local("/framed.html"));
}

// A form aimed at a new window opens none: its target goes where a click on it would, here to the browser.
TEST_F(NavigationWindowTest, NewWindowRequestsOpenNoWindowAndAreHandedOnWhereRefused) {
    page("form.html", "<title>F</title><form id=f target=_blank action='" + external("/x.html") + "'></form>");
    eval(window_, "location.href = '/form.html'");
    ASSERT_TRUE(waitForPage(window_, local("/form.html")));
    const auto before = app_->windows().size();
    eval(window_, "document.getElementById('f').submit()");
    EXPECT_TRUE(spinUntil([&] { return !opened_.empty(); }));
    EXPECT_EQ(app_->windows().size(), before);
    EXPECT_EQ(window_->currentUrl(), local("/form.html"));
    // Sent as a GET, the form's address has an empty query.
    EXPECT_EQ(opened_, std::vector<std::string>{external("/x.html?")});
}

}  // namespace
}  // namespace kavora::shell::test
