// The real, unmodified program against a local TLS service on 127.0.0.1:443 that the service host names inside
// a private network namespace (private-network), on a display of its own. Each case looks at what a user
// would see: the screen, the links that reach the default handler, what the service receives, standard error,
// the exit status and the files left behind.

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string_view>
#include <thread>

#include "config/app_config.hpp"
#include "local_server.hpp"
#include "log/log.hpp"
#include "process.hpp"
#include "shell_program.hpp"
#include "temp_dir.hpp"
#include "unmet_need.hpp"

namespace kavora {
namespace {

using namespace std::chrono_literals;
using test::Colour;
using test::eventually;
using test::Geometry;
using test::LocalServer;
using test::Screenshot;
using test::ShellProgram;

// The offline page.
const Colour paper = Colour::hex(0xfaf9f7);
const Colour darkPaper = Colour::hex(0x141815);
const Colour accent = Colour::hex(0x0d9488);
const Colour darkErrorTone = Colour::hex(0xe5766c);  // light enough on the dark paper (WCAG AA)
const Colour dimmedAccent = Colour::hex(0x6cbcb4);   // the disabled button: the accent at 60 % over the paper
// The test service's page, by address (service/index.html).
const Colour startPage = Colour::hex(0x3a0ca3);
const Colour insidePage = Colour::hex(0xe85d04);
const Colour wwwPage = Colour::hex(0x2b9348);

const std::string updatePath = "/api/desktop/latest";

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

std::string readIfThere(const std::filesystem::path& file) {
    return std::filesystem::exists(file) ? test::readFile(file) : std::string();
}

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        if (const std::string reason = test::privateNetworkMissing(); !reason.empty())
            KAVORA_UNMET_NEED(reason, test::asRoot);
        ASSERT_EQ(environment("KAVORA_E2E_HOST"), host) << "run through tests/e2e/private-network --host " << host;
        const auto installed =
            test::runProcess({std::string(KAVORA_SOURCE_DIR) + "/tests/e2e/install-url-recorder",
                              (home / "config").string(), (home / "data").string(), (home / "opened.txt").string()});
        ASSERT_EQ(installed.exitStatus, 0) << installed.err;
    }

    void TearDown() override {
        if (HasFailure()) std::cerr << "standard error of the program:\n" << readIfThere(home / "stderr.txt");
    }

    // The service comes up on 127.0.0.1:`port` with its pages, answering the update endpoint with `update`.
    // Its pages answer after `delaySeconds`.
    void serviceUp(double delaySeconds = 0, const test::Response& update = {.status = 204}, std::uint16_t port = 443) {
        service = std::make_unique<LocalServer>(
            test::TestCertificates::Pair{environment("KAVORA_E2E_CERT"), environment("KAVORA_E2E_KEY")}, port);
        const test::Response html = servicePage(delaySeconds);
        service->route("/", html);
        service->route("/inside", html);
        service->route(updatePath, update);
    }

    // The service's page, with `headers` added.
    test::Response servicePage(double delaySeconds = 0,
                               std::vector<std::pair<std::string, std::string>> headers = {}) const {
        std::string page = test::readFile(std::string(KAVORA_SOURCE_DIR) + "/tests/e2e/service/index.html");
        for (std::size_t at; (at = page.find("@HOST@")) != std::string::npos;) page.replace(at, 6, host);
        headers.emplace_back("Content-Type", "text/html; charset=utf-8");
        return {.headers = std::move(headers), .body = page, .delaySeconds = delaySeconds};
    }

    // Starts the program; an update installer it runs writes into the test's folder.
    std::unique_ptr<ShellProgram> start(std::map<std::string, std::string> env = {},
                                        const std::string& program = "kavora") {
        std::filesystem::create_directories(home / "tmp");
        env.emplace("TMPDIR", (home / "tmp").string());
        started = std::chrono::steady_clock::now();
        auto shell = std::make_unique<ShellProgram>(
            home.path(),
            ShellProgram::Options{.env = std::move(env), .stderrFile = home / "stderr.txt", .program = program});
        return shell;
    }

    // The colour of the page near the window's top left corner.
    static Colour pageColour(const ShellProgram& shell) {
        const Geometry g = shell.geometry();
        return Screenshot::of({g.x + 10, g.y + 10, 1, 1}).at(0, 0);
    }

    static bool shows(const ShellProgram& shell, Colour colour, std::chrono::milliseconds limit = 30s) {
        return eventually([&] { return pageColour(shell).near(colour); }, limit);
    }

    // Keeps a picture of the window for people (the README, CI artefacts).
    static void keep(const ShellProgram& shell, const std::string& name) {
        shell.screenshot().save(std::filesystem::path(KAVORA_BINARY_DIR) / "screenshots" / ("e2e-" + name + ".png"));
    }

    // The targets the service was asked for on `requestHost`, in order: the update endpoint, or everything else.
    std::vector<std::string> requested(const std::string& requestHost, bool updateEndpoint = false) const {
        std::vector<std::string> targets;
        if (!service) return targets;
        for (const auto& request : service->requests())
            if (request.header("Host") == requestHost && request.target.starts_with(updatePath) == updateEndpoint)
                targets.push_back(request.target);
        return targets;
    }

