#pragma once
// The updater's HTTP client: one owner of a libcurl handle with the rules shared by the update check and the
// package download. GET only, https only (the first request and every redirect: a hop over plain http would let
// anyone on the path answer), TLS verified (certificate and host name), redirects followed by the client itself
// (at most 10 in a row), no time limit, proxies from the conventional environment variables, a fixed User-Agent
// "kavora-updater/<version>" and one Accept header; nothing else is sent.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kavora::update {

// How the client checks servers. Production code uses the defaults.
struct ClientOptions {
    // The trust anchors: empty means the system's, exactly those the webview's TLS trusts (systemTrustBundle();
    // no environment variable changes them). Only tests name a CA file here.
    std::filesystem::path caFile;
};

enum class HttpErrorKind {
    Builder,   // the client could not be set up
    Send,      // a URL that is not https, name resolution, connection, TLS, or no complete response head
    Redirect,  // an 11th redirect, or one to another scheme than https, or without a usable target
    Body,      // the body broke off, or a body callback failed
};

struct HttpError {
    HttpErrorKind kind;
    // "builder error", or "error sending request", "error following redirect", "request or response body
    // error" followed by " for url (<the request URL>)".
    std::string message;
    // What lies behind it, for a diagnostic log: libcurl's code and text ("curl error 7: Failed to connect to
    // ..."), or which rule a redirect broke. Empty when the message says it all. Never part of `message`, whose
    // texts the update messages repeat as they are.
    std::string cause{};
};

// The head of the final response (not of a redirect or of an interim 1xx response).
struct ResponseHead {
    long status = 0;
    std::string reasonPhrase;                  // the standard phrase of the status, else the server's own
    std::optional<std::string> contentLength;  // the Content-Length field's value, surrounding blanks removed
};

// The announced body length: a Content-Length value read as an unsigned decimal number (a leading "+" is
// allowed). None when the value holds a byte other than printable ASCII (blank to tilde) and tab, or is not
// such a number (empty, other characters, larger than 2^64 - 1).
std::optional<std::uint64_t> announcedLength(std::string_view contentLength);

// The standard reason phrase of an HTTP status code (RFC 9110 and the IANA registry), or "" when unknown.
std::string_view standardReasonPhrase(long status);

class HttpClient {
public:
    // Called once with the head of the final response; return false to skip its body.
    using OnHead = std::function<bool(const ResponseHead&)>;
    // Called for each piece of the final response's body; return false to stop reading.
    using OnBody = std::function<bool(std::span<const char>)>;

    // Error: Builder.
    static std::expected<HttpClient, HttpError> create(const ClientOptions& options = {});

    HttpClient(HttpClient&&) noexcept;
    HttpClient& operator=(HttpClient&&) noexcept;
    ~HttpClient();

    // GETs `url` with the header "Accept: <accept>" and follows redirects. Returns success once the final
    // response was handled, also when a callback chose to stop. Errors: Send, Redirect, Body. Exceptions
    // thrown by the callbacks are caught and reported as Body errors.
    std::expected<void, HttpError> get(const std::string& url, std::string_view accept, const OnHead& onHead,
                                       const OnBody& onBody);

private:
    struct Handle;
    explicit HttpClient(std::unique_ptr<Handle> handle);
    std::unique_ptr<Handle> handle_;
};

}  // namespace kavora::update
