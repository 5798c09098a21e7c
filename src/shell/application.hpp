#pragma once
// The application object of the window shell: facilities, windows, the set-up step, the event loop.

#include <any>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <typeindex>
#include <vector>

#include "config/app_config.hpp"
#include "permissions/permission_table.hpp"
#include "shell/backend.hpp"
#include "shell/facility.hpp"
#include "shell/navigation_policy.hpp"

namespace kavora::shell {

// The exit status of a shell that cannot start or cannot go on: its set-up failed, or a fatal report ended it.
inline constexpr int fatalExitStatus = 101;

class Application;

using SetupStep = std::function<std::expected<void, std::string>(Application&)>;

// A copyable handle to the application, safe to use from any thread.
class AppHandle {
public:
    // Runs `work` on the main thread, soon. Does nothing once the application is gone.
    void postToMainThread(std::function<void()> work) const;
    // Hands `task` to the shell's task runtime (worker threads).
    void spawnTask(std::function<void()> task) const;

    // State that a facility published with Application::manage; nullptr when there is none of that type.
    template <class T>
    std::shared_ptr<const T> state() const {
        return std::static_pointer_cast<const T>(stateOf(typeid(T)));
    }

    // Hides every window on the main thread. From another thread it waits until they are hidden, at most
    // about a second (a main thread that does not answer in that time is not waited for).
    void hideAllWindows() const;
    // Shows every window again, on the main thread; does not wait.
    void showAllWindows() const;

    // Ends the program the way the person would by closing its windows (each window is asked to close, so what
    // a close keeps is kept), and once the event loop has ended runs `afterLoop` on the main thread, before the
    // process ends. A page that keeps its window open keeps the program running; `afterLoop` then runs whenever
    // the loop ends. A later call replaces an earlier `afterLoop`.
    void endThen(std::function<void()> afterLoop) const;

    // The rest of a set-up step that waits for something (an answer from another thread) without holding the
    // event loop: runs `step` on the main thread, soon, unless the program is already ending (or gone). An error
    // it returns ends the loop as a failing set-up step does (Application::setupError).
    void continueSetup(SetupStep step) const;

private:
    friend class Application;
    struct Core;
    std::shared_ptr<const void> stateOf(std::type_index type) const;
    std::shared_ptr<Core> core_;
};

class WindowBuilder {
public:
    WindowBuilder& initializationScript(std::string script);
    WindowBuilder& navigationPolicy(NavigationPolicy policy);
    // Creates the window and its webview and starts loading the start URL. The window belongs to the
    // application; the pointer stays valid until the window is destroyed.
    std::expected<Window*, ShellError> build();
    // Creates the window and its webview as build() does, and the facilities have their say (its saved place),
    // but it stays hidden and loads nothing, so that its parts are made while the start page is not known yet:
    // a facility's request to show it or give it the focus is kept until Application::openPrepared gives it its
    // start page and shows it.
    std::expected<Window*, ShellError> prepare();

private:
    friend class Application;
    WindowBuilder(Application& app, config::WindowConfig config) : app_(&app), config_(std::move(config)) {}
    Application* app_;
    config::WindowConfig config_;
    std::vector<std::string> scripts_;
    NavigationPolicy policy_;
};

class ApplicationBuilder {
public:
    // `backend`: createPlatformBackend(), or a test's.
    explicit ApplicationBuilder(std::unique_ptr<Backend> backend);
    ApplicationBuilder& facility(std::unique_ptr<Facility> facility);
    ApplicationBuilder& setup(SetupStep step);
    ApplicationBuilder& pageServer(PageServer server);
    // Creates the event loop's backend, the shared state and the bridge, and registers the facilities in order.
    std::expected<std::unique_ptr<Application>, ShellError> build(const config::AppConfig& config,
                                                                  const permissions::PagePermissionTable& table);

private:
    std::unique_ptr<Backend> backend_;
    std::vector<std::unique_ptr<Facility>> facilities_;
    SetupStep setup_;
    PageServer pageServer_;
};

class Application {
public:
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    AppHandle handle() const { return handle_; }
    const config::AppConfig& config() const { return config_; }

    // Registers a facility while the application runs (main thread).
    std::expected<void, ShellError> registerFacility(std::unique_ptr<Facility> facility);
    // Publishes state for AppHandle::state<T>().
    template <class T>
    void manage(std::shared_ptr<const T> state) {
        manageState(typeid(T), std::move(state));
    }

    // A builder for a window from a definition; fails when a window with that label exists.
    std::expected<WindowBuilder, ShellError> windowBuilder(const config::WindowConfig& definition);
    std::vector<Window*> windows() const;
    // The window with this label; nullptr when there is none (any more).
    Window* findWindow(std::string_view label) const;
    // A window made by WindowBuilder::prepare starts loading `url` (absolute, or a path of the embedded page set)
    // and is shown as its definition says.
    void openPrepared(Window& window, const std::string& url);
    Backend& backend() { return *backend_; }

    // Returns 0 at once, doing nothing, when the backend handed the start over to a running instance.
    // Runs the event loop on this thread until the last window has closed (the set-up step runs once when the
    // loop is ready); then lets every facility finish. Returns the exit status. A failing set-up step ends the
    // loop at once and is returned through `setupError`.
    int run();
    // The set-up step's error when run() ended because of it.
    const std::optional<std::string>& setupError() const { return setupError_; }
    // What AppHandle::endThen asked to run after the loop; empty when nothing was asked.
    std::function<void()> afterLoop() const;

private:
    friend class ApplicationBuilder;
    friend class WindowBuilder;
    Application(const config::AppConfig& config, const permissions::PagePermissionTable& table,
                std::unique_ptr<Backend> backend);
    void manageState(std::type_index type, std::shared_ptr<const void> state);
    std::expected<Window*, ShellError> createWindow(WindowBuilder& builder, bool prepared);
    std::string startUrlFor(const std::string& url) const;
    static void showAsDefined(Window& window);
    void dispatchEvent(const std::string& label, const WindowEvent& event);
    void endAsClosed();
    void failSetup(std::string error);

    const config::AppConfig& config_;
    std::unique_ptr<Backend> backend_;
    std::unique_ptr<Bridge> bridge_;
    AppHandle handle_;
    std::vector<std::unique_ptr<Facility>> facilities_;
    std::vector<std::unique_ptr<Window>> windows_;
    SetupStep setup_;
    std::optional<std::string> setupError_;
    bool exiting_ = false;
    PermissionAnswers permissionAnswers_;
    // Of each window made by WindowBuilder::prepare that waits for its start page: whether the facilities asked
    // to show it and to give it the focus.
    struct HeldBack {
        bool show = false;
        bool focus = false;
    };
    std::map<std::string, HeldBack> heldBack_;
};

}  // namespace kavora::shell