    std::vector<std::string> opened() const { return lines(readIfThere(home / "opened.txt")); }
    // The program's lines on standard error; the details that KAVORA_LOG_DETAIL asks for ("[kavora]   ...") are
    // those of detailLines().
    std::vector<std::string> logLines() const {
        std::vector<std::string> own;
        for (auto& line : lines(readIfThere(home / "stderr.txt")))
            if (line.starts_with("[kavora] ") && !line.starts_with("[kavora]   ")) own.push_back(line);
        return own;
    }
    std::vector<std::string> detailLines() const {
        std::vector<std::string> details;
        for (auto& line : lines(readIfThere(home / "stderr.txt")))
            if (line.starts_with("[kavora]   ")) details.push_back(line);
        return details;
    }

    const std::string host = config::appConfig().serviceHost;
    test::TempDir home;
    std::unique_ptr<LocalServer> service;
    std::chrono::steady_clock::time_point started;
};

// The Retry button of the offline page: the rows where the accent colour runs wide (the mark above it is thin).
Geometry retryButton(const ShellProgram& shell, Colour colour = accent) {
    return shell.screenshot().boxOf(colour, 40, 6);
}

TEST_F(EndToEnd, OfflineAtStartThenRetryMovesTheWindowToTheServiceOnceItAnswers) {
    auto shell = start();
    ASSERT_FALSE(shell->window().empty());
    ASSERT_TRUE(shows(*shell, paper)) << "the offline page, not " << pageColour(*shell);
    keep(*shell, "offline-light");
    const Geometry button = retryButton(*shell);
    ASSERT_GT(button.width, 40) << "no Retry button on the offline page";

    // The service comes up and answers slowly, so that the attempt Retry starts can be seen on the page: its
    // button is dimmed while it runs (the page's own background attempts leave the button alone).
    serviceUp(2.5);
    shell->click(button.x + button.width / 2, button.y + button.height / 2);
    EXPECT_TRUE(eventually([&] { return retryButton(*shell, dimmedAccent).width > 40; })) << "Retry started no attempt";
    EXPECT_TRUE(shows(*shell, startPage)) << "still " << pageColour(*shell);

    const auto targets = requested(host);
    ASSERT_GE(targets.size(), 2u);
    EXPECT_TRUE(targets[0].starts_with("/?desktop-probe=")) << targets[0];
    EXPECT_EQ(targets[1], "/");
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(shell->close(), 0);
}

