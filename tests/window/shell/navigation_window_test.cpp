// Links, window.open and redirects in a real WebKitGTK window: what stays in the window, what is handed to the
// default handler, and what happens to neither.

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
        // The 8 is the length of the placeholder. "EXTERNAL/x.html" becomes external("") followed
        // by "/x.html", the address the tests expect from external("/x.html"). The search starts
        // over after each replacement, so the inserted text must not contain the placeholder.
        for (std::size_t at; (at = html.find("EXTERNAL")) != std::string::npos;) html.replace(at, 8, external(""));
        // This overwrites the first version of the page, and has to happen before the window opens
        // and loads it.
        page("index.html", html);
        window_ = open(local("/index.html"));
        ASSERT_TRUE(window_ && waitForPage(window_, local("/index.html")));
    }

    // The window stays on index.html for a while and nothing else loads in it.
    void expectStillOnIndex() {
        // Navigation starts asynchronously: checked at once, the address would still be the old
        // one even if a load were on its way. The title is compared as well, since it comes from
        // the document that is really shown.
        spinFor(700ms);
        EXPECT_EQ(window_->currentUrl(), local("/index.html"));
        EXPECT_EQ(eval(window_, "document.title"), "\"A\"");
    }

    Window* window_ = nullptr;
};

TEST_F(NavigationWindowTest, WindowOpenNavigatesTheWindowAndReturnsNull) {
    // The call returns null at once while the load is still to come, so the arrival is awaited
    // separately.
    EXPECT_EQ(eval(window_, "window.open('" + local("/b.html?absolute") + "')"), "null");
    EXPECT_TRUE(waitForPage(window_, local("/b.html?absolute")));
    // The relative address is resolved against /b.html?absolute and gives /index.html, which is
    // why the previous load has to be complete first.
    EXPECT_EQ(eval(window_, "window.open('index.html', 'name', 'width=100')"), "null") << "relative, extra arguments";
    EXPECT_TRUE(waitForPage(window_, local("/index.html")));
    EXPECT_TRUE(opened_.empty());
}

TEST_F(NavigationWindowTest, WindowOpenWithoutAUrlDoesNothing) {
    // A call without arguments, an empty string, undefined and 0 all count as no address. Taken as
    // text, 0 would be a relative address and would leave the page.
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
    // The click's target is the span, and the link is only its ancestor; the navigation must still
    // follow the link's address.
    eval(window_, "document.getElementById('inner').click()");
    EXPECT_TRUE(waitForPage(window_, local("/b.html")));
    EXPECT_TRUE(opened_.empty());
}

TEST_F(NavigationWindowTest, ExternalLinksGoToTheDefaultHandlerWhileTheWindowStays) {
    eval(window_, "document.getElementById('externalPlain').click()");
    // Each click waits for its address to arrive before the next one is made, so the order in
    // opened_ is fixed and the whole list can be compared.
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
    // An anchor without href is no hyperlink, so its target attribute alone must not lead to a
    // load or a new window.
    eval(window_, "document.getElementById('noHref').click()");
    expectStillOnIndex();
    EXPECT_TRUE(opened_.empty());
}

TEST_F(NavigationWindowTest, ServerRedirectToARefusedHostIsRefused) {
    const std::string target = external("/x.html");
    // The address the page asks for is on the local server, and the refused host appears only in
    // the server's answer. The decision therefore has to be made again at the redirect, and the
    // default handler gets the target, not the /redirect address.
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
    // The frame's document belongs to another origin and can't be read from the page, so the
    // server's log is what proves that the frame was requested.
    ASSERT_TRUE(spinUntil([&] {
        // One copy per turn, so that find and end() work on the same list.
        const auto log = serverLog();
        return std::ranges::find(log, "GET /frame.html") != log.end();
    }));
    // Leaves time for a mistaken hand-over to the default handler to show up in opened_.
    spinFor(500ms);
    EXPECT_EQ(window_->currentUrl(), local("/framed.html"));
    EXPECT_TRUE(opened_.empty()) << "a frame's navigation is the page's business";
}

TEST_F(NavigationWindowTest, NewWindowRequestsOpenNothing) {
    page("form.html", "<title>F</title><form id=f target=_blank action='" + external("/x.html") + "'></form>");
    eval(window_, "location.href = '/form.html'");
    ASSERT_TRUE(waitForPage(window_, local("/form.html")));
    // The count is compared with its own earlier value, so the test does not depend on how many
    // windows the harness has open.
    const auto before = app_->windows().size();
    // submit() fires no submit event, so no page script can step in and the new-window request
    // reaches the webview itself. It is neither opened, loaded here nor handed on.
    eval(window_, "document.getElementById('f').submit()");
    spinFor(800ms);
    EXPECT_EQ(app_->windows().size(), before);
    EXPECT_EQ(window_->currentUrl(), local("/form.html"));
    EXPECT_TRUE(opened_.empty());
}

}  // namespace
}  // namespace kavora::shell::test
