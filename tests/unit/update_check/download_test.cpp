/*
 * Downloads packages from a local HTTPS server, and checks the bytes, the progress reports and the
 * errors. The fixture passes a URL to downloadPackage and collects what its callbacks report, with
 * a digester if the test wants the digest taken along the way. PackageBuffer, which gathers the
 * bytes and feeds the digester, is also tested by itself. A failed download must never report that
 * it has finished.
 */
#include "update/transport/download.hpp"

#include <gtest/gtest.h>

#include "update/transport/package_buffer.hpp"

#include "local_server.hpp"
#include "proxy_environment.hpp"

namespace kavora::update {
namespace {

using test::LocalServer;
using test::Response;

// What the callbacks reported. Entries at the same index in `chunks` and `totals` come from the
// same call.
struct Notifications {
    std::vector<std::size_t> chunks;
    std::vector<std::optional<std::uint64_t>> totals;
    int finished = 0;
};

class DownloadTest : public ::testing::Test {
protected:
    // The reports add up in `seen` over all downloads of a test, so a test that looks at them one
    // download at a time has to clear it in between.
    std::expected<std::vector<std::uint8_t>, UpdateError> download(const std::string& url,
                                                                   PackageDigester* digester = nullptr) {
        // The URL is the one field a download needs here; the rest of the offer stays at its
        // defaults.
        AvailableUpdate update;
        update.downloadUrl = url;
        return downloadPackage(
            update,
            [this](std::size_t length, std::optional<std::uint64_t> total) {
                seen.chunks.push_back(length);
                seen.totals.push_back(total);
            },
            [this] { ++seen.finished; }, ClientOptions{.caFile = test::TestCertificates::get().caCert}, digester);
    }

