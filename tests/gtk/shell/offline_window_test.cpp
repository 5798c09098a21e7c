// The service going away during a session: the offline page in place of the failed document says why in plain
// words, a Retry that fails is seen, and the window returns to the same address once the service answers.

#include "shell_harness.hpp"

namespace kavora::shell::test {
namespace {

class OfflineWindowTest : public ShellHarness {
protected:
    void SetUp() override {
        ShellHarness::SetUp();
        page("index.html", "<title>A</title><p>page</p>");
        page("work.html", "<title>W</title><p>where the person was</p>");
        window_ = open(local("/index.html"));
        ASSERT_TRUE(window_ && waitForPage(window_, local("/index.html")));
    }

    std::string offlinePage(const std::string& query) const { return "kavora://localhost/index.html?" + query; }
    std::string encoded(const std::string& path) const { return "http%3A%2F%2Flocalhost%3A" + port_ + "%2F" + path; }

    // The offline page's explanation, once it is shown at `address`.
    std::string explanation(const std::string& address) {
        if (!waitForPage(window_, address)) return "not shown: " + window_->currentUrl();
        return eval(window_, "document.getElementById('why').textContent");
    }

    void stopService() { server_.reset(); }
    void startService() {
        server_ = std::make_unique<kavora::test::BackgroundProcess>(
            std::vector<std::string>{"python3", std::string(KAVORA_SOURCE_DIR) + "/tests/support/page_server.py",
                                     pages_.path().string(), port_});
        ASSERT_EQ(server_->readLine(), "PORT " + port_);
    }

    Window* window_ = nullptr;
};

TEST_F(OfflineWindowTest, AServiceThatStopsShowsTheOfflinePageWhichReturnsToTheSameAddress) {
    stopService();
    eval(window_, "location.href = '/work.html?draft=7'");
    EXPECT_EQ(explanation(offlinePage("reason=refused&return=" + encoded("work.html%3Fdraft%3D7"))),
              "\"The service isn\u2019t accepting connections right now; it may be restarting. KAVORA will take you "
              "back to where you were as soon as it answers.\"");

    // A Retry that fails at once: the status line says so in the error tone, and shows it again each time.
    for (int click = 0; click < 2; ++click) {
        eval(window_, "document.getElementById('status').className = ''; document.getElementById('retry').click()");
        EXPECT_TRUE(spinUntil([&] {
            return eval(window_,
                        "(({ textContent, dataset, className }) => [textContent, dataset.tone, className].join('|'))"
                        "(document.getElementById('status'))") ==
                   "\"Still no answer. Trying again automatically.|error|again\"";
        })) << eval(window_, "document.getElementById('status').outerHTML");
    }

    startService();
    eval(window_, "document.getElementById('retry').click()");
    EXPECT_TRUE(waitForPage(window_, local("/work.html?draft=7")));
    EXPECT_EQ(eval(window_, "document.title"), "\"W\"");
}

TEST_F(OfflineWindowTest, AServerErrorForTheDocumentShowsTheOfflinePageWithItsStatus) {
    eval(window_, "location.href = '/status/503?empty'");
    EXPECT_EQ(explanation(offlinePage("reason=server&status=503&return=" + encoded("status%2F503%3Fempty"))),
              "\"The service ran into a problem on its side (503). KAVORA will take you back to where you were as "
              "soon as it answers.\"");
    // The server's Retry-After goes to the page, which tries again then.
    eval(window_, "location.href = '" + local("/status/502?empty&retry=120") + "'");
    EXPECT_TRUE(waitForPage(window_, offlinePage("reason=server&status=502&retry=120&return=" +
                                                 encoded("status%2F502%3Fempty%26retry%3D120"))))
        << window_->currentUrl();
    // A page the service sends with its error (a maintenance page) is its own word to the person: shown as sent.
    eval(window_, "location.href = '" + local("/status/503") + "'");
    EXPECT_TRUE(waitForPage(window_, local("/status/503")));
    EXPECT_EQ(eval(window_, "document.title"), "\"status\"");
    // An error status of a part of the page is the page's business.
    eval(window_, "location.href = '" + local("/index.html") + "'");
    ASSERT_TRUE(waitForPage(window_, local("/index.html")));
    eval(window_, "fetch('/status/500').then((r) => window.__status = r.status)");
    EXPECT_TRUE(spinUntil([&] { return eval(window_, "window.__status ?? null") == "500"; }));
    EXPECT_EQ(window_->currentUrl(), local("/index.html"));
}

// A web page cannot open the shell's own pages, in the window or in a frame: the offline page it would choose
// would "return" to the page's address and hand it to the system again and again.
TEST_F(OfflineWindowTest, AWebPageCannotOpenTheShellsOwnPages) {
    const std::string forged = offlinePage("reason=refused&return=https%3A%2F%2Fattacker.example%2F");
    eval(window_, "document.body.insertAdjacentHTML('beforeend', '<iframe src=\"" + forged + "\"></iframe>')");
    eval(window_, "location.href = '" + forged + "'");
    spinFor(1500ms);
    EXPECT_EQ(window_->currentUrl(), local("/index.html"));
    EXPECT_EQ(shellPagesServed_, std::vector<std::string>{});
    EXPECT_TRUE(opened_.empty());
}

}  // namespace
}  // namespace kavora::shell::test
