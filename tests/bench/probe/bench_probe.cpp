// bench-probe: the cost of the reachability probe in set-up, from the event loop being ready to the main window
// being built, with the real set-up step and the real probe against loopback: a port that accepts at once, a
// closed port, and a name that does not resolve. Each case is compared with the same set-up given a probe that
// answers the same at once without touching the network, so the ratio is what the probe adds.
//
// usage: bench-probe [--samples N]      (needs a display; every sample runs in a fresh process)
//
// The process first moves into a network namespace of its own with only loopback, so that looking up a name
// that does not resolve asks no name server anywhere.

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "main/reachability_probe.hpp"
#include "main/setup_main_window.hpp"
#include "pages/page_server.hpp"
#include "permissions/permission_table.hpp"
#include "shell/application.hpp"
#include "shell/backend.hpp"
#include "shell/facilities/dialog_facility.hpp"
#include "shell/facilities/opener_facility.hpp"
#include "shell/facilities/window_state_facility.hpp"

namespace {

using Clock = std::chrono::steady_clock;

[[noreturn]] void fail(const std::string& message) {
    std::fprintf(stderr, "bench-probe: %s\n", message.c_str());
    std::exit(2);
}

// --- one sample (a process of its own) -----------------------------------------------------------------------

struct Sample {
    double milliseconds = 0;
    bool reachable = false;
};

int listeningSocket(std::uint16_t& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 16) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail(std::string("cannot listen on loopback: ") + std::strerror(errno));
    port = ntohs(address.sin_port);
    return fd;
}

// The probe of each case. "accepting": a loopback port that is listening (the kernel completes the handshake);
// "closed": a loopback port nobody listens on; "unresolvable": a name under .invalid; "instant-yes" and
// "instant-no": answers given at once, without the network.
std::function<void(std::promise<bool>)> probeFor(const std::string& name) {
    if (name == "instant-yes") return [](std::promise<bool> answer) { answer.set_value(true); };
    if (name == "instant-no") return [](std::promise<bool> answer) { answer.set_value(false); };
    std::uint16_t port = 0;
    if (name == "unresolvable")
        return [](std::promise<bool> answer) {
            kavora::runReachabilityProbe({"kavora-bench.invalid", 443, std::chrono::seconds(3)}, std::move(answer));
        };
    const int listener = listeningSocket(port);
    if (name == "closed")
        ::close(listener);  // the port is free again: connecting is refused
    else if (name != "accepting")
        fail("unknown case " + name);
    return [port](std::promise<bool> answer) {
        kavora::runReachabilityProbe({"127.0.0.1", port, std::chrono::seconds(3)}, std::move(answer));
    };
}

[[noreturn]] void runSample(const std::string& name) {
    kavora::SetupSteps steps = kavora::productionSetupSteps({});  // no update is installed here
    steps.probe = probeFor(name);
    steps.scheduleUpdateCheck = nullptr;  // it starts after the window; it is not part of what is measured

    Sample sample;
    kavora::shell::ApplicationBuilder builder(kavora::shell::createPlatformBackend());
    builder.facility(kavora::shell::makeOpenerFacility())
        .facility(kavora::shell::makeDialogFacility())
        .facility(kavora::shell::makeWindowStateFacility())
        .setup([&](kavora::shell::Application& app) -> std::expected<void, std::string> {
            const auto start = Clock::now();
            auto done = kavora::setupMainWindow(app, steps);
            sample.milliseconds = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (!done) return done;
            sample.reachable = app.windows().front()->config().url == app.config().windows.front().url;
            app.backend().quit(0);
            return {};
        })
        .pageServer([](std::string_view request, std::string_view origin) {
            return kavora::pages::servePageRequest(request, origin);
        });
    auto app = builder.build(kavora::config::appConfig(), kavora::permissions::pagePermissionTable());
    if (!app) fail("cannot build the application: " + app.error().message());
    (*app)->run();
    if ((*app)->setupError()) fail("set-up failed: " + *(*app)->setupError());
    std::printf("%.3f %d\n", sample.milliseconds, sample.reachable ? 1 : 0);
    std::fflush(stdout);
    std::_Exit(0);  // the probe thread of a slow case may still run
}

// --- the driver ----------------------------------------------------------------------------------------------

// A network namespace with only loopback, up.
void isolateNetwork() {
    if (::unshare(CLONE_NEWNET) != 0)
        fail(std::string("cannot create a network namespace (run as root): ") + std::strerror(errno));
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ifreq request{};
    std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
    if (fd < 0 || ::ioctl(fd, SIOCGIFFLAGS, &request) != 0) fail("cannot read the loopback interface");
    request.ifr_flags = static_cast<short>(request.ifr_flags | IFF_UP);
    if (::ioctl(fd, SIOCSIFFLAGS, &request) != 0) fail("cannot bring the loopback interface up");
    ::close(fd);
}

Sample sampleOnce(const std::string& self, const std::string& name) {
    const std::string command = self + " --sample " + name + " 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) fail("cannot start " + self);
    Sample sample;
    int reachable = 0;
    const int read = std::fscanf(pipe, "%lf %d", &sample.milliseconds, &reachable);
    if (::pclose(pipe) != 0 || read != 2) fail("the sample of case " + name + " failed");
    sample.reachable = reachable != 0;
    return sample;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--sample") runSample(argv[2]);
    int samples = 9;
    if (argc == 3 && std::string(argv[1]) == "--samples")
        samples = std::max(1, std::atoi(argv[2]));
    else if (argc != 1)
        fail("usage: bench-probe [--samples N]");

    isolateNetwork();
    // The samples keep their window state and webview profile out of the caller's folders.
    const std::filesystem::path home =
        std::filesystem::temp_directory_path() / ("kavora-bench-probe-" + std::to_string(::getpid()));
    std::filesystem::create_directories(home);
    for (const auto& [variable, folder] :
         {std::pair{"HOME", ""}, {"XDG_CONFIG_HOME", "config"}, {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"}})
        ::setenv(variable, (home / folder).c_str(), 1);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");

    struct Case {
        const char* name;
        const char* instant;
        bool reachable;
        const char* label;
    };
    const Case cases[] = {{"accepting", "instant-yes", true, "host answers at once"},
                          {"closed", "instant-no", false, "port closed"},
                          {"unresolvable", "instant-no", false, "name does not resolve"}};
    sampleOnce(self, "instant-no");  // the first start of the webview fills the caches; it is not counted

    std::printf("set-up time, event loop ready -> main window built, median of %d fresh processes\n", samples);
    for (const Case& c : cases) {
        std::vector<double> real, instant;
        // Interleaved, so that other work on the machine falls on both alike.
        for (int i = 0; i < samples; ++i) {
            const Sample withProbe = sampleOnce(self, c.name);
            if (withProbe.reachable != c.reachable) fail(std::string("case ") + c.name + " gave the wrong answer");
            real.push_back(withProbe.milliseconds);
            instant.push_back(sampleOnce(self, c.instant).milliseconds);
        }
        const double ours = median(real), peer = median(instant);
        std::printf("  %-22s %8.2f ms   with an instant answer %8.2f ms   ratio %.2f\n", c.label, ours, peer,
                    ours / peer);
        std::printf(
            "bench-result: probe cost, %s | %.1f ms | %.1f ms | %.2f | set-up with a probe that answers "
            "the same at once\n",
            c.label, ours, peer, ours / peer);
    }
    std::filesystem::remove_all(home);
    return 0;
}
