/*
 * Implements the controller object that a host uses to place, show, zoom and close a webview,
 * backed by a real child window that paints a short summary of the page. COM calls reach the
 * methods through the MethodTable built in table(); the methods update the fields, write to
 * Runtime's log and adjust the surface window. The controller owns its WebView and detaches it on
 * Close or destruction, because the host may still hold references to it. The surface may vanish
 * earlier, together with its parent, so its window procedure clears surface_ and code using the
 * handle checks it first.
 */
#include "controller.hpp"

#include <cstdio>

#include "binder.hpp"
#include "environment.hpp"
#include "runtime.hpp"
#include "text.hpp"
#include "webview.hpp"

namespace kavora::standin {
namespace {

// Used both to register the class and to create the window; the two must match or creation fails.
constexpr wchar_t surfaceClassName[] = L"KavoraStandinSurface";

// Writes the four edges, not a position and size, in the order left, top, right, bottom.
std::string rectText(const RECT& r) {
    return std::to_string(r.left) + " " + std::to_string(r.top) + " " + std::to_string(r.right) + " " +
           std::to_string(r.bottom);
}

// The handle comes from the host and its window may be gone by now, so a null or dead handle gives
// an empty title.
std::string windowTitle(HWND window) {
    if (window == nullptr || !IsWindow(window)) return "";
    // One character more than the title, because GetWindowTextW also writes a terminating null. A
    // title of 5 needs 6; the resize below then cuts it to the length actually copied.
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return utf8(text);
}

}  // namespace

Controller::Controller(Environment& environment, HWND parentWindow)
    : ComObject("Controller", table()), parent(parentWindow) {
    // The new webview gets a reference to this controller, which is why both close() and the
    // destructor detach it.
    webview_ = make<WebView>(environment, *this);
    HMODULE module = nullptr;
    // Finds the module that contains this code, which may be a DLL and not the program itself. The
    // reference count stays unchanged, so there is no handle to release.
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                       reinterpret_cast<LPCWSTR>(&Controller::surfaceProcedure), &module);
    WNDCLASSW surfaceClass{};
    surfaceClass.lpfnWndProc = &Controller::surfaceProcedure;
    surfaceClass.hInstance = module;
    surfaceClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    surfaceClass.lpszClassName = surfaceClassName;
    RegisterClassW(&surfaceClass);  // fails harmlessly when registered already
    // The last argument hands this object to surfaceProcedure through WM_NCCREATE. The window
    // starts with no area and gets its size from put_Bounds. If creation fails the handle is null,
    // and the methods then keep only their state.
    surface_ = CreateWindowExW(0, surfaceClassName, L"WebView2 stand-in", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0,
                               0, 0, parent, nullptr, module, this);
}

Controller::~Controller() {
    // DestroyWindow sends WM_NCDESTROY before it returns, and the window procedure then writes to
    // this object, so this has to happen while the controller still exists.
    if (surface_ != nullptr) DestroyWindow(surface_);
    if (webview_) webview_->detach();
}

// Built on first use and shared by all controllers. Names are bound under the interface that
// declares them, hence the switches with in(). Visibility, bounds, zoom and parent have their own
// put methods because setting them has effects beyond storing the value.
const MethodTable& Controller::table() {
    static const MethodTable table = [] {
        MethodTable t(abi::Interface::ICoreWebView2Controller3);
        Binder<Controller>(t, "ICoreWebView2Controller")
            .get("IsVisible", &Controller::visible)
            .method<&Controller::putIsVisible>("put_IsVisible")
            .get("Bounds", &Controller::bounds)
            .method<&Controller::putBounds>("put_Bounds")
            .get("ZoomFactor", &Controller::zoom)
            .method<&Controller::putZoomFactor>("put_ZoomFactor")
            .event("ZoomFactorChanged", &Controller::zoomFactorChanged)
            .method<&Controller::setBoundsAndZoomFactor>("SetBoundsAndZoomFactor")
            .method<&Controller::moveFocus>("MoveFocus")
            .event("MoveFocusRequested", &Controller::moveFocusRequested)
            .event("GotFocus", &Controller::gotFocus)
            .event("LostFocus", &Controller::lostFocus)
            .event("AcceleratorKeyPressed", &Controller::acceleratorKeyPressed)
            .get("ParentWindow", &Controller::parent)
            .method<&Controller::putParentWindow>("put_ParentWindow")
            .method<&Controller::notifyParentWindowPositionChanged>("NotifyParentWindowPositionChanged")
            .method<&Controller::close>("Close")
            .method<&Controller::getCoreWebView2>("get_CoreWebView2")
            .in("ICoreWebView2Controller2")
            .property("DefaultBackgroundColor", &Controller::defaultBackgroundColor)
            .in("ICoreWebView2Controller3")
            .property("RasterizationScale", &Controller::rasterizationScale)
            .property("ShouldDetectMonitorScaleChanges", &Controller::shouldDetectMonitorScaleChanges)
            .event("RasterizationScaleChanged", &Controller::rasterizationScaleChanged)
            .property("BoundsMode", &Controller::boundsMode);
        return t;
    }();
    return table;
}

