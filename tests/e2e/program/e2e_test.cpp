// The real, unmodified program against a local TLS service on 127.0.0.1:443 that the service host names inside
// a private network namespace (private-network), on a display of its own. Each case looks at what a user
// would see: the screen, the links that reach the default handler, what the service receives, standard error,
// the exit status and the files left behind.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "config/app_config.hpp"
#include "local_server.hpp"
#include "process.hpp"
#include "shell_program.hpp"
#include "temp_dir.hpp"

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
const Colour dimmedAccent = Colour::hex(0x6cbcb4);  // the disabled button: the accent at 60 % over the paper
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
        if (const std::string reason = environment("KAVORA_E2E_SKIP"); !reason.empty()) GTEST_SKIP() << reason;
        ASSERT_EQ(environment("KAVORA_E2E_HOST"), host) << "run through tests/e2e/private-network --host " << host;
        const auto installed =
            test::runProcess({std::string(KAVORA_SOURCE_DIR) + "/tests/e2e/install-url-recorder",
                              (home / "config").string(), (home / "data").string(), (home / "opened.txt").string()});
        ASSERT_EQ(installed.exitStatus, 0) << installed.err;
    }

    void TearDown() override {
        if (HasFailure()) std::cerr << "standard error of the program:\n" << readIfThere(home / "stderr.txt");
    }

    // The service comes up on 127.0.0.1:443 with its pages, answering the update endpoint with `update`.
    // Its pages answer after `delaySeconds`.
    void serviceUp(double delaySeconds = 0, const test::Response& update = {.status = 204}) {
        service = std::make_unique<LocalServer>(
            test::TestCertificates::Pair{environment("KAVORA_E2E_CERT"), environment("KAVORA_E2E_KEY")}, 443);
        std::string page = test::readFile(std::string(KAVORA_SOURCE_DIR) + "/tests/e2e/service/index.html");
        for (std::size_t at; (at = page.find("@HOST@")) != std::string::npos;) page.replace(at, 6, host);
        const test::Response html{
            .headers = {{"Content-Type", "text/html; charset=utf-8"}}, .body = page, .delaySeconds = delaySeconds};
        service->route("/", html);
        service->route("/inside", html);
        service->route(updatePath, update);
    }

    // Starts the program; an update installer it runs writes into the test's folder.
    std::unique_ptr<ShellProgram> start(std::map<std::string, std::string> env = {}) {
        std::filesystem::create_directories(home / "tmp");
        env.emplace("TMPDIR", (home / "tmp").string());
        started = std::chrono::steady_clock::now();
        auto shell = std::make_unique<ShellProgram>(
            home.path(), ShellProgram::Options{.env = std::move(env), .stderrFile = home / "stderr.txt"});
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
    // The program's own lines on standard error.
    std::vector<std::string> logLines() const {
        std::vector<std::string> own;
        for (auto& line : lines(readIfThere(home / "stderr.txt")))
            if (line.starts_with("[kavora] ")) own.push_back(line);
        return own;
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

// Release 5.8.0 as an operator publishes it with kavora-tool: a zip holding an "installer" (a script that writes
// down the arguments it was started with), its signature made with this build's development key, and the
// endpoint's manifest.
struct Release {
    std::string package;
    std::string manifest;
    std::filesystem::path ranWith;  // where the installer writes its arguments, one a line

    // With `badSignature`, the signature is a good one of other bytes: the same key, only the check fails.
    Release(const test::TempDir& dir, const std::string& host, bool badSignature)
        : ranWith(dir / "installer-ran-with.txt") {
        const auto tool = [](std::vector<std::string> argv) {
            argv.insert(argv.begin(), test::program("kavora-tool"));
            const auto result = test::runProcess(argv);
            EXPECT_EQ(result.exitStatus, 0) << result.err;
            return result.out;
        };
        const auto script =
            dir.write("KAVORA-setup.exe", "#!/bin/sh\nprintf '%s\\n' \"$@\" >'" + ranWith.string() + "'\n");
        const auto zip = dir / "KAVORA-5.8.0.zip";
        const auto zipped =
            test::runProcess({"/usr/bin/python3", "-c",
                              "import sys, zipfile\n"
                              "with zipfile.ZipFile(sys.argv[1], 'w') as z: z.write(sys.argv[2], 'KAVORA-setup.exe')",
                              zip.string(), script.string()});
        EXPECT_EQ(zipped.exitStatus, 0) << zipped.err;
        package = test::readFile(zip);
        const auto signature = dir / "KAVORA-5.8.0.zip.minisig";
        tool({"sign", "--secret-key",
              std::string(KAVORA_SOURCE_DIR) + "/tests/fixtures/update-signing/dev-secret-key.TEST-ONLY.key",
              "--output", signature.string(), (badSignature ? script : zip).string()});
        manifest = tool({"manifest", "--version", "5.8.0", "--url", "https://" + host + "/releases/KAVORA-5.8.0.zip",
                         "--signature", "@" + signature.native()});
    }

    void publishOn(LocalServer& service) const {
        service.route(updatePath, {.headers = {{"Content-Type", "application/json"}}, .body = manifest});
        service.route("/releases/KAVORA-5.8.0.zip",
                      {.headers = {{"Content-Type", "application/zip"}}, .body = package});
    }
};

TEST_F(EndToEnd, AnOfferedReleaseIsInstalledAboutEightSecondsAfterTheStart) {
    serviceUp();
    const Release release(home, host, false);
    release.publishOn(*service);
    auto shell = start();
    ASSERT_FALSE(shell->window().empty());

    // The update check waits 8 s after the window was made, which was after the start.
    std::this_thread::sleep_until(started + 7s);
    EXPECT_EQ(requested(host, true), std::vector<std::string>{}) << "asked before the delay was over";
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(release.ranWith); }, 30s))
        << "the installer did not run";
    EXPECT_TRUE(eventually([&] { return lines(test::readFile(release.ranWith)).size() == 4; }, 2s));
    EXPECT_EQ(lines(test::readFile(release.ranWith)), (std::vector<std::string>{"/P", "/R", "/UPDATE", "/ARGS"}));
    EXPECT_EQ(shell->waitForExit(10s, false), 0);
    EXPECT_EQ(logLines(), std::vector<std::string>{});
    EXPECT_EQ(requested(host, true).size(), 1u);
    EXPECT_EQ(requested(host).back(), "/releases/KAVORA-5.8.0.zip");
}

TEST_F(EndToEnd, AReleaseWithABadSignatureIsReportedOnceAndTheShellCarriesOn) {
    serviceUp();
    const Release release(home, host, true);
    release.publishOn(*service);
    auto shell = start();
    ASSERT_TRUE(shows(*shell, startPage));
    const std::vector<std::string> failed = {
        "[kavora] update 5.8.0 failed to install: The signature verification failed"};
    EXPECT_TRUE(eventually([&] { return !logLines().empty(); }, 30s)) << "no report";
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(logLines(), failed);
    EXPECT_TRUE(shell->running());
    EXPECT_TRUE(pageColour(*shell).near(startPage));
    EXPECT_FALSE(std::filesystem::exists(release.ranWith));
    EXPECT_EQ(shell->close(), 0);
    EXPECT_EQ(logLines(), failed);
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