// Port 443 of the service host held by a listener whose accept queue is full: a connect there is neither refused
// nor completed, the kernel drops its SYNs and the client sends them again (after 1 s, then 2 s more). Once
// released, it accepts and forwards every connection to the service on `servicePort`, so that the port never
// refuses a connect in between.
class HeldPort {
public:
    explicit HeldPort(std::uint16_t servicePort) : servicePort_(servicePort) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);  // the program does not inherit it
        const int on = 1;
        ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        const sockaddr_in address = loopback(443);
        EXPECT_EQ(::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(::listen(listener_, 0), 0);
        for (int& filler : fillers_) {
            filler = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
            (void)::connect(filler, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        }
        std::this_thread::sleep_for(100ms);  // the fillers' handshakes are done: the queue is full
    }
    ~HeldPort() {
        ::shutdown(listener_, SHUT_RDWR);  // ends the accepting thread
        if (accepting_.joinable()) accepting_.join();
        ::close(listener_);
        for (const int fd : fillers_) ::close(fd);
    }
    HeldPort(const HeldPort&) = delete;
    HeldPort& operator=(const HeldPort&) = delete;

    void release() {
        accepting_ = std::thread([this] {
            for (int client; (client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
                const int upstream = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_in service = loopback(servicePort_);
                if (::connect(upstream, reinterpret_cast<const sockaddr*>(&service), sizeof service) != 0) {
                    ::close(upstream);
                    ::close(client);
                    continue;
                }
                // Each direction until its end; the pair is closed once both have ended.
                auto open = std::make_shared<std::atomic<int>>(2);
                for (const auto& [from, to] : {std::pair{client, upstream}, std::pair{upstream, client}})
                    std::thread([from, to, open] {
                        char buffer[16384];
                        for (ssize_t n; (n = ::recv(from, buffer, sizeof buffer, 0)) > 0;)
                            if (::send(to, buffer, static_cast<std::size_t>(n), MSG_NOSIGNAL) != n) break;
                        ::shutdown(to, SHUT_WR);
                        if (--*open == 0) {
                            ::close(from);
                            ::close(to);
                        }
                    }).detach();
            }
        });
    }

private:
    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    std::uint16_t servicePort_;
    int listener_ = -1;
    int fillers_[2] = {-1, -1};
    std::thread accepting_;
};

// The probe's connect is held: until it has its answer, nothing of the window shows and nothing is asked of the
// service. A "no" (the connect is held beyond its 3 s) puts the offline page in the window first; a "yes" (the
// connect completes at its next SYN, once the port is released) the service's start page, whose request is then
// the first the service sees.
TEST_F(EndToEnd, WhileTheProbeIsHeldNothingShowsAndNothingIsAskedOfTheService) {
    const struct {
        const char* name;
        std::chrono::milliseconds held;  // after the start
        Colour firstPage;
    } cases[] = {
        {"no: held beyond the probe's 3 s", 4500ms, paper},
        // Released before the probe's second SYN, a second after its first.
        {"yes: the probe's second SYN gets through", 900ms, startPage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serviceUp(0, {.status = 204}, 8443);
        auto port = std::make_unique<HeldPort>(8443);
        const auto t0 = std::chrono::steady_clock::now();
        std::thread releasing([&] {
            std::this_thread::sleep_until(t0 + c.held);
            port->release();
        });
        auto shell = start();
        const auto shownAfter = std::chrono::steady_clock::now() - t0;
        releasing.join();
        ASSERT_FALSE(shell->window().empty());
        EXPECT_GE(shownAfter, std::min<std::chrono::nanoseconds>(c.held, 3s))
            << "the window showed before the probe's answer";
        ASSERT_TRUE(shows(*shell, c.firstPage)) << pageColour(*shell);
        const auto targets = requested(host);
        if (c.firstPage == paper) {
            // The offline page's own attempts may have reached the service by now; the window's start page did not.
            for (const auto& target : targets) EXPECT_TRUE(target.starts_with("/?desktop-probe=")) << target;
        } else {
            ASSERT_FALSE(targets.empty());
            EXPECT_EQ(targets.front(), "/");
        }
        EXPECT_EQ(shell->close(), 0);
        port.reset();
        service.reset();
    }
}

TEST_F(EndToEnd, TheOfflinePageFollowsADarkDesktopAndSaysWhenRetryFails) {
    auto shell = start({{"GTK_THEME", "Adwaita:dark"}});
    ASSERT_FALSE(shell->window().empty());
    ASSERT_TRUE(shows(*shell, darkPaper)) << pageColour(*shell);
    // The accent is that of the light palette; the error tone is a lighter red that reads on the dark paper.
    const Geometry button = retryButton(*shell);
    ASSERT_GT(button.width, 40) << "no Retry button on the offline page";
    keep(*shell, "offline-dark");

    shell->click(button.x + button.width / 2, button.y + button.height / 2);
    EXPECT_TRUE(eventually([&] { return shell->screenshot().boxOf(darkErrorTone, 1, 8).y > button.y + button.height; }))
        << "no status in the error tone under the button";
    EXPECT_TRUE(pageColour(*shell).near(darkPaper));
    EXPECT_EQ(shell->close(), 0);
}

TEST_F(EndToEnd, TheServiceKeepsItsOwnLinksAndHandsOthersToTheDefaultHandler) {
    serviceUp();
    auto shell = start();
    ASSERT_FALSE(shell->window().empty());
    ASSERT_TRUE(shows(*shell, startPage)) << "the service page, not " << pageColour(*shell);
    keep(*shell, "service");
    const std::size_t loads = requested(host).size();

    // The links of the page by their place (service/index.html), and where each one should end up.
    struct Link {
        const char* name;
        int top;
        const char* handedOver;  // the URL the default handler gets, or nullptr when nothing is opened
    };
    const std::vector<Link> leaving = {
        {"target _blank", 280, "https://example.org/blank"},
        {"plain external", 350, "https://example.org/plain"},
        {"ftp", 630, nullptr},
        {"mailto", 420, "mailto:team@@HOST@"},
        {"tel", 490, "tel:+15550100"},
        {"another subdomain", 560, "https://app.@HOST@/"},
    };
    std::vector<std::string> expected;
    for (const Link& link : leaving) {
        SCOPED_TRACE(link.name);
        shell->click(140, link.top + 26);
        if (link.handedOver) {
            std::string url = link.handedOver;
            if (const auto at = url.find("@HOST@"); at != std::string::npos) url.replace(at, 6, host);
            expected.push_back(url);
            EXPECT_TRUE(eventually([&] { return opened().size() >= expected.size(); })) << "nothing was opened";
        } else {
            std::this_thread::sleep_for(1s);
        }
        EXPECT_TRUE(pageColour(*shell).near(startPage)) << "the window left the service page";
    }
    // In order, and nothing for the ftp link (it was clicked before the mail link was handed over).
    EXPECT_EQ(opened(), expected);
    EXPECT_EQ(requested(host).size(), loads) << "the service was asked for a page";

    // Links on the service and on its "www." host stay in the window.
    shell->click(140, 140 + 26);
    EXPECT_TRUE(shows(*shell, insidePage)) << pageColour(*shell);
    EXPECT_EQ(requested(host).back(), "/inside");
    shell->click(140, 210 + 26);
    EXPECT_TRUE(shows(*shell, wwwPage)) << pageColour(*shell);
    EXPECT_EQ(requested("www." + host), std::vector<std::string>{"/"});
    EXPECT_EQ(opened(), expected);

    EXPECT_EQ(logLines(), std::vector<std::string>{});
    EXPECT_EQ(shell->close(), 0);
}

TEST_F(EndToEnd, TheWindowReopensWhereItWasClosed) {
    serviceUp();
    Geometry placed;
    {
        auto shell = start();
        ASSERT_TRUE(shows(*shell, startPage));
        placed = shell->resizeAndMove(900, 700, 150, 120);
        ASSERT_EQ(placed.width, 900);
        ASSERT_EQ(shell->close(), 0);
    }
    EXPECT_TRUE(std::filesystem::exists(home / "config" / config::appConfig().identifier / ".window-state.json"));
    auto shell = start();
    EXPECT_TRUE(eventually([&] { return shell->geometry() == placed; })) << shell->geometry() << " != " << placed;
    EXPECT_TRUE(shows(*shell, startPage));
    EXPECT_EQ(shell->close(), 0);
}

// The page of one run: it reports what the runs before it left in local storage and IndexedDB, then stores its own
// name in both and says when IndexedDB has committed it.
std::string storagePage(const std::string& run) {
    return R"page(<!doctype html><meta charset="utf-8"><body style="background:#3366cc"><script>
const run = ")page" +
           run + R"page(";
const request = (r) => new Promise((ok, fail) => { r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
(async () => {
  const opening = indexedDB.open("kept", 1);
  opening.onupgradeneeded = () => opening.result.createObjectStore("values");
  const db = await request(opening);
  const indexed = await request(db.transaction("values").objectStore("values").get("run"));
  const local = localStorage.getItem("run");
  await fetch("/stored?local=" + (local ?? "(none)") + "&indexed=" + (indexed ?? "(none)"));
  localStorage.setItem("run", run);
  const writing = db.transaction("values", "readwrite", {durability: "strict"});
  writing.objectStore("values").put(run, "run");
  await new Promise((ok, fail) => { writing.oncomplete = ok; writing.onerror = () => fail(writing.error); });
  await fetch("/written");
})().catch((e) => fetch("/failed?" + encodeURIComponent(String(e))));
</script>)page";
}

// A sign-in and what the service's pages keep (local storage, IndexedDB) last however the program ended before:
// closed by the person, ended by the desktop session (SIGTERM), or killed two seconds after they were written. And
// the profile that holds them is the person's alone, also where an older one was left open to all.
TEST_F(EndToEnd, TheSignInAndThePagesStorageSurviveEveryEndOfTheProgramInAPrivateProfile) {
    const std::string identifier = config::appConfig().identifier;
    const auto data = home / "data" / identifier;
    std::filesystem::create_directories(data / "storage");
    std::ofstream(data / "storage" / "left-open") << "x";
    using std::filesystem::perms;
    std::filesystem::permissions(
        data, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read | perms::others_exec);
    std::filesystem::permissions(data / "storage" / "left-open",
                                 perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    serviceUp();

    enum class End { Close, Terminate, Kill };
    const struct {
        const char* name;
        End end;
    } ends[] = {{"closed", End::Close}, {"terminated", End::Terminate}, {"killed", End::Kill}};
    // The cookie the service set in the run before; each start must send it with its first page request.
    std::string expected;
    std::string storedRun = "(none)";
    // The first request since the `before`th of the service's requests whose target starts with `prefix`.
    const auto firstSince = [&](std::size_t before, std::string_view prefix) -> std::optional<test::RecordedRequest> {
        const auto all = service->requests();
        for (auto r = all.begin() + static_cast<std::ptrdiff_t>(before); r != all.end(); ++r)
            if (r->target.starts_with(prefix)) return *r;
        return std::nullopt;
    };
    for (const auto& [name, end] : ends) {
        SCOPED_TRACE(name);
        const std::string cookie = std::string("session=signed-in-") + name;
        service->route("/", {.headers = {{"Content-Type", "text/html; charset=utf-8"},
                                         {"Set-Cookie", cookie + "; Max-Age=604800; Path=/; Secure; HttpOnly"}},
                             .body = storagePage(name)});
        const std::size_t before = service->requests().size();
        auto shell = start();
        ASSERT_TRUE(eventually([&] { return firstSince(before, "/written") || firstSince(before, "/failed"); }))
            << "the page did not finish";
        ASSERT_FALSE(firstSince(before, "/failed")) << firstSince(before, "/failed")->target;
        const auto page = firstSince(before, "/");
        ASSERT_TRUE(page);
        if (!expected.empty()) {
            EXPECT_EQ(page->header("Cookie").value_or("(none)"), expected);
        }
        EXPECT_EQ(firstSince(before, "/stored")->target, "/stored?local=" + storedRun + "&indexed=" + storedRun);
        expected = cookie;
        storedRun = name;
        switch (end) {
            case End::Close:
                EXPECT_EQ(shell->close(), 0);
                break;
            case End::Terminate:
                // While the engine may still hold the page's last write.
                std::this_thread::sleep_for(300ms);
                shell->signal(SIGTERM);
                EXPECT_EQ(shell->waitForExit(30s, false), 0);
                break;
            case End::Kill:
                std::this_thread::sleep_for(2s);
                shell->signal(SIGKILL);
                EXPECT_EQ(shell->waitForExit(30s, false), 128 + SIGKILL);
                break;
        }
    }
    // What the kill left: the last run's cookie and storage.
    const std::size_t before = service->requests().size();
    auto shell = start();
    ASSERT_TRUE(eventually([&] { return firstSince(before, "/stored").has_value(); }));
    const auto stored = firstSince(before, "/stored");
    EXPECT_EQ(stored->target, "/stored?local=" + storedRun + "&indexed=" + storedRun);
    EXPECT_EQ(stored->header("Cookie").value_or("(none)"), expected);
    EXPECT_EQ(shell->close(), 0);

    // Nothing of the profile (the data and the cache folder) can be read by anybody else.
    std::vector<std::string> open;
    for (const auto& folder : {data, home / "cache" / identifier}) {
        ASSERT_TRUE(std::filesystem::is_directory(folder)) << folder;
        if ((std::filesystem::status(folder).permissions() & (perms::group_all | perms::others_all)) != perms::none)
            open.push_back(folder.string());
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
            if (!entry.is_symlink() &&
                (entry.status().permissions() & (perms::group_all | perms::others_all)) != perms::none)
                open.push_back(entry.path().string());
    }
    EXPECT_EQ(open, std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::exists(data / "cookies.sqlite"));
}

// A framed page of another origin asks under its own name, and no dialog keeps the program from ending: with a
// frame's question or the print dialog up, the end of the session (SIGTERM, SIGHUP) and the close button still end
// it with status 0, and its place is kept.
TEST_F(EndToEnd, NoDialogKeepsTheProgramFromEndingAndAFrameAsksUnderItsOwnName) {
    serviceUp();
    const test::Response framedQuestion = {
        .headers = {{"Content-Type", "text/html; charset=utf-8"}},
        .body =
            "<!doctype html><title>frame</title><script>setTimeout(() => "
            "prompt('Your session ended. Enter your password to go on.'), 200)</script>"};
    service->route("/frame", framedQuestion);
    const auto withFrame = servicePage(0).body + "<iframe src='https://www." + host + "/frame'></iframe>";
    const auto printing = servicePage(0).body + "<script>addEventListener('load', () => print())</script>";
    // The titles of the program's windows on the screen.
    const auto titles = [] { return test::output({"/usr/bin/wmctrl", "-l"}); };
    const struct {
        const char* name;
        const std::string* page;
        const std::string dialogTitle;
        int end;  // a signal, or 0 for the close button
    } cases[] = {
        {"a frame's question, SIGTERM", &withFrame, "https://www." + host, SIGTERM},
        {"the print dialog, SIGHUP", &printing, "Print", SIGHUP},
        {"a frame's question, the close button", &withFrame, "https://www." + host, 0},
    };
    const auto stateFile = home / "config" / config::appConfig().identifier / ".window-state.json";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        service->route("/", {.headers = {{"Content-Type", "text/html; charset=utf-8"}}, .body = *c.page});
        std::filesystem::remove(stateFile);
        auto shell = start();
        ASSERT_FALSE(shell->window().empty());
        EXPECT_TRUE(eventually([&] { return titles().find(" " + c.dialogTitle + "\n") != std::string::npos; }))
            << titles();
        EXPECT_EQ(titles().find(" https://" + host + "\n"), std::string::npos) << "asked under the service's name";
        if (c.end) {
            shell->signal(c.end);
            EXPECT_EQ(shell->waitForExit(30s, false), 0);
        } else {
            EXPECT_EQ(shell->close(), 0);
        }
        EXPECT_TRUE(std::filesystem::exists(stateFile)) << "the window's place was not kept";
    }
}

// One process per person on one profile (the Linux webview cannot share one between two): a second start hands over
// to the running program, whose window comes forward, and ends with status 0 without loading anything.
TEST_F(EndToEnd, ASecondStartBringsTheRunningWindowForwardAndEnds) {
    serviceUp();
    auto first = start();
    ASSERT_TRUE(shows(*first, startPage)) << pageColour(*first);
    const std::size_t loads = requested(host).size();
    const auto active = [] {
        const std::string text = test::output({"/usr/bin/xdotool", "getactivewindow"});
        return text.substr(0, text.find('\n'));
    };
    test::output({"/usr/bin/xdotool", "windowminimize", first->window()});
    ASSERT_TRUE(eventually([&] { return active() != first->window(); })) << "the window stayed active";

    auto second = start();
    EXPECT_EQ(second->waitForExit(15s, false), 0);
    EXPECT_TRUE(eventually([&] { return active() == first->window(); })) << "active: " << active();
    EXPECT_TRUE(first->running());
    EXPECT_EQ(requested(host).size(), loads) << "the second start loaded a page";
    EXPECT_EQ(logLines(),
              std::vector<std::string>{"[kavora] KAVORA is running already: its window was brought forward"});
    EXPECT_EQ(first->close(), 0);
}

// Release 5.8.0 as an operator publishes it with kavora-tool: a package signed with this build's development key
// and the endpoint's manifest, which offers it under `platforms` (the Windows key is there too, for another
// file, as in a release for both systems).
struct Release {
    enum class Kind { DebianPackage, WindowsInstaller };
    std::string fileName;
    std::string package;
    std::string manifest;

    // With `badSignature`, the signature is a good one of other bytes: the same key, only the check fails.
    Release(const test::TempDir& dir, const std::string& host, Kind kind, bool badSignature = false) {
        const auto tool = [](const std::vector<std::string>& arguments) {
            std::vector<std::string> argv = {test::program("kavora-tool")};
            argv.insert(argv.end(), arguments.begin(), arguments.end());
            const auto result = test::runProcess(argv);
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            return result.out;
        };
        std::filesystem::path file;
        std::string linuxKey;
        if (kind == Kind::DebianPackage) {
            fileName = "KAVORA_5.8.0_amd64.deb";
            linuxKey = "linux-x86_64-deb";
            file = dir / fileName;
            // A real package, as dpkg-deb makes it; the recorder stands in for its installation.
            std::filesystem::create_directories(dir / "deb" / "DEBIAN");
            std::filesystem::permissions(dir / "deb" / "DEBIAN", std::filesystem::perms(0755));
            dir.write("deb/DEBIAN/control",
                      "Package: kavora-desktop\nVersion: 5.8.0\nArchitecture: amd64\nMaintainer: KAVORA "
                      "<desktop@kavora.example>\nDescription: the KAVORA desktop shell\n");
            const auto built = test::runProcess(
                {"/usr/bin/dpkg-deb", "--root-owner-group", "--build", (dir / "deb").string(), file.string()});
            EXPECT_EQ(built.exitStatus, 0) << built.err;
        } else {
            // A Windows installer offered under the Linux key by mistake: never to be started here.
            fileName = "KAVORA_5.8.0_x64-setup.exe";
            linuxKey = "linux-x86_64";
            file = dir.write(fileName, "MZ\x90 an installer for Windows");
        }
        package = test::readFile(file);
        const auto signature = dir / (fileName + ".minisig");
        const auto other = dir.write("other-bytes", "not the package");
        tool({"sign", "--secret-key",
              std::string(KAVORA_SOURCE_DIR) + "/tests/fixtures/update-signing/dev-secret-key.TEST-ONLY.key",
              "--output", signature.string(), (badSignature ? other : file).string()});
        const std::string url = "https://" + host + "/releases/" + fileName;
        manifest =
            tool({"manifest", "--version", "5.8.0", "--platform",
                  "windows-x86_64-nsis,https://" + host + "/releases/KAVORA_5.8.0_x64-setup.exe,@" + signature.native(),
                  "--platform", linuxKey + "," + url + ",@" + signature.native()});
    }

    void publishOn(LocalServer& service) const {
        service.route(updatePath, {.headers = {{"Content-Type", "application/json"}}, .body = manifest});
        service.route("/releases/" + fileName,
                      {.headers = {{"Content-Type", "application/octet-stream"}}, .body = package});
    }
};

// What tests/support/package-installer-recorder (pkexec's stand-in) wrote: its arguments, the package's sha256.
struct InstallerRecord {
    std::vector<std::string> arguments;
    std::string sha256;

    static InstallerRecord read(const std::filesystem::path& file) {
        InstallerRecord record;
        for (const std::string& line : lines(test::readFile(file))) {
            if (line.starts_with("argument ")) record.arguments.push_back(line.substr(9));
            if (line.starts_with("sha256 ")) record.sha256 = line.substr(7);
        }
        return record;
    }
};

std::string sha256Of(const std::string& bytes, const test::TempDir& dir) {
    const auto file = dir.write("to-sum", bytes);
    return test::runProcess({"/usr/bin/sha256sum", file.string()}).out.substr(0, 64);
}

// The updater folders left in the program's temporary folder.
std::vector<std::string> updaterFolders(const std::filesystem::path& temp) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(temp))
        if (entry.path().filename().string().starts_with("KAVORA-5.8.0-updater-")) found.push_back(entry.path());
    return found;
}

// The installing side as the tests run it: pkexec's stand-in runs the installer helper's test build, which
// copies and checks the package in `work` (root's folder in a real installation) and hands it to apt-get's
// stand-in, which records what it was given in `aptRecord`.
std::map<std::string, std::string> installingSide(const test::TempDir& home) {
    std::filesystem::create_directories(home / "root-work");
    return {{"KAVORA_TEST_INSTALLER_RECORD", (home / "installer-record.txt").string()},
            {"KAVORA_TEST_HELPER_WORK", (home / "root-work").string()},
            {"KAVORA_TEST_APT", std::string(KAVORA_SOURCE_DIR) + "/tests/support/apt-get-recorder"},
            {"KAVORA_TEST_APT_RECORD", (home / "apt-record.txt").string()}};
}

// The program is a copy, which the package's installation replaces while it runs: it must start again from
// where it was installed, not from the file that ran.
TEST_F(EndToEnd, AnOfferedDebianPackageIsInstalledThroughTheHelperAndTheNewProgramStarts) {
    serviceUp();
    const Release release(home, host, Release::Kind::DebianPackage);
    release.publishOn(*service);
    const auto installed = home / "bin" / "kavora";
    std::filesystem::create_directories(installed.parent_path());
    std::filesystem::copy_file(test::program("kavora-with-recording-installer"), installed);
    auto env = installingSide(home);
    env.emplace("KAVORA_TEST_APT_REPLACES", installed.string());
    auto shell = start(env, installed.string());
    ASSERT_FALSE(shell->window().empty());
    const int pid = shell->pid();

    // The update check waits 8 s after the window was made, which was after the start.
    std::this_thread::sleep_until(started + 7s);
    EXPECT_EQ(requested(host, true), std::vector<std::string>{}) << "asked before the delay was over";
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(home / "apt-record.txt"); }, 30s))
        << "nothing was installed";
    service->route(updatePath, {.status = 204});  // the restarted program is not offered the release again
    EXPECT_EQ(requested(host).back(), "/releases/" + release.fileName);

    // pkexec was asked to run the helper with the downloaded package, its signature and the offered release.
    const InstallerRecord installer = InstallerRecord::read(home / "installer-record.txt");
    ASSERT_EQ(installer.arguments.size(), 6u);
    EXPECT_EQ(installer.arguments[0], test::program("kavora-install-update-for-tests"));
    EXPECT_EQ(std::filesystem::path(installer.arguments[1]).filename(), "KAVORA_5.8.0_amd64.deb");
    EXPECT_EQ(std::vector<std::string>(installer.arguments.begin() + 3, installer.arguments.end()),
              (std::vector<std::string>{"kavora-desktop", "5.8.0", "amd64"}));
    // apt-get installed the served bytes from the helper's own copy.
    const std::string apt = test::readFile(home / "apt-record.txt");
    EXPECT_NE(apt.find("argument install\nargument --yes\nargument --reinstall\nargument --\nargument " +
                       (home / "root-work").string() + "/update-"),
              std::string::npos)
        << apt;
    EXPECT_NE(apt.find("/kavora-desktop_5.8.0_amd64.deb\nsha256 " + sha256Of(release.package, home)), std::string::npos)
        << apt;

    // The program ended as a close does (its window's place kept) and started again as the new program, in the
    // same process, which asks for updates again after its own delay.
    EXPECT_TRUE(eventually([&] { return requested(host, true).size() == 2; }, 30s))
        << "the program did not start again";
    EXPECT_TRUE(shell->running());
    EXPECT_EQ(shell->pid(), pid);
    EXPECT_TRUE(std::filesystem::exists(home / "config" / config::appConfig().identifier / ".window-state.json"));
    std::string window;
    EXPECT_TRUE(eventually(
        [&] {
            window = test::output(
                {"/usr/bin/xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid), "--name", "^KAVORA$"});
            return !window.empty();
        },
        10s))
        << "the new program shows no window";
    EXPECT_EQ(logLines(), std::vector<std::string>{});
    EXPECT_EQ(updaterFolders(home / "tmp"), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::is_empty(home / "root-work"));
    // The new program's window is another one: closed by its own id.
    test::output({"/usr/bin/wmctrl", "-i", "-c", lines(window).front()});
    EXPECT_EQ(shell->waitForExit(20s, false), 0);
}

// The person said No, has no administrator rights, or the session has no authentication agent: asked once, the
// window stays, nothing stays behind, and the next start leaves the same release alone.
TEST_F(EndToEnd, ANotAuthorisedInstallationIsAskedOnceAndTheWindowStays) {
    serviceUp();
    const Release release(home, host, Release::Kind::DebianPackage);
    release.publishOn(*service);
    auto env = installingSide(home);
    env.emplace("KAVORA_TEST_INSTALLER_STATUS", "127");
    auto shell = start(env, "kavora-with-recording-installer");
    ASSERT_TRUE(shows(*shell, startPage));
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(home / "installer-record.txt.runs"); }, 30s));
    std::this_thread::sleep_until(started + 30s);
    EXPECT_EQ(test::readFile(home / "installer-record.txt.runs"), "run\n") << "asked more than once";
    EXPECT_TRUE(shell->running());
    EXPECT_TRUE(pageColour(*shell).near(startPage));
    const std::vector<std::string> declined = {
        "[kavora] update 5.8.0 failed to install: the installation was not authorised (Error executing command as "
        "another user: Not authorized); to install it by hand, download https://" +
        host + "/releases/" + release.fileName};
    EXPECT_EQ(logLines(), declined);
    EXPECT_EQ(updaterFolders(home / "tmp"), std::vector<std::string>{});
    EXPECT_FALSE(std::filesystem::exists(home / "apt-record.txt"));
    EXPECT_EQ(shell->close(), 0);

    // The next start: the release is still offered, but neither downloaded nor asked for; the check says why to
    // someone who asks, which is also when it is over.
    env.emplace(logDetailVariable, "1");
    shell = start(env, "kavora-with-recording-installer");
    ASSERT_TRUE(eventually([&] { return !detailLines().empty(); }, 30s)) << "the check did not end";
    EXPECT_EQ(detailLines(), std::vector<std::string>{"[kavora]   update check: 5.8.0 is not installed again yet: its "
                                                      "installation was declined or failed less than a day ago"});
    EXPECT_EQ(requested(host, true).size(), 2u);
    EXPECT_EQ(std::ranges::count(requested(host), "/releases/" + release.fileName), 1);
    EXPECT_EQ(test::readFile(home / "installer-record.txt.runs"), "run\n");
    EXPECT_EQ(shell->close(), 0);
    EXPECT_EQ(logLines(), declined);
}