HRESULT Controller::putIsVisible(BOOL isVisible) {
    visible = isVisible;
    Runtime::get().log("call put_IsVisible " + std::string(isVisible ? "1" : "0"));
    // SW_SHOWNA shows the surface without activating it, so making it visible does not take the
    // activation from the host's window.
    if (surface_ != nullptr) ShowWindow(surface_, isVisible ? SW_SHOWNA : SW_HIDE);
    return S_OK;
}

HRESULT Controller::putBounds(RECT newBounds) {
    bounds = newBounds;
    Runtime::get().log("call put_Bounds " + rectText(bounds));
    // The bounds are edges while MoveWindow wants a size: 10, 20, 110, 70 becomes a window at 10,
    // 20 that is 100 wide and 50 high.
    if (surface_ != nullptr)
        MoveWindow(surface_, bounds.left, bounds.top, bounds.right - bounds.left, bounds.bottom - bounds.top, TRUE);
    return S_OK;
}

HRESULT Controller::putZoomFactor(double newZoom) {
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    // A refused call is not logged.
    if (!(newZoom > 0)) return E_INVALIDARG;
    Runtime::get().log("call put_ZoomFactor " + std::to_string(newZoom));
    Runtime::get().action("zoom " + std::to_string(newZoom));
    // Setting the current zoom again is recorded as a call and an action but raises no event.
    if (newZoom == zoom) return S_OK;
    zoom = newZoom;
    repaint();
    Runtime::get().log("event ZoomFactorChanged");
    // Fired after zoom has been stored, so a handler that reads the factor back gets the new one.
    // The event has no arguments object, so null is passed.
    zoomFactorChanged.fire(as<abi::ICoreWebView2Controller>(), static_cast<::IUnknown*>(nullptr));
    return S_OK;
}

// The bounds are applied first; when the zoom is then refused, the new bounds stay in effect and
// the caller gets E_INVALIDARG.
HRESULT Controller::setBoundsAndZoomFactor(RECT newBounds, double newZoom) {
    const HRESULT status = putBounds(newBounds);
    return FAILED(status) ? status : putZoomFactor(newZoom);
}

// The reason is only logged; whatever it is, the focus goes to the surface itself.
HRESULT Controller::moveFocus(abi::COREWEBVIEW2_MOVE_FOCUS_REASON reason) {
    Runtime::get().log("call MoveFocus " + std::to_string(static_cast<int>(reason)));
    Runtime::get().action("move-focus");
    if (surface_ != nullptr) SetFocus(surface_);
    return S_OK;
}

HRESULT Controller::putParentWindow(HWND newParent) {
    Runtime::get().log("call put_ParentWindow " + hexHandle(newParent));
    parent = newParent;
    if (surface_ != nullptr) SetParent(surface_, newParent);
    return S_OK;
}

HRESULT Controller::notifyParentWindowPositionChanged() {
    Runtime::get().log("call NotifyParentWindowPositionChanged");
    return S_OK;
}

HRESULT Controller::close() {
    Runtime::get().log("call Close");
    Runtime::get().action("close");
    // A repeated Close is still logged and recorded, but changes nothing and succeeds.
    if (closed) return S_OK;
    closed = true;
    if (surface_ != nullptr) DestroyWindow(surface_);
    surface_ = nullptr;
    // Only detached, not released: webview_ keeps its reference until the controller is destroyed.
    if (webview_) webview_->detach();
    return S_OK;
}

