#pragma once
// A window for the store's tests: its geometry and flags are plain fields, its monitors are scripted, any call
// can be made to fail, and the calls that change it are logged in order.

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "window_state/window.hpp"

namespace kavora::window_state::test {

class FakeWindow : public Window {
public:
    std::string name = "main";
    PhysicalSize inner{1400, 900};
    PhysicalPosition outer{260, 90};
    bool maximized = false, minimized = false, visible = true, decorated = true, fullscreen = false;
    std::vector<Monitor> screens{{{0, 0}, {1920, 1080}, "primary"}};

    std::set<std::string> failing;  // names of calls that fail, e.g. "isMinimized"
    std::vector<std::string> log;   // every call that changes the window, with its arguments
    // Called after each change, with the call's name: lets a test deliver the events a window system sends.
    std::function<void(const std::string&)> afterChange;

    const std::string& label() const override { return name; }
    WindowResult<PhysicalSize> innerSize() const override { return answer("innerSize", inner); }
    WindowResult<PhysicalPosition> outerPosition() const override { return answer("outerPosition", outer); }
    WindowResult<bool> isMaximized() const override { return answer("isMaximized", maximized); }
    WindowResult<bool> isMinimized() const override { return answer("isMinimized", minimized); }
    WindowResult<bool> isVisible() const override { return answer("isVisible", visible); }
    WindowResult<bool> isDecorated() const override { return answer("isDecorated", decorated); }
    WindowResult<bool> isFullscreen() const override { return answer("isFullscreen", fullscreen); }
    WindowResult<std::vector<Monitor>> monitors() const override { return answer("monitors", screens); }

    WindowResult<void> setDecorations(bool value) override {
        return change("setDecorations", value ? "true" : "false", [&] { decorated = value; });
    }
    WindowResult<void> setOuterPosition(PhysicalPosition p) override {
        return change("setOuterPosition", std::to_string(p.x) + "," + std::to_string(p.y), [&] { outer = p; });
    }
    WindowResult<void> setInnerSize(PhysicalSize s) override {
        return change("setInnerSize", std::to_string(s.width) + "x" + std::to_string(s.height), [&] { inner = s; });
    }
    WindowResult<void> maximize() override {
        return change("maximize", "", [&] { maximized = true; });
    }
    WindowResult<void> setFullscreen(bool value) override {
        return change("setFullscreen", value ? "true" : "false", [&] { fullscreen = value; });
    }
    WindowResult<void> show() override {
        return change("show", "", [&] { visible = true; });
    }
    WindowResult<void> setFocus() override {
        return change("setFocus", "", [] {});
    }

private:
    template <typename T>
    WindowResult<T> answer(const std::string& call, const T& value) const {
        if (failing.contains(call)) return std::unexpected(WindowError{call + " failed"});
        return value;
    }

    template <typename Apply>
    WindowResult<void> change(const std::string& call, const std::string& arguments, Apply apply) {
        if (failing.contains(call)) return std::unexpected(WindowError{call + " failed"});
        log.push_back(arguments.empty() ? call : call + " " + arguments);
        apply();
        if (afterChange) afterChange(call);
        return {};
    }
};

}  // namespace kavora::window_state::test