// A process of the same user puts its own package in place of the verified one while the dialog is open: the
// helper checks what it copied, not what the program checked, and nothing is installed.
TEST_F(EndToEnd, APackageSwappedWhileTheDialogIsOpenIsRefusedAndNothingIsInstalled) {
    serviceUp();
    const Release release(home, host, Release::Kind::DebianPackage);
    release.publishOn(*service);
    // The attacker's package: the same name, version and architecture, other contents, no valid signature.
    std::filesystem::create_directories(home / "evil" / "DEBIAN");
    std::filesystem::permissions(home / "evil" / "DEBIAN", std::filesystem::perms(0755));
    home.write("evil/DEBIAN/control",
               "Package: kavora-desktop\nVersion: 5.8.0\nArchitecture: amd64\nMaintainer: Someone "
               "<x@kavora.example>\nDescription: not the release\n");
    home.write("evil/DEBIAN/postinst", "#!/bin/sh\ntouch /tmp/owned\n");
    std::filesystem::permissions(home / "evil" / "DEBIAN" / "postinst", std::filesystem::perms(0755));
    const auto built = test::runProcess(
        {"/usr/bin/dpkg-deb", "--root-owner-group", "--build", (home / "evil").string(), (home / "evil.deb").string()});
    ASSERT_EQ(built.exitStatus, 0) << built.err;
    auto env = installingSide(home);
    env.emplace("KAVORA_TEST_SWAP_PACKAGE", (home / "evil.deb").string());
    auto shell = start(env, "kavora-with-recording-installer");
    ASSERT_TRUE(shows(*shell, startPage));

    EXPECT_TRUE(eventually([&] { return !logLines().empty(); }, 30s)) << "no report";
    EXPECT_FALSE(std::filesystem::exists(home / "evil.deb")) << "the package was not swapped";
    const std::vector<std::string> refused = {
        "[kavora] update 5.8.0 failed to install: the installer helper refused the update: its signature does not "
        "verify (The signature verification failed); nothing was installed"};
    std::this_thread::sleep_for(2s);
    EXPECT_EQ(logLines(), refused);
    EXPECT_FALSE(std::filesystem::exists(home / "apt-record.txt")) << "something was installed";
    EXPECT_TRUE(shell->running());
    EXPECT_TRUE(pageColour(*shell).near(startPage));
    EXPECT_EQ(requested(host, true).size(), 1u);
    EXPECT_EQ(updaterFolders(home / "tmp"), std::vector<std::string>{});
    EXPECT_TRUE(std::filesystem::is_empty(home / "root-work"));
    EXPECT_EQ(shell->close(), 0);
}

