#include "update/transport/http_client.hpp"

#include <algorithm>
#include <cstdlib>
#include <exception>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"
#include "support/unique_handle.hpp"
#include "update/transport/curl_library.hpp"
#include "update/transport/system_trust.hpp"

namespace kavora::update {
namespace {

constexpr int maxRedirects = 10;

// The loaded library; only called once HttpClient::create has loaded it.
const CurlLibrary& curl() {
    return **curlLibrary();
}

void cleanupEasy(CURL* handle) {
    curl().easyCleanup(handle);
}

void freeList(curl_slist* list) {
    curl().slistFreeAll(list);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (isBlank(s.front()) || s.front() == '\r' || s.front() == '\n')) s.remove_prefix(1);
    while (!s.empty() && (isBlank(s.back()) || s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
    return s;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
               return lower(x) == lower(y);
           });
}

// The trust anchors: the test's CA file, or the system's as the webview's TLS reads them. libcurl's own default
// on Linux is a CA bundle and, beside it, a hashed CA folder, whose CAs the webview does not trust: a CA that
// stands only in the folder would let the update come from a server the page refuses. So the client is given the
// one bundle and no folder (OpenSSL parses all of it for each check: some 25-40 ms of CPU on a thread of its own, a
// few seconds after start; see the update check's row in the bench).
bool useTrustAnchors(CURL* c, const std::string& caFile) {
    if (!caFile.empty())
        return curl().easySetopt(c, CURLOPT_CAINFO, caFile.c_str()) == CURLE_OK &&
               curl().easySetopt(c, CURLOPT_CAPATH, nullptr) == CURLE_OK;
    const std::optional<std::string> bundle = systemTrustBundle();
    if (!bundle) return true;  // the client's TLS reads the same store as the webview
    return curl().easySetopt(c, CURLOPT_CAINFO, bundle->c_str()) == CURLE_OK &&
           curl().easySetopt(c, CURLOPT_CAPATH, nullptr) == CURLE_OK;
}

std::string schemeOf(std::string_view url) {
    const std::size_t colon = url.find(':');
    std::string scheme(url.substr(0, colon == std::string_view::npos ? 0 : colon));
    for (char& c : scheme)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return scheme;
}

// The first of the environment variables that is set and not empty.
std::string firstSet(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (const char* value = std::getenv(name); value && *value) return value;
    return {};
}

// The conventional proxy variables for https requests (http_proxy never applies to them). The client picks the
// proxy itself and hands it over for every request (an empty text means "no proxy"), so that libcurl reads no
// variable on its own.
std::string httpsProxy() {
    std::string proxy = firstSet({"https_proxy", "HTTPS_PROXY"});
    if (proxy.empty()) proxy = firstSet({"all_proxy", "ALL_PROXY"});
    return proxy;
}

std::string withUrl(const char* phrase, const std::string& url) {
    return std::string(phrase) + " for url (" + url + ")";
}

// "curl error <code>: <text>", with the transfer's own detail where libcurl wrote one.
std::string curlCause(CURLcode code, const char* detail) {
    return "curl error " + std::to_string(static_cast<int>(code)) + ": " +
           (detail != nullptr && *detail != '\0' ? detail : curl().easyStrerror(code));
}

}  // namespace

std::optional<std::uint64_t> announcedLength(std::string_view value) {
    for (char c : value) {
        const auto byte = static_cast<unsigned char>(c);
        if (!(byte == '\t' || (byte >= 0x20 && byte <= 0x7E))) return std::nullopt;
    }
    if (!value.empty() && value.front() == '+') value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    std::uint64_t result = 0;
    for (char c : value) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        if (result > (UINT64_MAX - digit) / 10) return std::nullopt;
        result = result * 10 + digit;
    }
    return result;
}

std::string_view standardReasonPhrase(long status) {
    switch (status) {
        case 100:
            return "Continue";
        case 101:
            return "Switching Protocols";
        case 102:
            return "Processing";
        case 103:
            return "Early Hints";
        case 200:
            return "OK";
        case 201:
            return "Created";
        case 202:
            return "Accepted";
        case 203:
            return "Non-Authoritative Information";
        case 204:
            return "No Content";
        case 205:
            return "Reset Content";
        case 206:
            return "Partial Content";
        case 207:
            return "Multi-Status";
        case 208:
            return "Already Reported";
        case 226:
            return "IM Used";
        case 300:
            return "Multiple Choices";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 304:
            return "Not Modified";
        case 305:
            return "Use Proxy";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 402:
            return "Payment Required";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 406:
            return "Not Acceptable";
        case 407:
            return "Proxy Authentication Required";
        case 408:
            return "Request Timeout";
        case 409:
            return "Conflict";
        case 410:
            return "Gone";
        case 411:
            return "Length Required";
        case 412:
            return "Precondition Failed";
        case 413:
            return "Content Too Large";
        case 414:
            return "URI Too Long";
        case 415:
            return "Unsupported Media Type";
        case 416:
            return "Range Not Satisfiable";
        case 417:
            return "Expectation Failed";
        case 418:
            return "I'm a teapot";
        case 421:
            return "Misdirected Request";
        case 422:
            return "Unprocessable Content";
        case 423:
            return "Locked";
        case 424:
            return "Failed Dependency";
        case 425:
            return "Too Early";
        case 426:
            return "Upgrade Required";
        case 428:
            return "Precondition Required";
        case 429:
            return "Too Many Requests";
        case 431:
            return "Request Header Fields Too Large";
        case 451:
            return "Unavailable For Legal Reasons";
        case 500:
            return "Internal Server Error";
        case 501:
            return "Not Implemented";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        case 505:
            return "HTTP Version Not Supported";
        case 506:
            return "Variant Also Negotiates";
        case 507:
            return "Insufficient Storage";
        case 508:
            return "Loop Detected";
        case 510:
            return "Not Extended";
        case 511:
            return "Network Authentication Required";
        default:
            return "";
    }
}

