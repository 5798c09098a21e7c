#include "shell/facilities/window_state_facility.hpp"

#include <optional>

#include "shell/application.hpp"
#include "window_state/window_state_store.hpp"

namespace kavora::shell {
namespace {

class WindowStateFacility final : public Facility {
public:
    std::string_view name() const override { return "window-state"; }

    std::expected<void, std::string> onRegister(Application& app) override {
        // The file is read now, before any window exists; a missing or damaged file is an empty table.
        store_.emplace(window_state::stateFileFor(app.config().identifier));
        return {};
    }

    void onWindowReady(Application&, Window& window) override { store_->onWindowReady(window); }

    void onWindowEvent(Application&, Window& window, const WindowEvent& event) override {
        switch (event.kind) {
            case WindowEvent::Kind::CloseRequested:
                store_->onCloseRequested(window);
                break;
            case WindowEvent::Kind::Moved:
                store_->onMoved(window, event.position);
                break;
            case WindowEvent::Kind::Resized:
                store_->onResized(window, event.size);
                break;
            case WindowEvent::Kind::Destroyed:
                break;
        }
    }

    void onExit(Application& app) override { persistOpenWindows(app); }

    // The place of every open window is written now: the process may not live to see its windows closed.
    void onEndRequested(Application& app) override { persistOpenWindows(app); }

    // The windows' last moves and resizes are in the table already; a window query would need the display.
    void onDisplayLost(Application&) override { (void)store_->persistRecorded(); }

private:
    void persistOpenWindows(Application& app) {
        const auto windows = app.windows();
        const std::vector<window_state::Window*> open(windows.begin(), windows.end());
        (void)store_->persist(open);  // silent: a failed save leaves the previous file as it was
    }

    std::optional<window_state::WindowStateStore> store_;
};

}  // namespace

std::unique_ptr<Facility> makeWindowStateFacility() {
    return std::make_unique<WindowStateFacility>();
}

}  // namespace kavora::shell
