// Plays the Windows host for the browser tests of the scripts it injects into the WebView2 runtime.
//
// It builds the product's application as the program does (its facilities, its set-up step) on a backend that has
// the Windows host's local origin and bridge transport, keeps the window that set-up asks for instead of making
// one, and prints that window's initialization scripts in the order the Windows window injects them, each text as
// it injects it. A second application, with one probe facility whose page script comes from the command line and
// an access table that grants its two commands, gives the tests a bridge whose promises they can watch.
//
// Then it reads bridge request texts and answers each as the Windows window does: the application's bridge judges
// it, and the reply's text is what the window would post back (null: dropped, nothing is posted).
//
//   kavora-webview2-host --probe-facility '(invoke) => { ... }'
//   out, first line: {"localOrigin": "...", "product": [script, ...], "probe": [script, ...]}
//   in:  {"app": "product" | "probe", "request": "<text>", "pageUrl": "<url>"}    out: {"reply": "<text>" | null}

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <expected>
#include <functional>
#include <future>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"
#include "main/setup_main_window.hpp"
#include "pages/local_origin.hpp"
#include "permissions/permission_table.hpp"
#include "shell/application.hpp"
#include "shell/facilities/dialog_facility.hpp"
#include "shell/facilities/opener_facility.hpp"
#include "shell/facilities/window_state_facility.hpp"
#include "shell/webview2_scripts.hpp"

namespace {

using namespace kavora;
using nlohmann::json;

constexpr std::string_view kept = "the window was kept, not made";

// The Windows host as far as the composition of a window sees it; it makes no window.
class RecordingBackend final : public shell::Backend {
public:
    std::expected<void, shell::ShellError> initialize(const shell::BackendSettings&) override { return {}; }
    std::string localOrigin() const override { return std::string(pages::shellPageHttpOrigin); }
    std::string bridgeTransport() const override { return shell::webview2BridgeTransport(); }
    // No event loop runs here: set-up is called directly, and nothing of it posts work.
    void postToMainThread(std::function<void()>) override {}
    int run(std::function<void()>) override { return 0; }
    void quit(int) override {}
    std::expected<std::unique_ptr<shell::Window>, shell::ShellError> createWindow(
        shell::BackendWindowSpec windowSpec) override {
        windows.push_back(std::move(windowSpec));
        return std::unexpected(shell::ShellError{std::string(kept)});
    }
    void showMessage(const std::string& title, const std::string& text, shell::MessageLevel) override {
        std::cerr << title << ": " << text << '\n';
    }

    std::vector<shell::BackendWindowSpec> windows;
};

// Answers probe.echo with its arguments and probe.fail with the rejection text in args.message.
class ProbeFacility final : public shell::Facility {
public:
    explicit ProbeFacility(std::string pageScript) : pageScript_(std::move(pageScript)) {}
    std::string_view name() const override { return "probe"; }
    std::string pageScript() const override { return pageScript_; }
    std::expected<std::string, std::string> invoke(std::string_view command, const std::string& argsJson) override {
        if (command == "probe.echo") return argsJson;
        const json args = json::parse(argsJson);
        const bool hasMessage = args.is_object() && args.contains("message") && args["message"].is_string();
        return std::unexpected(hasMessage ? args["message"].get<std::string>() : std::string("no message"));
    }

private:
    std::string pageScript_;
};

permissions::PagePermissionTable probeTable() {
    permissions::PagePermissionTable table;
    permissions::Grant toLocalPages;  // every window, pages of the local origin
    toLocalPages.origin.kind = permissions::OriginKind::Local;
    toLocalPages.windowPatterns = {"*"};
    toLocalPages.webviewPatterns = {"*"};
    table.granted["probe.echo"] = {toLocalPages};
    table.granted["probe.fail"] = {toLocalPages};
    return table;
}

[[noreturn]] void fail(const std::string& why) {
    std::cerr << "kavora-webview2-host: " << why << '\n';
    std::exit(2);
}

// The one window that set-up asked `backend` for, or the end of the program.
shell::BackendWindowSpec keptWindow(RecordingBackend& backend, const std::expected<void, std::string>& built) {
    if (built || built.error() != kept || backend.windows.size() != 1)
        fail("set-up did not ask for one window: " + (built ? std::string("it made one") : built.error()));
    shell::BackendWindowSpec window = std::move(backend.windows.front());
    if (!window.bridgeSenderScript.empty()) fail("a bridge sender script, which the Windows host never has");
    return window;
}

json injected(const shell::BackendWindowSpec& window) {
    json scripts = json::array();
    for (const std::string& script : window.initializationScripts)
        scripts.push_back(shell::webview2TopLevelOnly(script));
    return scripts;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || std::string_view(argv[1]) != "--probe-facility")
        fail("usage: kavora-webview2-host --probe-facility SCRIPT");
    const config::AppConfig& config = config::appConfig();

    // The product: the facilities of the program (start_up.cpp) and its set-up step, with a service that answers.
    auto productBackend = std::make_unique<RecordingBackend>();
    RecordingBackend& productHost = *productBackend;
    shell::ApplicationBuilder productBuilder(std::move(productBackend));
    productBuilder.facility(shell::makeOpenerFacility())
        .facility(shell::makeDialogFacility())
        .facility(shell::makeWindowStateFacility());
    auto product = productBuilder.build(config, permissions::pagePermissionTable());
    if (!product) fail(product.error().message());
    SetupSteps steps;  // no updater
    steps.probe = [](std::promise<bool> reachable) { reachable.set_value(true); };
    const shell::BackendWindowSpec productWindow = keptWindow(productHost, setupMainWindow(**product, steps));

    const permissions::PagePermissionTable grants = probeTable();
    auto probeBackend = std::make_unique<RecordingBackend>();
    RecordingBackend& probeHost = *probeBackend;
    shell::ApplicationBuilder probeBuilder(std::move(probeBackend));
    probeBuilder.facility(std::make_unique<ProbeFacility>(argv[2]));
    auto probe = probeBuilder.build(config, grants);
    if (!probe) fail(probe.error().message());
    auto probeWindowBuilder = (*probe)->windowBuilder(config.windows.front());
    if (!probeWindowBuilder) fail(probeWindowBuilder.error().message());
    const auto probeBuilt = probeWindowBuilder->build();
    const shell::BackendWindowSpec probeWindow = keptWindow(
        probeHost, probeBuilt ? std::expected<void, std::string>{} : std::unexpected(probeBuilt.error().message()));

    std::cout << json{{"localOrigin", pages::shellPageHttpOrigin},
                      {"product", injected(productWindow)},
                      {"probe", injected(probeWindow)}}
              << std::endl;

    for (std::string line; std::getline(std::cin, line);) {
        const json message = json::parse(line);
        const std::string app = message.at("app");
        const auto& bridge = app == "probe" ? probeWindow.bridge : productWindow.bridge;
        const auto reply = bridge(message.at("request").get<std::string>(), message.at("pageUrl").get<std::string>());
        std::cout << json{{"reply", reply ? json(reply->toJson()) : json(nullptr)}} << std::endl;
    }
    return 0;
}
