#pragma once
// Local HTTP(S) servers for tests: a scripted server (https_server.py) and a forward proxy (forward_proxy.py),
// each a child process listening on an ephemeral port of 127.0.0.1, plus the test certificates they use.
//
//     kavora::test::LocalServer server;                       // TLS with a certificate for 127.0.0.1
//     server.route("/latest", {.status = 200, .body = "{}"});
//     client.caFile = kavora::test::TestCertificates::get().caCert;
//     ... GET server.url("/latest") ...
//     server.requests();                                      // what the server received, in order
//
// The child processes end with their owner, and with the thread that started them should it end first (so
// start them on the test's own thread, not on a short-lived helper thread).

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "background_process.hpp"
#include "temp_dir.hpp"

namespace kavora::test {

// Certificates made with the openssl command, once per test program (EC P-256, valid for two days).
struct TestCertificates {
    struct Pair {
        std::filesystem::path cert, key;
    };
    std::filesystem::path caCert;  // the test CA: hand it to the client under test
    Pair trusted;                  // signed by the test CA for "localhost" and 127.0.0.1
    Pair wrongHost;                // signed by the test CA, but for "wrong-host.test" only
    Pair untrusted;                // for "localhost" and 127.0.0.1, signed by a CA nobody trusts

    static const TestCertificates& get();

private:
    TestCertificates();
    TempDir dir_;
};

// A scripted response; see https_server.py for the exact meaning of each member.
struct Response {
    int status = 200;
    std::optional<std::string> reason{};  // default: the standard phrase
    std::vector<std::pair<std::string, std::string>> headers{};
    std::string body{};
    std::optional<std::uint64_t> bodySize{};     // a generated body of this size instead (byte i is i % 251)
    bool noContentLength = false;                // send no Content-Length header
    std::optional<std::string> contentLength{};  // send this text as Content-Length instead of the real length
    bool chunked = false;
    std::optional<std::uint64_t> cutAfter{};  // end the connection after this many body bytes
    bool hang = false;                        // never answer
    double delaySeconds = 0;

    // A redirect to `location` with the given status.
    static Response redirect(const std::string& location, int status = 302);
};

struct RecordedRequest {
    std::string method;
    std::string target;
    std::string version;
    std::vector<std::pair<std::string, std::string>> headers;
    // The value of the first header of that name (compared without regard to case), or none.
    std::optional<std::string> header(const std::string& name) const;
};

class LocalServer {
public:
    enum class Tls { Trusted, WrongHost, Untrusted, Plain };
    explicit LocalServer(Tls tls = Tls::Trusted);
    // TLS with the given certificate, on the given port of 127.0.0.1 (taken even while connections of an
    // earlier server on it linger).
    LocalServer(const TestCertificates::Pair& certificate, std::uint16_t port);
    ~LocalServer();
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    std::uint16_t port() const { return port_; }
    // "https://127.0.0.1:<port>" (or "http://...") followed by `target`.
    std::string url(const std::string& target) const;
    // Scripts the answer to `target` (a path, or a path with its query); takes effect for the next request.
    void route(const std::string& target, const Response& response);
    std::vector<RecordedRequest> requests() const;

private:
    TempDir dir_;
    Tls tls_;
    std::string routes_;  // the JSON text of the routes file
    std::unique_ptr<BackgroundProcess> process_;
    std::uint16_t port_ = 0;
};

class LocalProxy {
public:
    LocalProxy();
    ~LocalProxy();
    LocalProxy(const LocalProxy&) = delete;
    LocalProxy& operator=(const LocalProxy&) = delete;

    std::uint16_t port() const { return port_; }
    std::string url() const;  // "http://127.0.0.1:<port>"
    // The requests the proxy received: method "CONNECT" with target "host:port", or "GET" with an absolute URL.
    std::vector<RecordedRequest> requests() const;

private:
    TempDir dir_;
    std::unique_ptr<BackgroundProcess> process_;
    std::uint16_t port_ = 0;
};

}  // namespace kavora::test
