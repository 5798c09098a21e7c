#include "shell/application.hpp"

#include <algorithm>
#include <future>
#include <thread>

#include "log/log.hpp"
#include "shell/permission_policy.hpp"
#include "shell/task_runtime.hpp"
#include "url/url.hpp"

namespace kavora::shell {

// What every handle shares. The backend pointer is cleared when the application goes away, so handles that
// outlive it (in threads that are never joined) do nothing instead of touching freed memory.
struct AppHandle::Core {
    mutable std::mutex mutex;
    Backend* backend = nullptr;
    std::map<std::type_index, std::shared_ptr<const void>> states;
    std::function<void()> hideAllWindows;                 // runs on the main thread
    std::function<void()> showAllWindows;                 // runs on the main thread
    std::function<void()> endAsClosed;                    // runs on the main thread
    std::function<void()> afterLoop;                      // run by the program once the loop has ended
    std::function<void(const SetupStep&)> continueSetup;  // runs on the main thread
    std::thread::id mainThread;                           // the thread that made the application and runs its loop

    // A copy of one of the functions above, taken under the lock: the application clears them when it goes.
    template <class Function>
    Function take(Function Core::* member) {
        std::lock_guard lock(mutex);
        return this->*member;
    }
};

void AppHandle::postToMainThread(std::function<void()> work) const {
    std::lock_guard lock(core_->mutex);
    if (core_->backend) core_->backend->postToMainThread(std::move(work));
}

void AppHandle::spawnTask(std::function<void()> task) const {
    TaskRuntime::shared().spawn(std::move(task));
}

std::shared_ptr<const void> AppHandle::stateOf(std::type_index type) const {
    std::lock_guard lock(core_->mutex);
    const auto it = core_->states.find(type);
    return it == core_->states.end() ? nullptr : it->second;
}

void AppHandle::hideAllWindows() const {
    auto core = core_;
    const auto hide = [core] {
        if (const auto hideAll = core->take(&Core::hideAllWindows)) hideAll();
    };
    if (std::this_thread::get_id() == core->mainThread) return hide();
    // The caller is about to end the process: the windows must be gone first, but a main thread that does not
    // answer must not keep it. Work that is dropped unrun (no application any more) breaks the promise and so
    // ends the wait at once.
    auto hidden = std::make_shared<std::promise<void>>();
    const std::future<void> done = hidden->get_future();
    postToMainThread([hide, hidden = std::move(hidden)] {
        hide();
        hidden->set_value();
    });
    done.wait_for(std::chrono::seconds(1));
}

void AppHandle::showAllWindows() const {
    auto core = core_;
    postToMainThread([core] {
        if (const auto showAll = core->take(&Core::showAllWindows)) showAll();
    });
}

void AppHandle::endThen(std::function<void()> afterLoop) const {
    auto core = core_;
    {
        std::lock_guard lock(core->mutex);
        core->afterLoop = std::move(afterLoop);
    }
    postToMainThread([core] {
        if (const auto end = core->take(&Core::endAsClosed)) end();
    });
}

void AppHandle::continueSetup(SetupStep step) const {
    auto core = core_;
    postToMainThread([core, step = std::move(step)] {
        if (const auto continueWith = core->take(&Core::continueSetup)) continueWith(step);
    });
}

// ---------------------------------------------------------------------------------------------------------------

ApplicationBuilder::ApplicationBuilder(std::unique_ptr<Backend> backend) : backend_(std::move(backend)) {}

ApplicationBuilder& ApplicationBuilder::facility(std::unique_ptr<Facility> facility) {
    facilities_.push_back(std::move(facility));
    return *this;
}

ApplicationBuilder& ApplicationBuilder::setup(SetupStep step) {
    setup_ = std::move(step);
    return *this;
}

ApplicationBuilder& ApplicationBuilder::pageServer(PageServer server) {
    pageServer_ = std::move(server);
    return *this;
}

std::expected<std::unique_ptr<Application>, ShellError> ApplicationBuilder::build(
    const config::AppConfig& config, const permissions::PagePermissionTable& table) {
    if (!backend_) return std::unexpected(ShellError{"no window system backend in this build"});
    if (auto ready =
            backend_->initialize({config.identifier, pageServer_, config.defaultWindowIcon, config.productName});
        !ready)
        return std::unexpected(ready.error());
    std::unique_ptr<Application> app(new Application(config, table, std::move(backend_)));
    app->setup_ = std::move(setup_);
    for (auto& facility : facilities_)
        if (auto registered = app->registerFacility(std::move(facility)); !registered)
            return std::unexpected(registered.error());
    return app;
}

// ---------------------------------------------------------------------------------------------------------------

Application::Application(const config::AppConfig& config, const permissions::PagePermissionTable& table,
                         std::unique_ptr<Backend> backend)
    : config_(config), backend_(std::move(backend)) {
    handle_.core_ = std::make_shared<AppHandle::Core>();
    handle_.core_->backend = backend_.get();
    handle_.core_->mainThread = std::this_thread::get_id();
    handle_.core_->hideAllWindows = [this] {
        for (auto& window : windows_) (void)window->hide();
    };
    handle_.core_->showAllWindows = [this] {
        for (auto& window : windows_) (void)window->show();
    };
    handle_.core_->endAsClosed = [this] { endAsClosed(); };
    // A program that is ending (a close, a signal, a failed set-up) opens nothing more, also from work that the
    // loop still runs on its way out.
    handle_.core_->continueSetup = [this](const SetupStep& step) {
        if (exiting_ || setupError_) return;
        if (auto done = step(*this); !done) failSetup(done.error());
    };
    backend_->onEndRequested([this] { endAsClosed(); });
    backend_->onDisplayLost([this] {
        for (auto& facility : facilities_) facility->onDisplayLost(*this);
    });
    bridge_ = std::make_unique<Bridge>(
        table, backend_->localOrigin(),
        [this](std::string_view command, const std::string& args) -> std::expected<std::string, std::string> {
            const std::string_view facilityName = command.substr(0, command.find('.'));
            for (auto& facility : facilities_)
                if (facility->name() == facilityName) return facility->invoke(command, args);
            return std::unexpected("Command " + std::string(command) + " not found");
        });
}

Application::~Application() {
    std::lock_guard lock(handle_.core_->mutex);
    handle_.core_->backend = nullptr;
    handle_.core_->hideAllWindows = nullptr;
    handle_.core_->showAllWindows = nullptr;
    handle_.core_->endAsClosed = nullptr;
    handle_.core_->continueSetup = nullptr;
}

// The system (or the program itself) asks the program to end: each window closes as if the person closed it, so
// that the facilities keep what they keep at a close (the window's place) and the loop ends as usual.
void Application::endAsClosed() {
    for (auto& facility : facilities_) facility->onEndRequested(*this);
    if (windows_.empty()) {
        exiting_ = true;
        return backend_->quit(0);
    }
    for (Window* window : windows()) window->close();
}

std::function<void()> Application::afterLoop() const {
    std::lock_guard lock(handle_.core_->mutex);
    return handle_.core_->afterLoop;
}

void Application::manageState(std::type_index type, std::shared_ptr<const void> state) {
    std::lock_guard lock(handle_.core_->mutex);
    handle_.core_->states[type] = std::move(state);
}

std::expected<void, ShellError> Application::registerFacility(std::unique_ptr<Facility> facility) {
    Facility& added = *facility;
    facilities_.push_back(std::move(facility));
    if (auto registered = added.onRegister(*this); !registered) {
        facilities_.pop_back();
        return std::unexpected(ShellError{registered.error()});
    }
    return {};
}

std::expected<WindowBuilder, ShellError> Application::windowBuilder(const config::WindowConfig& definition) {
    for (const auto& window : windows_)
        if (window->label() == definition.label)
            return std::unexpected(ShellError{"a window with the label `" + definition.label + "` already exists"});
    return WindowBuilder(*this, definition);
}

std::vector<Window*> Application::windows() const {
    std::vector<Window*> out;
    for (const auto& window : windows_) out.push_back(window.get());
    return out;
}

WindowBuilder& WindowBuilder::initializationScript(std::string script) {
    scripts_.push_back(std::move(script));
    return *this;
}

WindowBuilder& WindowBuilder::navigationPolicy(NavigationPolicy policy) {
    policy_ = std::move(policy);
    return *this;
}

std::expected<Window*, ShellError> WindowBuilder::build() {
    return app_->createWindow(*this, false);
}

std::expected<Window*, ShellError> WindowBuilder::prepare() {
    return app_->createWindow(*this, true);
}

namespace {

// A window as the facilities see it while it waits for its start page: everything reaches the window but showing
// it and giving it the focus, which are kept for when its page is chosen (a restored place that says "visible"
// must not put an empty window on screen).
class WaitingWindow final : public Window {
public:
    explicit WaitingWindow(Window& window) : window_(window) {}
    bool showAsked = false, focusAsked = false;

