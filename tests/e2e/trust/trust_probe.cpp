// trust-probe URL HOST:PORT: whether the updater's HTTP client (as the program builds it, with the system's trust)
// accepts the server at URL, and whether GIO's TLS, with which the webview's network process verifies servers,
// accepts the one at HOST:PORT. Prints "updater trusted|refused" and "page trusted|refused" on two lines, each
// with the reason of a refusal; exit status 0 unless the probe itself could not run.

#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>

#include <gio/gio.h>

#include "support/unique_handle.hpp"
#include "update/transport/http_client.hpp"

namespace {

void unrefObject(GObject* object) {
    g_object_unref(object);
}

std::string updaterVerdict(const std::string& url) {
    auto client = kavora::update::HttpClient::create();
    if (!client) return "refused (" + client.error().message + ")";
    const auto sent = client->get(
        url, "*/*", [](const kavora::update::ResponseHead&) { return false; },
        [](std::span<const char>) { return true; });
    return sent ? "trusted" : "refused (" + sent.error().cause + ")";
}

std::string pageVerdict(const char* hostAndPort) {
    const kavora::support::UniquePtr<GObject, unrefObject> client(G_OBJECT(g_socket_client_new()));
    g_socket_client_set_tls(G_SOCKET_CLIENT(client.get()), TRUE);
    GError* error = nullptr;
    // The connection is made once the TLS handshake, certificate check included, has succeeded.
    GSocketConnection* connection =
        g_socket_client_connect_to_host(G_SOCKET_CLIENT(client.get()), hostAndPort, 443, nullptr, &error);
    if (connection == nullptr) {
        std::string verdict = std::string("refused (") + (error != nullptr ? error->message : "?") + ")";
        g_clear_error(&error);
        return verdict;
    }
    g_object_unref(connection);
    return "trusted";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: trust-probe URL HOST:PORT\n");
        return 2;
    }
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
        unsetenv(name);
    std::printf("updater %s\npage %s\n", updaterVerdict(argv[1]).c_str(), pageVerdict(argv[2]).c_str());
    return 0;
}