    test::ProxyEnvironment environment;
    LocalServer server;
    Notifications seen;
};

TEST_F(DownloadTest, HoldsTheWholeBodyAndReportsEveryChunk) {
    // The extra 17 bytes keep the size from being a multiple of a usual buffer size, so the last
    // piece is a partial one.
    constexpr std::uint64_t size = 3 * 1024 * 1024 + 17;
    server.route("/package", {.bodySize = size});
    const auto package = download(server.url("/package"));
    ASSERT_TRUE(package) << package.error().message;
    ASSERT_EQ(package->size(), size);
    // The server fills a body of a given size with i % 251. As 251 is prime, the pattern does not
    // line up with blocks of a power of two, so a lost, repeated or swapped block shows. ASSERT
    // stops at the first wrong byte instead of reporting millions.
    for (std::size_t i = 0; i < package->size(); ++i) ASSERT_EQ((*package)[i], i % 251) << "byte " << i;
    std::uint64_t sum = 0;
    for (std::size_t length : seen.chunks) sum += length;
    EXPECT_EQ(sum, size);
    // Progress has to arrive during the download, not as one report at its end.
    EXPECT_GT(seen.chunks.size(), 1u);
    for (const auto& total : seen.totals) EXPECT_EQ(total, size);
    EXPECT_EQ(seen.finished, 1);
    EXPECT_EQ(server.requests().at(0).header("Accept"), "application/octet-stream");
    EXPECT_EQ(server.requests().at(0).header("User-Agent"), "kavora-updater/5.7.0");
}

// The digest taken as the bytes arrive is that of the package returned, whatever the framing.
TEST_F(DownloadTest, TheDigestTakenOnTheWayIsThatOfThePackage) {
    constexpr std::uint64_t size = 2 * 1024 * 1024 + 5;
    server.route("/length", {.bodySize = size});
    server.route("/chunked", {.bodySize = size, .chunked = true});
    server.route("/redirected", Response::redirect(server.url("/length")));
    // Neither the chunk framing nor the redirect's own answer may get into the digest.
    for (const char* path : {"/length", "/chunked", "/redirected"}) {
        SCOPED_TRACE(path);
        PackageDigester digester;
        const auto package = download(server.url(path), &digester);
        ASSERT_TRUE(package) << package.error().message;
        ASSERT_EQ(package->size(), size);
        EXPECT_EQ(digester.finish(), packageDigest(*package));
    }
}

// The buffer's own thread digests every byte in order, however the pieces come and while the buffer grows.
TEST(PackageBufferTest, DigestsEveryByteInOrderWhileGrowing) {
    // Each case is a list of piece lengths. They include pieces of nothing and lengths one above a
    // power of two, such as 262145, where an off-by-one in growing the buffer would show.
    const struct {
        const char* name;
        std::vector<std::size_t> pieces;
    } cases[] = {
        {"nothing", {}},
        {"empty pieces", {0, 0}},
        {"one byte at a time", std::vector<std::size_t>(100000, 1)},
        {"one large piece", {5 * 1024 * 1024}},
        {"growing while it digests", std::vector<std::size_t>(64, 256 * 1024 + 1)},
        {"mixed", {1, 16384, 0, 70000, 3, 262144, 262145, 1048576, 17, 4 * 1024 * 1024, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> all;
        // The byte at position k is k * 7919 % 256, so 0, 239, 222 and so on. The factor is odd,
        // so each run of 256 bytes has all values once and a shifted byte is noticed.
        for (const std::size_t length : c.pieces)
            for (std::size_t i = 0; i < length; ++i) all.push_back(static_cast<char>((all.size() * 7919) % 256));
        // Declared before the buffer, which holds a pointer to it and so has to be destroyed
        // first.
        PackageDigester digester;
        PackageBuffer buffer(&digester);
        std::size_t at = 0;
        for (const std::size_t length : c.pieces) {
            buffer.append(std::span(all).subspan(at, length));
            at += length;
        }
        // The buffer is finished before the digester: until then its thread may still be passing
        // bytes on.
        const auto bytes = buffer.finish();
        ASSERT_TRUE(bytes == std::vector<std::uint8_t>(all.begin(), all.end()));
        EXPECT_EQ(digester.finish(), packageDigest(bytes));
    }
    // Without a digester it only holds the bytes.
    PackageBuffer plain;
    // The length of 3 leaves out the literal's terminating null.
    plain.append(std::span("abc", 3));
    EXPECT_EQ(plain.finish(), (std::vector<std::uint8_t>{'a', 'b', 'c'}));
}

TEST_F(DownloadTest, TheTotalFollowsTheContentLengthRule) {
    // A total is reported when the header can be read as a number, with or without a plus sign.
    // Without a usable header the total is empty, but the body still has to arrive whole.
    const struct {
        const char* name;
        Response response;
        std::optional<std::uint64_t> total;
    } cases[] = {
        {"plain", {.body = "hello world"}, 11},
        {"plus sign", {.body = "hello world", .contentLength = "+11"}, 11},
        {"chunked, none announced", {.body = "hello world", .noContentLength = true, .chunked = true}, std::nullopt},
        {"until the end of the stream", {.body = "hello world", .noContentLength = true}, std::nullopt},
        {"a non-ASCII byte", {.body = "hello world", .contentLength = "11\u00ff"}, std::nullopt},
    };
    for (const auto& c : cases) {
        seen = {};
        server.route("/package", c.response);
        const auto package = download(server.url("/package"));
        ASSERT_TRUE(package) << c.name << ": " << package.error().message;
        EXPECT_EQ(std::string(package->begin(), package->end()), "hello world") << c.name;
        ASSERT_FALSE(seen.totals.empty()) << c.name;
        for (const auto& total : seen.totals) EXPECT_EQ(total, c.total) << c.name;
        EXPECT_EQ(seen.finished, 1) << c.name;
    }
}

TEST_F(DownloadTest, StatusesOutside2xxAreDownloadStatusErrors) {
    // A known status gets its standard text whatever the server calls it, so "Gone Fishing"
    // becomes "Not Found". The server's words are used for 599, which has no standard text.
    const struct {
        Response response;
        const char* message;
    } cases[] = {
        {{.status = 304}, "`Download request failed with status: 304 Not Modified`"},
        {{.status = 404, .reason = "Gone Fishing", .body = "no"},
         "`Download request failed with status: 404 Not Found`"},
        {{.status = 500, .body = "oops"}, "`Download request failed with status: 500 Internal Server Error`"},
        {{.status = 599, .reason = "Custom Trouble"}, "`Download request failed with status: 599 Custom Trouble`"},
    };
    for (const auto& c : cases) {
        server.route("/package", c.response);
        const auto package = download(server.url("/package"));
        ASSERT_FALSE(package) << c.message;
        EXPECT_EQ(package.error().kind, UpdateErrorKind::DownloadStatus);
        EXPECT_EQ(package.error().message, c.message);
    }
    // `seen` is not cleared between the cases, so this covers all of them: the body of an error
    // answer is never reported as progress.
    EXPECT_TRUE(seen.chunks.empty());
    EXPECT_EQ(seen.finished, 0);
}

TEST_F(DownloadTest, ALyingContentLengthNeitherSizesTheBufferNorExtendsTheBody) {
    // 2^60 bytes announced, 1000 sent: the buffer must not be reserved from the header, and the short body fails.
    server.route("/huge", {.bodySize = 1000, .contentLength = "1152921504606846976"});
    const auto huge = download(server.url("/huge"));
    ASSERT_FALSE(huge);
    EXPECT_EQ(huge.error().kind, UpdateErrorKind::HttpFailure);
    EXPECT_EQ(huge.error().message, "request or response body error for url (" + server.url("/huge") + ")");
    // The announced total is passed on as it stands, so a progress display may see this number. If
    // the download failed before the first chunk, there is nothing to compare.
    for (const auto& total : seen.totals) EXPECT_EQ(total, 1152921504606846976u);
    EXPECT_EQ(seen.finished, 0);

    // Fewer bytes announced than sent: the message ends where the header says.
    server.route("/short", {.body = "hello world", .contentLength = "5"});
    const auto shortened = download(server.url("/short"));
    ASSERT_TRUE(shortened) << shortened.error().message;
    // Just the 5 announced bytes of the 11 sent.
    EXPECT_EQ(std::string(shortened->begin(), shortened->end()), "hello");
}

TEST_F(DownloadTest, AConnectionBrokenMidBodyIsAnHttpFailure) {
    // With a length the missing bytes give the break away; with chunks it is the missing last
    // chunk.
    for (const bool chunked : {false, true})
        for (const bool digesting : {false, true}) {  // the digesting thread is stopped half-way
            seen = {};
            server.route("/package", {.bodySize = 200000, .chunked = chunked, .cutAfter = 100000});
            // Made before the download and destroyed after it, so it outlives the thread that may
            // be using it when the connection breaks.
            PackageDigester digester;
            const auto package = download(server.url("/package"), digesting ? &digester : nullptr);
            ASSERT_FALSE(package) << "chunked " << chunked << ", digesting " << digesting;
            EXPECT_EQ(package.error().kind, UpdateErrorKind::HttpFailure);
            EXPECT_EQ(package.error().message,
                      "request or response body error for url (" + server.url("/package") + ")");
            EXPECT_EQ(seen.finished, 0);
        }
}

TEST_F(DownloadTest, FollowsOnlyHttpsLikeTheCheck) {
    // Someone on the path could answer a plain http hop with another signed, older release.
    LocalServer plain(LocalServer::Tls::Plain);
    plain.route("/package", {.body = "older signed release"});
    server.route("/to-http", Response::redirect(plain.url("/package")));
    server.route("/to-file", Response::redirect("file:///etc/hostname"));
    // A URL refused at the start is an error in sending, one refused after a redirect an error in
    // following it. The second names the URL asked first, not the forbidden one.
    const struct {
        std::string url, message;
    } cases[] = {
        {plain.url("/package"), "error sending request for url (" + plain.url("/package") + ")"},
        {server.url("/to-http"), "error following redirect for url (" + server.url("/to-http") + ")"},
        {"file:///etc/hostname", "error sending request for url (file:///etc/hostname)"},
        {server.url("/to-file"), "error following redirect for url (" + server.url("/to-file") + ")"},
    };
    for (const auto& c : cases) {
        const auto package = download(c.url);
        ASSERT_FALSE(package) << c.url;
        EXPECT_EQ(package.error().kind, UpdateErrorKind::HttpFailure);
        EXPECT_EQ(package.error().message, c.message);
    }
    // The plain server was never reached, neither directly nor through the redirect.
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(seen.finished, 0);
}

}  // namespace
}  // namespace kavora::update
