#pragma once
// One GTK window with its WebKitGTK webview.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <optional>

#include "shell/backend.hpp"
#include "shell/download_policy.hpp"
#include "shell/gtk/download_notice.hpp"
#include "shell/gtk/find_bar.hpp"
#include "shell/load_failure.hpp"
#include "shell/page_controller.hpp"
#include "shell/page_dialogs.hpp"
#include "shell/random_key.hpp"
#include "support/glib.hpp"

namespace kavora::shell::gtk {

// The script world of the bridge's channel and its sender script.
inline constexpr const char* bridgeWorld = "kavora-bridge";

// What the backend decides for a window's webview.
struct WebViewSetup {
    WebKitWebContext* context = nullptr;
    WebKitWebView* related = nullptr;  // a webview whose web process to join (with its context), or null
    bool softwareRendering = false;    // composite on the CPU, with WebKit's own renderer
    // Where the windows' navigation rules are compiled to (see webkit/navigation_rules.hpp); null: no rules.
    WebKitUserContentFilterStore* ruleStore = nullptr;
};

// Settings the backend's choices make for every webview.
void applySetup(WebKitSettings* settings, const WebViewSetup& setup);

// Answers each modal dialog that `owner` has (a page's dialog, a permission prompt, the print dialog) as a
// dismissal: its "Cancel". While one is up, GTK drops a request to close `owner` itself, for good.
void dismissModalsOf(GtkWindow* owner);

// Takes out of a context menu the items that would do nothing here: the window opens no other windows.
void removeDeadContextMenuItems(WebKitContextMenu* menu);

// What WebKitGTK does by itself: nothing of a browser window's keys, and it reports responses and the web process's
// responsiveness as they happen.
inline constexpr EngineCapabilities webKitGtkCapabilities{
    .browserKeys = false, .responseInspection = true, .responsivenessEvents = true};

// The GTK window maps WebKitGTK's signals to its PageController, which decides, and carries out the controller's
// commands on the webview (the controller's adapters).
class GtkBackendWindow final : public Window, private NativeWebview, private BrowserCommands, private RendererControl {
public:
    static std::expected<std::unique_ptr<Window>, ShellError> create(const WebViewSetup& setup,
                                                                     BackendWindowSpec windowSpec);
    ~GtkBackendWindow() override;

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

    void loadStartPage(const std::string& definitionUrl, const std::string& startUrl) override;
    std::string currentUrl() const override;
    void reload() override;
    std::string documentTitle() const override;
    void evaluateScript(const std::string& script,
                        std::function<void(std::expected<std::string, std::string>)> done) override;

private:
    explicit GtkBackendWindow(BackendWindowSpec windowSpec) : spec_(std::move(windowSpec)) {}
    void build(const WebViewSetup& setup);
    // Adds the navigation rules to the webview, compiled before by this or an earlier start of the program or
    // else now, and then loads the start page.
    void startWithNavigationRules(WebKitUserContentFilterStore* store);
    void useRules(WebKitUserContentFilter* filter);
    // Loads the start page once both it and the rules are there.
    void loadStartPageWhenReady();
    std::expected<GtkWindow*, WindowError> alive() const;

    // Signal handlers.
    static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
    static void onLoadChanged(WebKitWebView*, WebKitLoadEvent, gpointer);
    static void onLoadProgress(WebKitWebView*, GParamSpec*, gpointer);
    static gboolean showLoadProgress(gpointer);
    static gboolean onLoadFailed(WebKitWebView*, WebKitLoadEvent, gchar*, GError*, gpointer);
    static gboolean onLoadFailedWithTlsErrors(WebKitWebView*, gchar*, GTlsCertificate*, GTlsCertificateFlags, gpointer);
    static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
    static gboolean onPermissionRequest(WebKitWebView*, WebKitPermissionRequest*, gpointer);
    static gboolean onScriptDialog(WebKitWebView*, WebKitScriptDialog*, gpointer);
    static gboolean onShowNotification(WebKitWebView*, WebKitNotification*, gpointer);
    static void onDownloadStarted(WebKitWebContext*, WebKitDownload*, gpointer);
    static gboolean onScriptMessage(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*, gpointer);
    static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
    static void onResponsivenessChanged(WebKitWebView*, GParamSpec*, gpointer);
    static gboolean onConfigure(GtkWidget*, GdkEventConfigure*, gpointer);
    static gboolean flushConfigure(gpointer);
    static gboolean onDelete(GtkWidget*, GdkEvent*, gpointer);
    static void onWebViewClose(WebKitWebView*, gpointer);
    static gboolean closeWithoutAnswer(gpointer);
    void closeNow();
    static void onDestroy(GtkWidget*, gpointer);
    static gboolean onKeyPress(GtkWidget*, GdkEventKey*, gpointer);
    static gboolean onScroll(GtkWidget*, GdkEventScroll*, gpointer);
    static gboolean onButtonPress(GtkWidget*, GdkEventButton*, gpointer);
    static gboolean onContextMenu(WebKitWebView*, WebKitContextMenu*, GdkEvent*, WebKitHitTestResult*, gpointer);

