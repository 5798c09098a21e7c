#pragma once
// One GTK window with its WebKitGTK webview.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <optional>

#include "shell/backend.hpp"
#include "shell/gtk/gobject_ptr.hpp"

namespace kavora::shell::gtk {

// What the backend decides for a window's webview.
struct WebViewSetup {
    WebKitWebContext* context = nullptr;
    WebKitWebView* related = nullptr;  // a webview whose web process to join (with its context), or null
    bool softwareRendering = false;    // composite on the CPU, with WebKit's own renderer
};

// Settings the backend's choices make for every webview.
void applySetup(WebKitSettings* settings, const WebViewSetup& setup);

class GtkShellWindow final : public Window {
public:
    static std::expected<std::unique_ptr<Window>, ShellError> create(const WebViewSetup& setup, BackendWindowSpec windowSpec);
    ~GtkShellWindow() override;

    const std::string& label() const override { return spec_.config.label; }
    const config::WindowConfig& config() const override { return spec_.config; }

    std::expected<PhysicalSize, WindowError> innerSize() const override;
    std::expected<PhysicalPosition, WindowError> outerPosition() const override;
    std::expected<bool, WindowError> isMaximized() const override;
    std::expected<bool, WindowError> isMinimized() const override;
    std::expected<bool, WindowError> isVisible() const override;
    std::expected<bool, WindowError> isDecorated() const override;
    std::expected<bool, WindowError> isFullscreen() const override;
    std::expected<double, WindowError> scaleFactor() const override;
    std::expected<std::vector<Monitor>, WindowError> monitors() const override;

    std::expected<void, WindowError> setDecorations(bool decorated) override;
    std::expected<void, WindowError> setOuterPosition(PhysicalPosition position) override;
    std::expected<void, WindowError> setInnerSize(PhysicalSize size) override;
    std::expected<void, WindowError> maximize() override;
    std::expected<void, WindowError> setFullscreen(bool fullscreen) override;
    std::expected<void, WindowError> show() override;
    std::expected<void, WindowError> hide() override;
    std::expected<void, WindowError> setFocus() override;
    void close() override;
    void ask(const Question& question, std::function<void(bool)> answer) override;

    std::string currentUrl() const override;
    void reload() override;
    std::string documentTitle() const override;
    void evaluateScript(const std::string& script,
                        std::function<void(std::expected<std::string, std::string>)> done) override;

private:
    explicit GtkShellWindow(BackendWindowSpec windowSpec) : spec_(std::move(windowSpec)) {}
    void build(const WebViewSetup& setup);
    std::expected<GtkWindow*, WindowError> alive() const;

    // Signal handlers.
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest*, gpointer);
    static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    static gboolean onConfigure(GtkWidget*, GdkEventConfigure*, gpointer);
    static gboolean flushConfigure(gpointer);
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer);
    static void onDestroy(GtkWidget*, gpointer);
    static gboolean onKeyPress(GtkWidget*, GdkEventKey*, gpointer);
    static gboolean onScroll(GtkWidget*, GdkEventScroll*, gpointer);

    void emit(const WindowEvent& event) const;
    std::optional<url::Url> refusedTarget(const char* text) const;
    void refuse(const url::Url& target) const;

    BackendWindowSpec spec_;
    GtkWindow* window_ = nullptr;  // owned by GTK (toplevel); null once destroyed
    WebKitWebView* webView_ = nullptr;
    GObjectPtr<WebKitUserContentManager> content_;
    static constexpr guint configureSettleMs = 100;
    guint configureSource_ = 0;
    PhysicalPosition lastPosition_;
    bool movedWhileMaximized_ = false;
    PhysicalSize lastSize_;
    // The top-level load that was refused and is being stopped (its address).
    std::optional<std::string> refusedLoad_;
    // Navigations asked for since the last top-level load event, and the refused web target among them.
    int navigationsSinceLoadEvent_ = 0;
    std::optional<url::Url> lastRefusedTarget_;
};

}  // namespace kavora::shell::gtk