struct HttpClient::Handle {
    support::UniquePtr<CURL, cleanupEasy> easy;
    support::UniquePtr<curl_slist, freeList> headers;
    std::string userAgent;
    std::string caFile;
    char curlError[CURL_ERROR_SIZE] = {};  // libcurl's detailed text for the last failed transfer

    // What the callbacks saw during one hop of a request.
    struct Hop {
        long status = 0;
        std::string serverReason;
        std::optional<std::string> contentLength;
        bool hasLocation = false;
        bool headDone = false;    // the final response's head was complete
        bool isRedirect = false;  // the response was a redirect to follow
        bool stopped = false;     // a callback asked to stop
        bool callbackFailed = false;
        const OnHead* onHead = nullptr;
        const OnBody* onBody = nullptr;
    } hop;

    void startBlock() {
        const OnHead* head = hop.onHead;
        const OnBody* body = hop.onBody;
        hop = Hop{};
        hop.onHead = head;
        hop.onBody = body;
    }

    // Called with each header line of each response, trailers included.
    static std::size_t onHeaderLine(char* data, std::size_t size, std::size_t count, void* self) noexcept {
        auto& h = *static_cast<Handle*>(self);
        const std::size_t length = size * count;
        const std::string_view line(data, length);
        if (h.hop.headDone || h.hop.isRedirect) return length;  // trailers, or lines after a redirect's head
        if (line.starts_with("HTTP/")) {
            h.startBlock();
            const std::size_t space = line.find(' ');
            if (space != std::string_view::npos) {
                const std::string_view rest = line.substr(space + 1);
                long status = 0;
                std::size_t i = 0;
                for (; i < rest.size() && i < 3 && rest[i] >= '0' && rest[i] <= '9'; ++i)
                    status = status * 10 + (rest[i] - '0');
                h.hop.status = status;
                if (i < rest.size()) h.hop.serverReason = std::string(trim(rest.substr(i)));
            }
            return length;
        }
        if (trim(line).empty()) {                   // the end of a head
            if (h.hop.status < 200) return length;  // interim response; the real head follows
            const long s = h.hop.status;
            if (h.hop.hasLocation && (s == 301 || s == 302 || s == 303 || s == 307 || s == 308)) {
                h.hop.isRedirect = true;
                return length;
            }
            h.hop.headDone = true;
            ResponseHead head;
            head.status = s;
            head.reasonPhrase = standardReasonPhrase(s);
            if (head.reasonPhrase.empty()) head.reasonPhrase = h.hop.serverReason;
            head.contentLength = h.hop.contentLength;
            try {
                if (!(*h.hop.onHead)(head)) {
                    h.hop.stopped = true;
                    return 0;  // ends the transfer
                }
            } catch (...) {
                h.hop.callbackFailed = true;
                return 0;
            }
            return length;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return length;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trim(line.substr(colon + 1));
        if (equalsIgnoringCase(name, "Content-Length")) {
            if (!h.hop.contentLength) h.hop.contentLength = std::string(value);
        } else if (equalsIgnoringCase(name, "Location")) {
            h.hop.hasLocation = true;
        }
        return length;
    }

    static std::size_t onBodyData(char* data, std::size_t size, std::size_t count, void* self) noexcept {
        auto& h = *static_cast<Handle*>(self);
        const std::size_t length = size * count;
        if (!h.hop.headDone) return length;  // the body of a redirect: read and dropped
        try {
            if (!(*h.hop.onBody)(std::span<const char>(data, length))) {
                h.hop.stopped = true;
                return 0;
            }
        } catch (...) {
            h.hop.callbackFailed = true;
            return 0;
        }
        return length;
    }
};

std::expected<HttpClient, HttpError> HttpClient::create(const ClientOptions& options) {
    const HttpError builderError{HttpErrorKind::Builder, "builder error"};
    if (auto loaded = curlLibrary(); !loaded)
        return std::unexpected(HttpError{builderError.kind, builderError.message, loaded.error()});
    auto handle = std::make_unique<Handle>();
    handle->easy.reset(curl().easyInit());
    if (!handle->easy) return std::unexpected(builderError);
    handle->userAgent = "kavora-updater/" + config::appConfig().version;
    handle->caFile = options.caFile.string();
    CURL* c = handle->easy.get();
    bool ok = curl().easySetopt(c, CURLOPT_PROTOCOLS_STR, "https") == CURLE_OK &&
              curl().easySetopt(c, CURLOPT_NOSIGNAL, 1L) == CURLE_OK &&
              curl().easySetopt(c, CURLOPT_FOLLOWLOCATION, 0L) == CURLE_OK &&
              curl().easySetopt(c, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK &&
              curl().easySetopt(c, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK &&
              curl().easySetopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L) == CURLE_OK &&
              curl().easySetopt(c, CURLOPT_USERAGENT, handle->userAgent.c_str()) == CURLE_OK &&
              curl().easySetopt(c, CURLOPT_BUFFERSIZE, 102400L) == CURLE_OK &&
              curl().easySetopt(c, CURLOPT_HEADERFUNCTION, &Handle::onHeaderLine) == CURLE_OK &&
              curl().easySetopt(c, CURLOPT_HEADERDATA, handle.get()) == CURLE_OK &&
              curl().easySetopt(c, CURLOPT_WRITEFUNCTION, &Handle::onBodyData) == CURLE_OK &&
              curl().easySetopt(c, CURLOPT_WRITEDATA, handle.get()) == CURLE_OK &&
              curl().easySetopt(c, CURLOPT_ERRORBUFFER, handle->curlError) == CURLE_OK;
    if (!ok || !useTrustAnchors(c, handle->caFile)) return std::unexpected(builderError);
    return HttpClient(std::move(handle));
}

HttpClient::HttpClient(std::unique_ptr<Handle> handle) : handle_(std::move(handle)) {}
HttpClient::HttpClient(HttpClient&&) noexcept = default;
HttpClient& HttpClient::operator=(HttpClient&&) noexcept = default;
HttpClient::~HttpClient() = default;

std::expected<void, HttpError> HttpClient::get(const std::string& url, std::string_view accept, const OnHead& onHead,
                                               const OnBody& onBody) {
    Handle& h = *handle_;
    CURL* c = h.easy.get();
    const auto fail = [&url](HttpErrorKind kind, const char* phrase, std::string cause = {}) {
        return std::unexpected(HttpError{kind, withUrl(phrase, url), std::move(cause)});
    };

    const std::string acceptHeader = "Accept: " + std::string(accept);
    h.headers.reset(curl().slistAppend(nullptr, acceptHeader.c_str()));
    if (!h.headers || curl().easySetopt(c, CURLOPT_HTTPHEADER, h.headers.get()) != CURLE_OK ||
        curl().easySetopt(c, CURLOPT_HTTPGET, 1L) != CURLE_OK)
        return fail(HttpErrorKind::Send, "error sending request");

    // NO_PROXY is handed over as well, so that libcurl reads no proxy variable on its own.
    const std::string noProxy = firstSet({"no_proxy", "NO_PROXY"});
    const std::string proxy = httpsProxy();
    std::string target = url;
    for (int redirects = 0;; ++redirects) {
        if (curl().easySetopt(c, CURLOPT_URL, target.c_str()) != CURLE_OK ||
            curl().easySetopt(c, CURLOPT_PROXY, proxy.c_str()) != CURLE_OK ||
            curl().easySetopt(c, CURLOPT_NOPROXY, noProxy.c_str()) != CURLE_OK)
            return fail(redirects == 0 ? HttpErrorKind::Send : HttpErrorKind::Redirect,
                        redirects == 0 ? "error sending request" : "error following redirect");
        h.hop = Handle::Hop{};
        h.hop.onHead = &onHead;
        h.hop.onBody = &onBody;
        h.curlError[0] = '\0';
        const CURLcode result = curl().easyPerform(c);
        if (h.hop.callbackFailed)
            return fail(HttpErrorKind::Body, "request or response body error", "a response callback failed");
        if (h.hop.stopped) return {};
        if (result != CURLE_OK) {
            const HttpErrorKind kind = h.hop.headDone ? HttpErrorKind::Body : HttpErrorKind::Send;
            return fail(kind, h.hop.headDone ? "request or response body error" : "error sending request",
                        curlCause(result, h.curlError));
        }
        if (h.hop.headDone) return {};
        if (!h.hop.isRedirect)  // no usable head
            return fail(HttpErrorKind::Send, "error sending request",
                        "the response ended before its head was complete");

        if (redirects == maxRedirects)
            return fail(HttpErrorKind::Redirect, "error following redirect",
                        "more than " + std::to_string(maxRedirects) + " redirects in a row");
        char* next = nullptr;
        if (curl().easyGetinfo(c, CURLINFO_REDIRECT_URL, &next) != CURLE_OK || !next)
            return fail(HttpErrorKind::Redirect, "error following redirect", "the redirect has no usable target");
        if (schemeOf(next) != "https")
            return fail(HttpErrorKind::Redirect, "error following redirect", "a redirect to a URL that is not https");
        target = next;
    }
}

}  // namespace kavora::update
