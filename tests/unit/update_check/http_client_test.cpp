/*
 * Runs HttpClient against local TLS servers and checks what goes over the wire and which error
 * kind and message come back. The `fetch` helper builds a client, gathers head and body through
 * the client's two callbacks and folds both failure paths into one result. A test registers its
 * routes first, fetches, then compares the result with the requests the server recorded, which
 * show how far the client got. The fixture clears the proxy variables, so a proxy is involved only
 * where a test sets one. The last test needs no server and hands header values straight to
 * `announcedLength`.
 */
#include "update/transport/http_client.hpp"

#include <gtest/gtest.h>

#include <set>

#include "local_server.hpp"
#include "proxy_environment.hpp"

namespace kavora::update {
namespace {

using test::LocalServer;
using test::Response;

// Makes the test CA the trust anchor. With default options a fetch from the fixture's server
// fails, as the end of the certificate test shows.
ClientOptions trustingTestCa() {
    return {.caFile = test::TestCertificates::get().caCert};
}

// `head` stays empty unless the head callback ran, so tests look at it only after a fetch that
// succeeded.
struct Fetched {
    std::optional<ResponseHead> head;
    std::string body;
};

// Creates a new client on every call, after the caller has set its proxy variables. A failure to
// create the client and a failed transfer come back through the same error.
std::expected<Fetched, HttpError> fetch(const std::string& url, const ClientOptions& options = trustingTestCa()) {
    auto client = HttpClient::create(options);
    if (!client) return std::unexpected(client.error());
    Fetched fetched;
    auto done = client->get(
        url, "application/json",
        [&](const ResponseHead& head) {
            // Copies the head so that it outlives the callback. Returning true lets the transfer
            // go on.
            fetched.head = head;
            return true;
        },
        [&](std::span<const char> piece) {
            // The body may come in several pieces, hence the append; the size is passed along
            // because a span of chars carries no terminating NUL.
            fetched.body.append(piece.data(), piece.size());
            return true;
        });
    if (!done) return std::unexpected(done.error());
    return fetched;
}

class HttpClientTest : public ::testing::Test {
protected:
    // Declared before the server, so the proxy variables are cleared before it starts and restored
    // only after it is gone.
    test::ProxyEnvironment environment;
    LocalServer server;
};

TEST_F(HttpClientTest, SendsAGetWithOnlyHostUserAgentAndAccept) {
    server.route("/latest", {.status = 200, .body = "{}"});
    const auto fetched = fetch(server.url("/latest"));
    ASSERT_TRUE(fetched) << fetched.error().message;
    EXPECT_EQ(fetched->head->status, 200);
    EXPECT_EQ(fetched->body, "{}");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/latest");
    std::set<std::string> names;
    // Collects the names alone and compares them as a set: their order is free, but one additional
    // header, say Accept-Encoding, fails the test.
    for (const auto& [name, value] : requests[0].headers) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{"Host", "User-Agent", "Accept"}));
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
    EXPECT_EQ(requests[0].header("User-Agent"), "kavora-updater/5.7.0");
}

TEST_F(HttpClientTest, CertificatesAreCheckedAgainstTheTrustAnchors) {
    LocalServer wrongHost(LocalServer::Tls::WrongHost);
    LocalServer untrusted(LocalServer::Tls::Untrusted);
    // Both servers are asked with the test CA in the options, so the refusal is due to what each
    // server presents and not to a lacking anchor.
    for (LocalServer* s : {&wrongHost, &untrusted}) {
        s->route("/latest", {.body = "{}"});
        const auto fetched = fetch(s->url("/latest"));
        ASSERT_FALSE(fetched);
        EXPECT_EQ(fetched.error().kind, HttpErrorKind::Send);
        EXPECT_EQ(fetched.error().message, "error sending request for url (" + s->url("/latest") + ")");
        // The certificate is judged during the handshake, before any request is sent, so the
        // server must have recorded nothing.
        EXPECT_TRUE(s->requests().empty());
    }
    // Without the test CA the system trust store decides, and it does not know the test CA.
    server.route("/latest", {.body = "{}"});
    const auto systemStore = fetch(server.url("/latest"), ClientOptions{});
    ASSERT_FALSE(systemStore);
    EXPECT_EQ(systemStore.error().kind, HttpErrorKind::Send);
}

