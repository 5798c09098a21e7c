// The real program on the service page (a local TLS stand-in inside a private network; see
// tests/e2e/private-network) when its web process is killed: the page is asked for and shown again, and the
// program keeps its window and place.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>

#include "config/app_config.hpp"
#include "local_server.hpp"
#include "process_tree.hpp"
#include "shell_program.hpp"
#include "temp_dir.hpp"
#include "unmet_need.hpp"

namespace kavora {
namespace {

using namespace std::chrono_literals;
using test::eventually;
using test::Geometry;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable gives a null pointer, which std::string must not be built from; as empty
    // text it fails the host comparison below with a readable message.
    return value ? value : "";
}

TEST(ServiceWebProcess, AKilledWebProcessIsReplacedAndTheServicePageLoadedAgain) {
    if (const std::string reason = test::privateNetworkMissing(); !reason.empty())
        KAVORA_UNMET_NEED(reason, test::asRoot);
    const std::string host = config::appConfig().serviceHost;
    ASSERT_EQ(environment("KAVORA_E2E_HOST"), host) << "run through tests/e2e/private-network --host " << host;
    // On 443, the default port of https, the Host header carries no port, so pageLoads can compare
    // it with the bare host.
    test::LocalServer service({environment("KAVORA_E2E_CERT"), environment("KAVORA_E2E_KEY")}, 443);
    std::string page = test::readFile(std::string(KAVORA_SOURCE_DIR) + "/tests/e2e/service/index.html");
    // Each pass searches from the start and replaces the six characters of the placeholder, so the
    // loop ends only because the host does not contain "@HOST@" itself.
    for (std::size_t at; (at = page.find("@HOST@")) != std::string::npos;) page.replace(at, 6, host);
    // Never from a cache: a page loaded again must be asked for again.
    service.route(
        "/", {.headers = {{"Content-Type", "text/html; charset=utf-8"}, {"Cache-Control", "no-store"}}, .body = page});
    service.route("/api/desktop/latest", {.status = 204});

    // Declared before the shell and so destroyed after it: the program's config, data, cache and
    // log all lie in here.
    test::TempDir home;
    const auto log = home.path() / "stderr.txt";
    test::ShellProgram shell(home.path(), {.stderrFile = log});
    ASSERT_FALSE(shell.window().empty());
    // The geometry is read afresh on each call, so the sampled pixel follows the window after it
    // is moved.
    const auto servicePage = [&] {
        const Geometry g = shell.geometry();
        return test::Screenshot::of({g.x + 10, g.y + 10, 1, 1}).at(0, 0).near(test::Colour::hex(0x3a0ca3));
    };
    const auto pageLoads = [&] {
        const auto all = service.requests();
        return std::ranges::count_if(
            all, [&](const test::RecordedRequest& r) { return r.header("Host") == host && r.target == "/"; });
    };
    ASSERT_TRUE(eventually(servicePage, 30s)) << test::readFile(log);
    // What is compared at the end is the geometry read back once the window has settled, not the
    // numbers asked for.
    const Geometry placed = shell.resizeAndMove(1000, 720, 160, 100);
    // Counted before the kill: if one load was seen by now, only a second one satisfies the wait
    // below.
    const auto loadsBefore = pageLoads();

    const pid_t pid = test::windowPid(shell.window());
    const auto victims = test::webProcessesOf(pid);
    ASSERT_FALSE(victims.empty());
    for (const pid_t victim : victims) ::kill(victim, SIGKILL);

    EXPECT_TRUE(eventually([&] { return pageLoads() > loadsBefore; }, 20s)) << "the page was not asked for again";
    EXPECT_TRUE(eventually(
        [&] {
            const auto now = test::webProcessesOf(pid);
            // A killed process that is still listed does not count: with victims {410}, {410}
            // keeps waiting and {410, 522} passes. An empty list keeps waiting too.
            return std::ranges::any_of(now, [&](pid_t p) { return std::ranges::find(victims, p) == victims.end(); });
        },
        20s));
    EXPECT_TRUE(eventually(servicePage, 20s)) << "the service page did not come back";
    EXPECT_EQ(shell.geometry(), placed);
    EXPECT_NE(test::readFile(log).find("the page's web process crashed; reloading"), std::string::npos)
        << test::readFile(log);
    // A program ended by a signal would give 128 plus its number, such as 139 for SIGSEGV (11),
    // and one that never exits gives -1.
    EXPECT_EQ(shell.close(), 0);
}

}  // namespace
}  // namespace kavora