    const std::string& label() const override { return window_.label(); }
    std::expected<PhysicalSize, WindowError> innerSize() const override { return window_.innerSize(); }
    std::expected<PhysicalPosition, WindowError> outerPosition() const override { return window_.outerPosition(); }
    std::expected<bool, WindowError> isMaximized() const override { return window_.isMaximized(); }
    std::expected<bool, WindowError> isMinimized() const override { return window_.isMinimized(); }
    std::expected<bool, WindowError> isVisible() const override { return window_.isVisible(); }
    std::expected<bool, WindowError> isDecorated() const override { return window_.isDecorated(); }
    std::expected<bool, WindowError> isFullscreen() const override { return window_.isFullscreen(); }
    std::expected<std::vector<Monitor>, WindowError> monitors() const override { return window_.monitors(); }
    std::expected<void, WindowError> setDecorations(bool on) override { return window_.setDecorations(on); }
    std::expected<void, WindowError> setOuterPosition(PhysicalPosition p) override {
        return window_.setOuterPosition(p);
    }
    std::expected<void, WindowError> setInnerSize(PhysicalSize size) override { return window_.setInnerSize(size); }
    std::expected<void, WindowError> maximize() override { return window_.maximize(); }
    std::expected<void, WindowError> setFullscreen(bool on) override { return window_.setFullscreen(on); }
    std::expected<void, WindowError> show() override {
        showAsked = true;
        return {};
    }
    std::expected<void, WindowError> setFocus() override {
        focusAsked = true;
        return {};
    }
    const config::WindowConfig& config() const override { return window_.config(); }
    std::expected<double, WindowError> scaleFactor() const override { return window_.scaleFactor(); }
    std::expected<void, WindowError> hide() override {
        showAsked = false;
        return {};
    }
    void close() override { window_.close(); }
    void ask(const Question& question, std::function<void(bool)> answer) override {
        window_.ask(question, std::move(answer));
    }
    void loadStartPage(const std::string& definitionUrl, const std::string& startUrl) override {
        window_.loadStartPage(definitionUrl, startUrl);
    }
    std::string currentUrl() const override { return window_.currentUrl(); }
    void reload() override { window_.reload(); }
    std::string documentTitle() const override { return window_.documentTitle(); }
    void evaluateScript(const std::string& script,
                        std::function<void(std::expected<std::string, std::string>)> done) override {
        window_.evaluateScript(script, std::move(done));
    }

private:
    Window& window_;
};

}  // namespace

// A start URL that is not absolute names a page of the embedded page set.
std::string Application::startUrlFor(const std::string& url) const {
    if (url::parse(url)) return url;
    std::string path = url;
    while (path.starts_with('/')) path.erase(0, 1);
    return backend_->localOrigin() + "/" + path;
}

void Application::showAsDefined(Window& window) {
    if (window.config().visible) (void)window.show();
    if (window.config().visible && window.config().focus) (void)window.setFocus();
}

void Application::openPrepared(Window& window, const std::string& url) {
    window.loadStartPage(url, startUrlFor(url));
    // What the facilities asked for while the window waited, in the order a built window gets it.
    if (const auto held = heldBack_.extract(window.label())) {
        if (held.mapped().show) (void)window.show();
        if (held.mapped().focus) (void)window.setFocus();
    }
    showAsDefined(window);
}

std::expected<Window*, ShellError> Application::createWindow(WindowBuilder& builder, bool prepared) {
    BackendWindowSpec windowSpec;
    windowSpec.config = builder.config_;
    if (!prepared) windowSpec.startUrl = startUrlFor(windowSpec.config.url);
    // The facilities' page scripts share the bridge entry; the window's own scripts follow it.
    std::vector<std::string> facilityScripts;
    for (const auto& facility : facilities_) facilityScripts.push_back(facility->pageScript());
    if (backend_->bridgeIsolated()) {
        windowSpec.bridgeSenderScript = bridge_->senderScript(backend_->bridgeTransport());
        windowSpec.initializationScripts.push_back(bridge_->pageEntryScript(facilityScripts));
    } else {
        windowSpec.initializationScripts.push_back(bridge_->entryScript(facilityScripts, backend_->bridgeTransport()));
    }
    for (auto& script : builder.scripts_) windowSpec.initializationScripts.push_back(std::move(script));
    windowSpec.navigation = builder.policy_;
    const std::string label = windowSpec.config.label;
    windowSpec.bridge = [this, label](std::string_view request, std::string_view pageUrl) {
        return bridge_->handle(request, pageUrl, label);
    };
    windowSpec.onEvent = [this, label](const WindowEvent& event) { dispatchEvent(label, event); };
    // An answer holds for the rest of the session, for that origin and kind of request, but only for an origin
    // the window keeps: a page the window would not navigate to gets no standing answer.
    windowSpec.onPermission = [this, label, keeps = builder.policy_](const PermissionRequest& request,
                                                                     std::function<void(bool)> answer) {
        const PermissionDecision decision = decidePermission(request);
        if (decision.immediate) return answer(*decision.immediate);
        if (const auto given = permissionAnswers_.recall(request)) return answer(*given);
        Window* window = findWindow(label);
        if (!window) return answer(false);
        const bool remembered = judgeNavigation(keeps, request.origin).outcome == NavigationOutcome::Window;
        window->ask(decision.question, [this, request, remembered, answer = std::move(answer)](bool allowed) {
            if (remembered) permissionAnswers_.remember(request, allowed);
            answer(allowed);
        });
    };
    windowSpec.onRendererGone = [this, label](RendererGone reason) {
        const char* what = reason == RendererGone::OutOfMemory    ? "ran out of memory"
                           : reason == RendererGone::Unresponsive ? "stopped responding"
                                                                  : "crashed";
        logLine(std::string("the page's web process ") + what + "; reloading");
        if (Window* window = findWindow(label)) window->reload();
    };

    auto window = backend_->createWindow(std::move(windowSpec));
    if (!window) return std::unexpected(window.error());
    Window* created = window->get();
    windows_.push_back(std::move(*window));
    // The window is shown only now, after the facilities (the saved geometry) have had their say, so it
    // appears once, in its place.
    if (!prepared) {
        for (auto& facility : facilities_) facility->onWindowReady(*this, *created);
        showAsDefined(*created);
        return created;
    }
    WaitingWindow waiting(*created);
    for (auto& facility : facilities_) facility->onWindowReady(*this, waiting);
    heldBack_[created->label()] = {waiting.showAsked, waiting.focusAsked};
    return created;
}

Window* Application::findWindow(std::string_view label) const {
    const auto it = std::ranges::find_if(windows_, [&](const auto& w) { return w->label() == label; });
    return it == windows_.end() ? nullptr : it->get();
}

void Application::dispatchEvent(const std::string& label, const WindowEvent& event) {
    const auto it = std::ranges::find_if(windows_, [&](const auto& w) { return w->label() == label; });
    if (it == windows_.end()) return;
    for (auto& facility : facilities_) facility->onWindowEvent(*this, **it, event);
    if (event.kind == WindowEvent::Kind::Destroyed) {
        // The backend is inside the window's own callback: release the window after it has returned.
        auto owned = std::make_shared<std::unique_ptr<Window>>(std::move(*it));
        windows_.erase(it);
        backend_->postToMainThread([owned] { owned->reset(); });
        if (windows_.empty() && !exiting_) {
            exiting_ = true;
            backend_->quit(0);
        }
    }
}

void Application::failSetup(std::string error) {
    setupError_ = std::move(error);
    exiting_ = true;
    backend_->quit(fatalExitStatus);
}

int Application::run() {
    // Another process of the program has the window: nothing to show, nothing to keep.
    if (backend_->handedOver()) return 0;
    const int status = backend_->run([this] {
        if (!setup_) return;
        if (auto ready = setup_(*this); !ready) failSetup(ready.error());
    });
    exiting_ = true;
    if (!setupError_)
        for (auto& facility : facilities_) facility->onExit(*this);
    return status;
}

}  // namespace kavora::shell
