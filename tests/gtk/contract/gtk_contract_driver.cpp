// The page's part on Linux: a real page in WebKitGTK, served by a local HTTP server, driven by scripts.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <optional>

#include "background_process.hpp"
#include "contract_driver.hpp"
#include "glib_main_loop.hpp"
#include "temp_dir.hpp"

namespace kavora::shell::test {
namespace {

using namespace std::chrono_literals;

class GtkContractDriver final : public ContractDriver {
public:
    GtkContractDriver() {
        serviceUp();
        // Every webview's policy decisions, whichever handler decides them: the backend's own ends the emission.
        webViewClass_ = g_type_class_ref(WEBKIT_TYPE_WEB_VIEW);
        decidePolicy_ = g_signal_lookup("decide-policy", WEBKIT_TYPE_WEB_VIEW);
        hook_ = g_signal_add_emission_hook(decidePolicy_, 0, countNewWindowRequest, this, nullptr);
    }
    ~GtkContractDriver() override {
        g_signal_remove_emission_hook(decidePolicy_, hook_);
        g_type_class_unref(webViewClass_);
    }
    GtkContractDriver(const GtkContractDriver&) = delete;
    GtkContractDriver& operator=(const GtkContractDriver&) = delete;

    std::unique_ptr<Backend> makeBackend() override { return createPlatformBackend(); }

    // Both hosts reach the same local server: the name is allowed, the address refused.
    std::string allowedUrl(const std::string& path) override { return page("http://localhost:", path); }
    std::string refusedUrl(const std::string& path) override { return page("http://127.0.0.1:", path); }

    // The channel lives in the backend's own world; the page reaches it through DOM events of its document.
    std::vector<std::string> driverScripts(const Backend&) override {
        return {
            "window.__replies = [];\n"
            "document.addEventListener('contract-reply', (event) => window.__replies.push(event.detail));\n"
            "window.__post = (text) =>\n"
            "  document.dispatchEvent(new CustomEvent('contract-post', { detail: text }));"};
    }

    std::string senderScript(const Backend& backend) override {
        return "(() => {\n  const channel = " + backend.bridgeTransport() +
               ";\n  if (!channel) return;\n"
               "  channel.listen((text) =>\n"
               "    document.dispatchEvent(new CustomEvent('contract-reply', { detail: text })));\n"
               "  document.addEventListener('contract-post', (event) => channel.post(event.detail));\n})();";
    }

    bool waitForPage(Window& window, const std::string& url) override {
        return spinUntil(
            [&] {
                return window.currentUrl() == url && eval(window, "location.href + ' ' + document.readyState") ==
                                                         nlohmann::json(url + " complete").dump();
            },
            15s);
    }

    bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit) override {
        return kavora::test::spinMainLoopUntil(condition, limit);
    }

    void navigateFromPage(Window& window, const std::string& url) override {
        eval(window, "location.href = " + nlohmann::json(url).dump());
    }

    std::vector<std::string> postFromPage(Window& window, const std::string& text, std::size_t expected) override {
        eval(window, "window.__post(" + nlohmann::json(text).dump() + ")");
        std::vector<std::string> replies;
        const auto count = [&] {
            replies = nlohmann::json::parse(eval(window, "window.__replies")).get<std::vector<std::string>>();
            return replies.size() >= expected;
        };
        if (expected > 0) spinUntil(count, 10s);
        count();
        return replies;
    }

    void openWindowFromPage(Window& window, const std::string& url) override {
        // A form aimed at a new window: scripts may submit it without a gesture, so the request reaches the
        // backend instead of being stopped by the webview's popup rule. Posted, so that the address stays as it
        // is (a GET would add an empty query).
        eval(window,
             "{ const form = document.createElement('form'); form.method = 'post'; form.target = '_blank'; "
             "form.action = " +
                 nlohmann::json(url).dump() + "; document.body.append(form); form.submit(); }");
    }

    int newWindowRequests() override { return newWindowRequests_; }

    int webviewWindowCount() override {
        GList* toplevels = gtk_window_list_toplevels();
        int count = 0;
        for (GList* item = toplevels; item; item = item->next) {
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(item->data));
            while (child && GTK_IS_BIN(child) && !WEBKIT_IS_WEB_VIEW(child)) child = gtk_bin_get_child(GTK_BIN(child));
            if (child && WEBKIT_IS_WEB_VIEW(child)) ++count;
        }
        g_list_free(toplevels);
        return count;
    }

    // The server ends, and starts again on the same port.
    void serviceDown() override { server_.reset(); }
    void serviceUp() override {
        std::vector<std::string> command{"python3", std::string(KAVORA_SOURCE_DIR) + "/tests/support/page_server.py",
                                         pages_.path().string()};
        if (!port_.empty()) command.push_back(port_);
        server_ = std::make_unique<kavora::test::BackgroundProcess>(command);
        const std::string first = server_->readLine();
        if (port_.empty() && first.starts_with("PORT ")) port_ = first.substr(5);
        if (first != "PORT " + port_) ADD_FAILURE() << "the page server did not start: " << first;
    }

    std::string requestNotifications(Window& window) override {
        eval(window,
             "window.__permission = null; Notification.requestPermission().then((a) => window.__permission = a)");
        std::string answer;
        spinUntil([&] { return (answer = eval(window, "window.__permission")) != "null"; }, 10s);
        return answer == "null" ? "" : nlohmann::json::parse(answer).get<std::string>();
    }

    std::vector<std::string> appliedMarkers(Window& window) override {
        return nlohmann::json::parse(eval(window, "window.__markers || []")).get<std::vector<std::string>>();
    }

private:
    // decide-policy's arguments: the view, the decision and its type.
    static gboolean countNewWindowRequest(GSignalInvocationHint*, guint count, const GValue* values, gpointer data) {
        if (count >= 3 && g_value_get_enum(&values[2]) == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
            ++static_cast<GtkContractDriver*>(data)->newWindowRequests_;
        return TRUE;  // stays for the next emission
    }

    std::string page(const std::string& prefix, const std::string& path) {
        const std::string file = path.substr(1, path.find('?') - 1);
        pages_.write(file.empty() ? "index.html" : file, "<!doctype html><title>" + path + "</title><p>" + path);
        return prefix + port_ + path;
    }

    // Runs `script` in the window's top-level document; its result as JSON text ("null" when it failed).
    std::string eval(Window& window, const std::string& script) {
        std::optional<std::string> result;
        window.evaluateScript(script,
                              [&](std::expected<std::string, std::string> value) { result = value ? *value : "null"; });
        spinUntil([&] { return result.has_value(); }, 10s);
        return result.value_or("null");
    }

    gpointer webViewClass_ = nullptr;
    guint decidePolicy_ = 0;
    gulong hook_ = 0;
    int newWindowRequests_ = 0;
    kavora::test::TempDir pages_;
    std::unique_ptr<kavora::test::BackgroundProcess> server_;
    std::string port_;
};

}  // namespace

std::unique_ptr<ContractDriver> makeContractDriver() {
    return std::make_unique<GtkContractDriver>();
}

}  // namespace kavora::shell::test