TEST_F(HttpClientTest, RefusedConnectionIsASendError) {
    // Relies on nothing listening on port 1 of the loopback address.
    const std::string url = "https://127.0.0.1:1/latest";
    const auto fetched = fetch(url);
    ASSERT_FALSE(fetched);
    EXPECT_EQ(fetched.error().message, "error sending request for url (https://127.0.0.1:1/latest)");
}

// Routes /chain<n>/0 ... /chain<n>/<n>: n redirects (absolute and relative, of every kind), then "arrived".
std::string redirectChain(LocalServer& server, int n) {
    // The length is part of the path, so chains of different lengths can live on one server
    // without sharing routes.
    const std::string prefix = "/chain" + std::to_string(n) + "/";
    const int statuses[] = {301, 302, 303, 307, 308};
    for (int i = 0; i < n; ++i) {
        const std::string next = prefix + std::to_string(i + 1);
        // Even steps redirect to an absolute URL, odd ones to a path. With five statuses, ten
        // steps cover all ten combinations: step 0 is an absolute 301, step 5 a relative 301.
        server.route(prefix + std::to_string(i), Response::redirect(i % 2 ? next : server.url(next), statuses[i % 5]));
    }
    server.route(prefix + std::to_string(n), {.body = "arrived"});
    return server.url(prefix + "0");
}

TEST_F(HttpClientTest, FollowsTenRedirectsButNotEleven) {
    const auto ten = fetch(redirectChain(server, 10));
    ASSERT_TRUE(ten) << ten.error().message;
    EXPECT_EQ(ten->body, "arrived");
    // Ten redirects plus the final response make eleven requests.
    EXPECT_EQ(server.requests().size(), 11u);

    const std::string start = redirectChain(server, 11);
    const auto eleven = fetch(start);
    ASSERT_FALSE(eleven);
    EXPECT_EQ(eleven.error().kind, HttpErrorKind::Redirect);
    // The message names the URL the caller asked for, not the hop at which the client gave up.
    EXPECT_EQ(eleven.error().message, "error following redirect for url (" + start + ")");
}

TEST_F(HttpClientTest, OnlyHttpsOnEveryHop) {
    LocalServer plain(LocalServer::Tls::Plain);
    plain.route("/package", {.body = "over http"});
    server.route("/to-http", Response::redirect(plain.url("/package")));
    server.route("/to-file", Response::redirect("file:///etc/passwd"));
    // Reaches plain http only at the second hop: /late leads to /to-http over https, and that one
    // points at the plain server. Checking just the first Location would let it through.
    server.route("/late", Response::redirect(server.url("/to-http")));

    for (const char* path : {"/to-http", "/to-file", "/late"}) {
        const auto redirected = fetch(server.url(path));
        ASSERT_FALSE(redirected) << path;
        EXPECT_EQ(redirected.error().kind, HttpErrorKind::Redirect);
        EXPECT_EQ(redirected.error().message, "error following redirect for url (" + server.url(path) + ")");
    }
    const auto direct = fetch(plain.url("/package"));
    ASSERT_FALSE(direct);
    // A URL that is http from the start is a Send error; being redirected to one is a Redirect
    // error.
    EXPECT_EQ(direct.error().kind, HttpErrorKind::Send);
    EXPECT_TRUE(plain.requests().empty()) << "nothing goes out over plain http";
}

TEST_F(HttpClientTest, ARedirectStatusWithoutLocationIsTheFinalResponse) {
    server.route("/nowhere", {.status = 302, .body = "stay"});
    const auto fetched = fetch(server.url("/nowhere"));
    ASSERT_TRUE(fetched) << fetched.error().message;
    // A redirect status with nowhere to go counts as a successful fetch, so a caller has to look
    // at the status itself.
    EXPECT_EQ(fetched->head->status, 302);
    EXPECT_EQ(fetched->head->reasonPhrase, "Found");
}