// Copying webview_ adds a reference, and detachAs passes that one to the caller, who must release
// it. After Close the call still succeeds but yields null.
HRESULT Controller::getCoreWebView2(abi::ICoreWebView2** out) {
    if (out == nullptr) return E_POINTER;
    *out = closed ? nullptr : Ref<WebView>(webview_).detachAs<abi::ICoreWebView2>();
    return S_OK;
}

// Only marks the surface as outdated; the drawing happens later, when WM_PAINT arrives.
void Controller::repaint() {
    if (surface_ != nullptr) InvalidateRect(surface_, nullptr, TRUE);
}

std::string Controller::stateText() const {
    std::string text;
    text += "bounds " + rectText(bounds) + "\n";
    text += "visible " + std::string(visible ? "1" : "0") + "\n";
    text += "zoom " + std::to_string(zoom) + "\n";
    text += "parent-window " + hexHandle(parent) + "\n";
    text += "parent-title " + windowTitle(parent) + "\n";
    // Can differ from "visible" above, which is what the host asked for: IsWindowVisible also
    // needs every parent window to be shown.
    text += "surface-visible " + std::string(surface_ != nullptr && IsWindowVisible(surface_) ? "1" : "0") + "\n";
    text += "closed " + std::string(closed ? "1" : "0") + "\n";
    // Eight hexadecimal digits and the terminating null fit easily. Alpha comes first, so opaque
    // black reads ff000000.
    char color[16];
    std::snprintf(color, sizeof color, "%02x%02x%02x%02x", defaultBackgroundColor.A, defaultBackgroundColor.R,
                  defaultBackgroundColor.G, defaultBackgroundColor.B);
    text += "default-background " + std::string(color) + "\n";
    return text;
}

void Controller::paint(HDC context) const {
    RECT area;
    GetClientRect(surface_, &area);
    FillRect(context, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    // A frame shows the surface's bounds on a screenshot.
    FrameRect(context, &area, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
    SetBkMode(context, TRANSPARENT);
    std::wstring lines = L"WebView2 stand-in\n";
    if (const WebView* view = webview_.get()) {
        const Document& document = view->document();
        lines += L"Source: " + view->source() + L"\n";
        lines += L"Title: " + view->title() + L"\n";
        lines += L"Document: " + std::to_wstring(document.status) + L" " + utf16(document.reason) + L", " +
                 std::to_wstring(document.body.size()) + L" bytes\n";
        // Adding 0.5 before the cast rounds to the nearest percent: 1.256 gives 126.1 and is shown
        // as 126%.
        lines += L"Zoom: " + std::to_wstring(static_cast<int>(zoom * 100 + 0.5)) + L"%\n";
        if (!view->crashText().empty()) lines += utf16(view->crashText()) + L"\n";
    }
    // Done after the frame is drawn, so the text keeps 12 pixels of distance from it on each side.
    InflateRect(&area, -12, -12);
    // DT_NOPREFIX keeps an ampersand in a URI or title visible; otherwise it would underline the
    // character after it.
    DrawTextW(context, lines.c_str(), -1, &area, DT_LEFT | DT_TOP | DT_NOPREFIX | DT_WORDBREAK);
}

LRESULT CALLBACK Controller::surfaceProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        // Ties the window to its controller. For messages before this one and after WM_NCDESTROY
        // the stored pointer is null, hence the checks of self.
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* self = reinterpret_cast<Controller*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
        case WM_PAINT: {
            PAINTSTRUCT paintStruct;
            // BeginPaint and EndPaint are needed even without a controller, since they mark the
            // area as painted; otherwise Windows would keep sending WM_PAINT.
            HDC context = BeginPaint(window, &paintStruct);
            if (self != nullptr) self->paint(context);
            EndPaint(window, &paintStruct);
            return 0;
        }
        case WM_NCDESTROY:
            // The parent went away (or Close): the surface is gone.
            if (self != nullptr) self->surface_ = nullptr;
            // Cuts the link to the controller, so a later message for this window cannot reach an
            // object that may be gone.
            SetWindowLongPtrW(window, GWLP_USERDATA, 0);
            break;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace kavora::standin