    // The controller's adapters.
    void load(const std::string& url) override;
    void reload(bool bypassCache) override;
    void goInHistory(int direction) override;
    double zoomLevel() const override;
    void setZoomLevel(double level) override;
    void openFind() override;
    void findStep(int direction) override;
    bool findOpen() const override;
    void closeFind() override;
    void print() override;
    bool rendererResponsive() const override;
    void terminateRenderer() override;
    std::uint64_t startTimer(std::chrono::milliseconds delay, std::function<void()> work) override;
    void cancelTimer(std::uint64_t id) override;
    void cancelAllTimers();

    void emit(const WindowEvent& event) const;
    std::optional<url::Url> refusedTarget(const char* text) const;
    void refuse(const url::Url& target);
    // A frame's response that WebKit would save: false (ignored, logged) when the download policy refuses it.
    bool admitsFrameDownload(WebKitResponsePolicyDecision* decision);
    // A download that has started: false (to be cancelled, logged) when the download policy refuses it.
    bool admitsDownload(WebKitDownload* download);

    BackendWindowSpec spec_;
    GtkWindow* window_ = nullptr;  // owned by GTK (toplevel); null once destroyed
    WebKitWebView* webView_ = nullptr;
    support::GObjectPtr<WebKitUserContentManager> content_;
    GtkOverlay* overlay_ = nullptr;  // the window's child: the webview, with notices over it
    std::unique_ptr<DownloadNotice> downloads_;
    std::unique_ptr<FindBar> findBar_;
    // A slim bar at the top while a load takes more than a moment; a quick one shows nothing.
    GtkProgressBar* loadProgress_ = nullptr;
    guint loadProgressSource_ = 0;
    static constexpr guint loadProgressDelayMs = 500;
    WebKitWebContext* webContext_ = nullptr;  // shared by the windows; outlives them
    gulong downloadHandler_ = 0;
    static constexpr guint configureSettleMs = 100;
    guint configureSource_ = 0;
    // The person's close asks the page first (beforeunload), as leaving it any other way does.
    bool closeAsked_ = false;          // the page was asked whether it may be left, for a close
    bool leaveQuestionShown_ = false;  // its "Leave this page?" dialog is up: the person decides
    bool stoppingDownloads_ = false;   // the person was asked about the downloads of this close
    bool closeConfirmed_ = false;      // close without asking: the page agreed, or the program ends
    guint closeFallback_ = 0;          // a renderer that stops answering does not keep the window open
    static constexpr guint closeAnswerWaitMs = 1000;
    std::unique_ptr<PageController> controller_;
    // The page's alert, confirm and prompt: which document asked, and whether the person stopped its dialogs.
    const std::string dialogKey_ = randomKey();
    PageDialogs pageDialogs_;
    // The controller's timers: its id -> the main loop's source.
    std::map<std::uint64_t, guint> timers_;
    std::uint64_t lastTimer_ = 0;
    PhysicalPosition lastPosition_;
    bool movedWhileMaximized_ = false;
    PhysicalSize lastSize_;
    // True once the navigation rules are in place: refused top-level loads are then blocked before they are sent.
    bool rulesActive_ = false;
    // True once the rules are in place or known to be missing: the start page may load from then on.
    bool rulesSettled_ = false;
    // The latest navigations, each with whether it came with a person's gesture, newest last: WebKit tells the
    // gesture only when it asks about the navigation, and a frame's download is judged later, at its response.
    RecentNavigations recentNavigations_;
    // The addresses of the latest answers let through to be saved, judged at their response.
    std::vector<std::string> judgedDownloads_;
    // Follows the window; the rule store's callbacks hold a weak reference, as they may come after the window went.
    std::shared_ptr<GtkBackendWindow*> self_ = std::make_shared<GtkBackendWindow*>(this);
    // The top-level target that was refused and handed on, whose load may still fail (its address).
    std::optional<std::string> refusedLoad_;
    // The last refused target of a redirect let through since the top-level load began.
    std::optional<url::Url> refusedRedirect_;
};

}  // namespace kavora::shell::gtk