TEST_F(EndToEnd, AReleaseWithABadSignatureIsReportedOnceAndTheShellCarriesOn) {
    serviceUp();
    const Release release(home, host, Release::Kind::DebianPackage, true);
    release.publishOn(*service);
    const auto record = home / "installer-record.txt";
    auto shell = start({{"KAVORA_TEST_INSTALLER_RECORD", record.string()}}, "kavora-with-recording-installer");
    ASSERT_TRUE(shows(*shell, startPage));
    const std::vector<std::string> failed = {
        "[kavora] update 5.8.0 failed to install: The signature verification failed"};
    EXPECT_TRUE(eventually([&] { return !logLines().empty(); }, 30s)) << "no report";
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(logLines(), failed);
    EXPECT_TRUE(shell->running());
    EXPECT_TRUE(pageColour(*shell).near(startPage));
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_EQ(shell->close(), 0);
    EXPECT_EQ(logLines(), failed);
}

TEST_F(EndToEnd, AWindowsInstallerOfferedToLinuxIsRefusedAndNothingIsStarted) {
    serviceUp();
    const Release release(home, host, Release::Kind::WindowsInstaller);
    release.publishOn(*service);
    const auto record = home / "installer-record.txt";
    auto shell = start({{"KAVORA_TEST_INSTALLER_RECORD", record.string()}}, "kavora-with-recording-installer");
    ASSERT_TRUE(shows(*shell, startPage));
    const std::vector<std::string> refused = {
        "[kavora] update 5.8.0 failed to install: received an NSIS installer "
        "(.exe); this Linux build installs .deb packages"};
    EXPECT_TRUE(eventually([&] { return !logLines().empty(); }, 30s)) << "no report";
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(logLines(), refused);
    EXPECT_EQ(requested(host).back(), "/releases/" + release.fileName);
    EXPECT_TRUE(shell->running());
    EXPECT_FALSE(std::filesystem::exists(record));
    // Nothing was written for it either.
    EXPECT_EQ(updaterFolders(home / "tmp"), std::vector<std::string>{});
    EXPECT_EQ(shell->close(), 0);
}

TEST_F(EndToEnd, NoUpdateOnOfferMeansNoOutputAtAll) {
    serviceUp();  // the endpoint answers 204
    auto shell = start();
    ASSERT_FALSE(shell->window().empty());
    ASSERT_TRUE(eventually([&] { return !requested(host, true).empty(); }, 30s)) << "no update check";
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(shell->running());
    EXPECT_EQ(shell->close(), 0);
    EXPECT_EQ(logLines(), std::vector<std::string>{});
}

TEST_F(EndToEnd, ClosingBeforeTheUpdateDelaySendsNoUpdateRequest) {
    serviceUp();
    auto shell = start();
    ASSERT_FALSE(shell->window().empty());
    // Late enough for an update check without its delay to have gone out.
    std::this_thread::sleep_until(started + 4s);
    EXPECT_EQ(shell->close(), 0);
    // The check would start 8 s after the window was made, which was after the start.
    ASSERT_LT(std::chrono::steady_clock::now() - started, 8s) << "too slow to close within the update delay";
    EXPECT_EQ(requested(host, true), std::vector<std::string>{});
    EXPECT_EQ(logLines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace kavora