TEST_F(HttpClientTest, ProxyVariablesInEitherCaseAreHonoured) {
    server.route("/latest", {.body = "secure"});
    for (const char* variable : {"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
        // Clears the variables for this round and puts the cleared state back at its end, so the
        // variable of one round cannot decide the next.
        test::ProxyEnvironment scoped;
        test::LocalProxy proxy;
        scoped.set(variable, proxy.url());
        const auto fetched = fetch(server.url("/latest"));
        ASSERT_TRUE(fetched) << variable << ": " << fetched.error().message;
        EXPECT_EQ(fetched->body, "secure");
        const auto seen = proxy.requests();
        ASSERT_EQ(seen.size(), 1u) << variable;
        EXPECT_EQ(seen[0].method, "CONNECT");
        // For https the proxy is asked only for a tunnel to host and port; the path /latest
        // travels encrypted inside it.
        EXPECT_EQ(seen[0].target, "127.0.0.1:" + std::to_string(server.port()));
    }
}

TEST_F(HttpClientTest, NoProxyAndSchemeSpecificVariablesDecide) {
    server.route("/latest", {.body = "secure"});
    test::LocalProxy proxy;
    // http_proxy does not apply to an https request
    environment.set("HTTP_PROXY", proxy.url());
    ASSERT_TRUE(fetch(server.url("/latest")));
    EXPECT_TRUE(proxy.requests().empty());
    // NO_PROXY (either case) excludes the host
    for (const char* noProxy : {"NO_PROXY", "no_proxy"}) {
        // Also removes the HTTP_PROXY set above for the length of the round. The proxy itself is
        // shared, so its request list must still be empty after both rounds.
        test::ProxyEnvironment scoped;
        scoped.set("HTTPS_PROXY", proxy.url());
        scoped.set(noProxy, "127.0.0.1");
        ASSERT_TRUE(fetch(server.url("/latest"))) << noProxy;
        EXPECT_TRUE(proxy.requests().empty()) << noProxy;
    }
}

TEST_F(HttpClientTest, CallbacksMayStopAndTheirExceptionsBecomeBodyErrors) {
    // 1 << 20 is 1048576 bytes, meant to be too much for a single piece; otherwise a stopped
    // transfer would look the same as a complete one.
    server.route("/big", {.bodySize = 1 << 20});
    auto client = HttpClient::create(trustingTestCa());
    ASSERT_TRUE(client);
    std::size_t received = 0;
    const auto stopped = client->get(
        server.url("/big"), "*/*", [](const ResponseHead&) { return true; },
        [&](std::span<const char> piece) {
            received += piece.size();
            return false;
        });
    // Stopping from a callback is no error: `get` reports success although the body is incomplete,
    // so the caller must remember that it stopped.
    EXPECT_TRUE(stopped);
    EXPECT_GT(received, 0u);
    EXPECT_LT(received, 1u << 20);

    // Uses the same client again, so this also checks that a stopped transfer leaves it usable.
    // The exception must not leave `get`, and its text "no room" does not show up in the message.
    const auto thrown = client->get(
        server.url("/big"), "*/*", [](const ResponseHead&) { return true; },
        [](std::span<const char>) -> bool { throw std::runtime_error("no room"); });
    ASSERT_FALSE(thrown);
    EXPECT_EQ(thrown.error().kind, HttpErrorKind::Body);
    EXPECT_EQ(thrown.error().message, "request or response body error for url (" + server.url("/big") + ")");
}

TEST(AnnouncedLength, ReadsOnlyPlainUnsignedDecimals) {
    // One leading plus and leading zeros are accepted, other signs, blanks, exponents and hex are
    // not. 18446744073709551615 is the largest 64-bit value; one more gives no length instead of
    // wrapping to 0. The row with the NUL passes its size of 3, as the view would otherwise end
    // before that character.
    const std::pair<std::string_view, std::optional<std::uint64_t>> cases[] = {
        {"0", 0},
        {"1234", 1234},
        {"+1234", 1234},
        {"0001234", 1234},
        {"18446744073709551615", UINT64_MAX},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"++1", std::nullopt},
        {"-1", std::nullopt},
        {"12 34", std::nullopt},
        {"12\t", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"12\xff", std::nullopt},
        {std::string_view("12\0", 3), std::nullopt},
        {"12\x7f", std::nullopt},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(announcedLength(value), expected) << value;
}

}  // namespace
}  // namespace kavora::update
