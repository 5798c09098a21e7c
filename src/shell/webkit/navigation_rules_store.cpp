/*
 * Fetches a window's compiled rules from the store under a name that carries a hash of their
 * source, and compiles them when the load yields nothing. The work runs as a chain of callbacks:
 * loadNavigationRules starts the load, onRulesLoaded either reports the filter or starts the
 * compilation, and onRulesCompiled reports the outcome. One heap RulesRequest passes from step to
 * step, and the step that calls `done` frees it.
 */
#include "shell/webkit/navigation_rules_store.hpp"

#include <memory>
#include <string_view>
#include <utility>

#include "support/glib.hpp"

namespace kavora::shell::webkit {
namespace {

// One request to the store, through loading and compiling.
struct RulesRequest {
    std::string label;
    std::string name;  // compiledRulesName of the label and source
    std::string source;
    std::function<void(WebKitUserContentFilter*, const std::string&)> done;
};

using FilterPtr = support::UniquePtr<WebKitUserContentFilter, webkit_user_content_filter_unref>;

// A file that could not be removed only takes room; the next change of the rules tries again.
void onRulesRemoved(GObject* store, GAsyncResult* result, gpointer) {
    GError* error = nullptr;
    webkit_user_content_filter_store_remove_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
    const support::GErrorPtr ignored(error);
}

// Removes the compiled rules of `label` other than those named `keep`: those of earlier versions of the rules.
void forgetOtherRules(WebKitUserContentFilterStore* store, std::string label, std::string keep) {
    struct Forget {
        std::string label, keep;
    };
    // The callback is a plain C function pointer and cannot capture, so both strings travel in a
    // Forget that it frees.
    webkit_user_content_filter_store_fetch_identifiers(
        store, nullptr,
        [](GObject* source, GAsyncResult* result, gpointer data) {
            const std::unique_ptr<Forget> forget(static_cast<Forget*>(data));
            auto* rules = WEBKIT_USER_CONTENT_FILTER_STORE(source);
            const support::GStrvPtr identifiers(
                webkit_user_content_filter_store_fetch_identifiers_finish(rules, result));
            const std::string name = "navigation-" + forget->label;
            for (gchar** id = identifiers.get(); id && *id; ++id) {
                const std::string_view identifier(*id);
                if (identifier != forget->keep && (identifier == name || identifier.starts_with(name + "-")))
                    webkit_user_content_filter_store_remove(rules, *id, nullptr, onRulesRemoved, nullptr);
            }
        },
        new Forget{std::move(label), std::move(keep)});
}

void onRulesCompiled(GObject* store, GAsyncResult* result, gpointer data) {
    const std::unique_ptr<RulesRequest> request(static_cast<RulesRequest*>(data));
    auto* rules = WEBKIT_USER_CONTENT_FILTER_STORE(store);
    GError* rawError = nullptr;
    const FilterPtr filter(webkit_user_content_filter_store_save_finish(rules, result, &rawError));
    const support::GErrorPtr error(rawError);
    // Only a successful compilation starts the clean-up; `keep` spares the rules just saved.
    if (filter) forgetOtherRules(rules, request->label, request->name);
    // The filter's reference is dropped on return, so `done` must take its own to keep the filter.
    request->done(filter.get(), filter ? "" : (error ? error->message : "no reason given"));
}

void onRulesLoaded(GObject* store, GAsyncResult* result, gpointer data) {
    std::unique_ptr<RulesRequest> request(static_cast<RulesRequest*>(data));
    auto* rules = WEBKIT_USER_CONTENT_FILTER_STORE(store);
    // Not found, or compiled by another version of the webview: compiled again.
    const FilterPtr filter(webkit_user_content_filter_store_load_finish(rules, result, nullptr));
    if (filter) return request->done(filter.get(), "");
    // g_bytes_new copies the text, so the bytes do not depend on the request's lifetime.
    const support::GBytesPtr source(g_bytes_new(request->source.data(), request->source.size()));
    // Released before the call because the compilation ends after this function returns; the
    // unique_ptr would otherwise free the request while it is still in use.
    RulesRequest* pending = request.release();  // the callback takes it back
    webkit_user_content_filter_store_save(rules, pending->name.c_str(), source.get(), nullptr, onRulesCompiled,
                                          pending);
}

}  // namespace

// Equal sources give equal names, and an edit of even one character gives another, so a lookup by
// name also tests whether the rules changed.
std::string compiledRulesName(const std::string& label, const std::string& source) {
    const support::GCharPtr digest(
        g_compute_checksum_for_data(G_CHECKSUM_SHA256, reinterpret_cast<const guchar*>(source.data()), source.size()));
    return "navigation-" + label + "-" + digest.get();
}

void loadNavigationRules(WebKitUserContentFilterStore* store, std::string label, std::string source,
                         std::function<void(WebKitUserContentFilter* filter, const std::string& error)> done) {
    auto* request = new RulesRequest{std::move(label), {}, std::move(source), std::move(done)};
    // Built from the request's members, since the parameters have been moved from.
    request->name = compiledRulesName(request->label, request->source);
    webkit_user_content_filter_store_load(store, request->name.c_str(), nullptr, onRulesLoaded, request);
}

}  // namespace kavora::shell::webkit
