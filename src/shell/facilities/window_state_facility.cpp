#include "shell/facilities/window_state_facility.hpp"

#include <optional>

#include "shell/application.hpp"
#include "window_state/window_state_store.hpp"

namespace kavora::shell {
namespace {

template <class T>
window_state::WindowResult<T> convert(const std::expected<T, WindowError>& result) {
    if (!result) return std::unexpected(window_state::WindowError{result.error().message});
    return *result;
}

window_state::WindowResult<void> convert(const std::expected<void, WindowError>& result) {
    if (!result) return std::unexpected(window_state::WindowError{result.error().message});
    return {};
}

// A shell window as the store sees it.
class StoreWindow final : public window_state::Window {
public:
    explicit StoreWindow(shell::Window& window) : window_(window) {}

    std::string label() const override { return window_.label(); }
    window_state::WindowResult<window_state::PhysicalSize> innerSize() const override {
        const auto size = window_.innerSize();
        if (!size) return std::unexpected(window_state::WindowError{size.error().message});
        return window_state::PhysicalSize{size->width, size->height};
    }
    window_state::WindowResult<window_state::PhysicalPosition> outerPosition() const override {
        const auto position = window_.outerPosition();
        if (!position) return std::unexpected(window_state::WindowError{position.error().message});
        return window_state::PhysicalPosition{position->x, position->y};
    }
    window_state::WindowResult<bool> isMaximized() const override { return convert(window_.isMaximized()); }
    window_state::WindowResult<bool> isMinimized() const override { return convert(window_.isMinimized()); }
    window_state::WindowResult<bool> isVisible() const override { return convert(window_.isVisible()); }
    window_state::WindowResult<bool> isDecorated() const override { return convert(window_.isDecorated()); }
    window_state::WindowResult<bool> isFullscreen() const override { return convert(window_.isFullscreen()); }
    window_state::WindowResult<std::vector<window_state::Monitor>> monitors() const override {
        const auto monitors = window_.monitors();
        if (!monitors) return std::unexpected(window_state::WindowError{monitors.error().message});
        std::vector<window_state::Monitor> out;
        for (const Monitor& m : *monitors)
            out.push_back({{m.position.x, m.position.y}, {m.size.width, m.size.height}});
        return out;
    }
    window_state::WindowResult<void> setDecorations(bool decorated) override {
        return convert(window_.setDecorations(decorated));
    }
    window_state::WindowResult<void> setOuterPosition(window_state::PhysicalPosition p) override {
        return convert(window_.setOuterPosition({p.x, p.y}));
    }
    window_state::WindowResult<void> setInnerSize(window_state::PhysicalSize s) override {
        return convert(window_.setInnerSize({s.width, s.height}));
    }
    window_state::WindowResult<void> maximize() override { return convert(window_.maximize()); }
    window_state::WindowResult<void> setFullscreen(bool fullscreen) override {
        return convert(window_.setFullscreen(fullscreen));
    }
    window_state::WindowResult<void> show() override { return convert(window_.show()); }
    window_state::WindowResult<void> setFocus() override { return convert(window_.setFocus()); }

private:
    shell::Window& window_;
};

class WindowStateFacility final : public Facility {
public:
    std::string_view name() const override { return "window-state"; }

    std::expected<void, std::string> onRegister(Application& app) override {
        // The file is read now, before any window exists; a missing or damaged file is an empty table.
        store_.emplace(window_state::stateFileFor(app.config().identifier));
        return {};
    }

    void onWindowReady(Application&, Window& window) override {
        StoreWindow adapted(window);
        store_->onWindowReady(adapted);
    }

    void onWindowEvent(Application&, Window& window, const WindowEvent& event) override {
        StoreWindow adapted(window);
        switch (event.kind) {
            case WindowEvent::Kind::CloseRequested:
                store_->onCloseRequested(adapted);
                break;
            case WindowEvent::Kind::Moved:
                store_->onMoved(adapted, {event.position.x, event.position.y});
                break;
            case WindowEvent::Kind::Resized:
                store_->onResized(adapted, {event.size.width, event.size.height});
                break;
            case WindowEvent::Kind::Destroyed:
                break;
        }
    }

    void onExit(Application& app) override { persistOpenWindows(app); }

    // The place of every open window is written now: the process may not live to see its windows closed.
    void onEndRequested(Application& app) override { persistOpenWindows(app); }

private:
    void persistOpenWindows(Application& app) {
        std::vector<StoreWindow> adapted;
        for (Window* window : app.windows()) adapted.emplace_back(*window);
        std::vector<window_state::Window*> open;
        for (StoreWindow& window : adapted) open.push_back(&window);
        (void)store_->persist(open);  // silent: a failed save leaves the previous file as it was
    }

    std::optional<window_state::WindowStateStore> store_;
};

}  // namespace

std::unique_ptr<Facility> makeWindowStateFacility() { return std::make_unique<WindowStateFacility>(); }

}  // namespace kavora::shell
