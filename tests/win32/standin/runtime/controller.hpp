#pragma once
// The controller: the webview's place in the host's window. Its surface is a child window of the parent that
// paints what the stand-in shows (its name, the source, the title, the document's size), so that a screenshot
// of the host says what is loaded.

#include <windows.h>

#include <string>

#include "com_object.hpp"
#include "events.hpp"

namespace kavora::standin {

struct Environment;
class WebView;

class Controller final : public ComObject {
public:
    Controller(Environment& environment, HWND parent);
    ~Controller() override;
    static const MethodTable& table();

    // Repaints the surface (after the document, the source or the title changed).
    void repaint();
    // "bounds ..." and the other controller lines of the state command.
    std::string stateText() const;
    WebView* webview() const { return webview_.get(); }

    // The methods of the served interface, by the names of the facts.
    HRESULT putIsVisible(BOOL visible);
    HRESULT putBounds(RECT bounds);
    HRESULT putZoomFactor(double zoom);
    HRESULT setBoundsAndZoomFactor(RECT bounds, double zoom);
    HRESULT moveFocus(abi::COREWEBVIEW2_MOVE_FOCUS_REASON reason);
    HRESULT putParentWindow(HWND parent);
    HRESULT notifyParentWindowPositionChanged();
    HRESULT close();
    HRESULT getCoreWebView2(abi::ICoreWebView2** out);

    BOOL visible = TRUE;
    RECT bounds{};
    double zoom = 1.0;
    HWND parent = nullptr;
    abi::COREWEBVIEW2_COLOR defaultBackgroundColor{255, 255, 255, 255};
    double rasterizationScale = 1.0;
    BOOL shouldDetectMonitorScaleChanges = TRUE;
    abi::COREWEBVIEW2_BOUNDS_MODE boundsMode = abi::COREWEBVIEW2_BOUNDS_MODE_USE_RAW_PIXELS;
    bool closed = false;

    EventHandlers<abi::ICoreWebView2ZoomFactorChangedEventHandler> zoomFactorChanged;
    EventHandlers<abi::ICoreWebView2MoveFocusRequestedEventHandler> moveFocusRequested;
    EventHandlers<abi::ICoreWebView2FocusChangedEventHandler> gotFocus;
    EventHandlers<abi::ICoreWebView2FocusChangedEventHandler> lostFocus;
    EventHandlers<abi::ICoreWebView2AcceleratorKeyPressedEventHandler> acceleratorKeyPressed;
    EventHandlers<abi::ICoreWebView2RasterizationScaleChangedEventHandler> rasterizationScaleChanged;

private:
    static LRESULT CALLBACK surfaceProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void paint(HDC context) const;

    HWND surface_ = nullptr;
    Ref<WebView> webview_;
};

}  // namespace kavora::standin
