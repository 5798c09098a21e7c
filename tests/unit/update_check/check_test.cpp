/*
 * Runs the update check against a local HTTPS server and compares what it offers or which error it
 * gives. A test first sets the server's answers; the fixture then prepares an updater for some
 * endpoints and a running version, lets checkForUpdate ask them, and can reduce the result to one
 * line of text that the case tables compare. The server records its requests, which shows what was
 * asked, in what form, and what was never asked. The tests at the end need no server: they cover
 * how the updater is prepared and which configured endpoints are accepted.
 */
#include "update/flow/check.hpp"

#include <gtest/gtest.h>

#include "local_server.hpp"
#include "platform/executable_path.hpp"
#include "proxy_environment.hpp"

namespace kavora::update {
namespace {

using test::LocalServer;
using test::Response;

// An endpoint that fails before there is any HTTP answer, unlike a bad status or an unreadable
// body.
const std::string refused = "https://127.0.0.1:1/latest";  // nothing listens on port 1

// A manifest with its download at the top level. `more` goes in unchanged before the closing
// brace, so it has to begin with a comma, as in `, "platforms": {}`.
std::string flat(const std::string& version, const std::string& more = "") {
    return R"({"version": ")" + version + R"(", "url": "https://downloads.example/flat.zip", "signature": "flat-sig")" +
           more + "}";
}

Response json(const std::string& body) {
    return {.headers = {{"Content-Type", "application/json"}}, .body = body};
}

// The framework makes a new fixture for each test, so routes and recorded requests do not carry
// over from one test to the next. Within a test they do: setting a path again replaces its answer,
// while the requests add up.
class CheckTest : public ::testing::Test {
protected:
    // The Windows program's check unless `target` says otherwise.
    std::expected<std::optional<AvailableUpdate>, UpdateError> check(std::vector<std::string> endpoints,
                                                                     const std::string& current = "5.7.0",
                                                                     const UpdateTarget& target = windowsTarget) {
        UpdaterSettings settings;
        settings.endpoints = std::move(endpoints);
        // Not a usable key, and it need not be one: preparing and checking carry the text along
        // without reading it.
        settings.publicKey = "the key";
        // `current` has to be a valid version, as the parsed value is taken without a test. The
        // arguments and the empty exit hook are there to be found again in the offer.
        auto prepared =
            prepareUpdater(settings, "KAVORA", *parseVersion(current), {"/opt/kavora/kavora", "--x"}, [] {});
        // ASSERT_TRUE cannot stand here: it leaves by a plain return, which a function with a
        // result does not allow.
        EXPECT_TRUE(prepared);
        // prepareUpdater chooses the system this build runs on, so the target is replaced
        // afterwards. That lets a Linux build test the Windows choice too.
        prepared->target = target;
        // The server's certificate comes from the tests' own authority, which the client has to be
        // told of for the connection to succeed.
        return checkForUpdate(*prepared, ClientOptions{.caFile = test::TestCertificates::get().caCert});
    }

    // The check's result as one line: "none", "update <version> <url> <signature>", or "<error text>".
    std::string outcome(std::vector<std::string> endpoints, const std::string& current = "5.7.0",
                        const UpdateTarget& target = windowsTarget) {
        const auto result = check(std::move(endpoints), current, target);
        // Two levels to unwrap: no value in the outer one is a failed check, no value in the inner
        // one a successful check without a newer release.
        if (!result) return result.error().message;
        if (!*result) return "none";
        return "update " + (*result)->version + " " + (*result)->downloadUrl + " " + (*result)->signature;
    }

    // Declared before the server, so it is set up first and undone after the server has gone.
    test::ProxyEnvironment environment;
    LocalServer server;
};

// 204 is a proper answer that means no update. The other statuses here share one message, whatever
// their body, while a successful status with an unusable body is a decoding error.
TEST_F(CheckTest, StatusesAndTransportFailures) {
    server.route("/204", {.status = 204});
    server.route("/404", {.status = 404, .body = "nothing here"});
    server.route("/500", {.status = 500});
    server.route("/html", {.headers = {{"Content-Type", "text/html"}}, .body = "<!doctype html><p>Welcome</p>"});
    // The answer breaks off after 10 bytes. As an answer had begun, the error is about decoding,
    // not about sending the request as with the refused connection.
    server.route("/cut", {.body = flat("5.8.0"), .cutAfter = 10});
    EXPECT_EQ(outcome({server.url("/204")}), "none");
    EXPECT_EQ(outcome({server.url("/404")}), "Could not fetch a valid release JSON from the remote");
    EXPECT_EQ(outcome({server.url("/500")}), "Could not fetch a valid release JSON from the remote");
    EXPECT_EQ(outcome({refused}), "error sending request for url (" + refused + ")");
    EXPECT_EQ(outcome({server.url("/html")}), "error decoding response body");
    EXPECT_EQ(outcome({server.url("/cut")}), "error decoding response body");
}

// An answer larger than any manifest is not read to its end: announced or not, it fails the check, saying why.
TEST_F(CheckTest, AnAnswerLargerThanAnyManifestFailsTheCheck) {
    // A valid manifest padded with blanks to the limit is still read; one byte more is not.
    const std::string manifest = flat("5.8.0");
    // Blanks after a JSON value are legal, so this body and the one a byte longer differ in
    // nothing but their size.
    server.route("/limit", json(manifest + std::string(manifestSizeLimit - manifest.size(), ' ')));
    EXPECT_EQ(outcome({server.url("/limit")}), "update 5.8.0 https://downloads.example/flat.zip flat-sig");
    server.route("/announced", json(manifest + std::string(manifestSizeLimit + 1 - manifest.size(), ' ')));
    // Without a length, only the bytes read tell: 4 GiB would take that much memory if read whole.
    server.route("/endless", {.bodySize = std::uint64_t{4} << 30, .noContentLength = true});
    for (const char* path : {"/announced", "/endless"}) {
        SCOPED_TRACE(path);
        const auto result = check({server.url(path)});
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message, "error decoding response body");
        // The message is the same as for a page that is not JSON; the cause is what tells the two
        // apart.
        EXPECT_EQ(result.error().cause,
                  "the answer is larger than 16 MiB, more than any update manifest; check the update endpoint");
    }
}

// By the rules of semantic versioning 5.7.0-rc.1 comes before 5.7.0, and 5.8.0-beta.1 after it.
// Those rules give build metadata no rank, but here 5.7.0+1 does count as newer than 5.7.0. A
// leading "v" is accepted.
TEST_F(CheckTest, OnlyAStrictlyNewerVersionIsOffered) {
    const std::pair<const char*, bool> cases[] = {
        {"5.7.0", false},      {"5.6.9", false}, {"5.8.0-beta.1", true}, {"5.7.0+1", true},
        {"5.7.0-rc.1", false}, {"v5.7.1", true}, {"4.99.99", false},
    };
    for (const auto& [version, newer] : cases) {
        server.route("/latest", json(flat(version)));
        const auto result = check({server.url("/latest")});
        // An older or equal version is a successful check with nothing to offer, not an error.
        ASSERT_TRUE(result) << version << ": " << result.error().message;
        EXPECT_EQ(result->has_value(), newer) << version;
    }
}

TEST_F(CheckTest, AnOfferCarriesEverythingTheInstallationNeeds) {
    // The version stands under `name` and with a "v" here; the offer below has it as plain 5.8.0.
    const std::string manifest = R"({"name": "v5.8.0", "notes": "Faster start", "pub_date": "2024-05-01T12:00:00Z",
        "platforms": {"windows-x86_64": {"url": "https://downloads.example/k.exe", "signature": "sig"}}})";
    server.route("/latest", json(manifest));
    const auto result = check({server.url("/latest")});
    ASSERT_TRUE(result) << result.error().message;
    ASSERT_TRUE(*result);
    const AvailableUpdate& u = **result;
    EXPECT_EQ(u.version, "5.8.0");
    EXPECT_EQ(u.currentVersion, "5.7.0");
    EXPECT_EQ(u.date, (DateTime{2024, 5, 1, 12, 0, 0, 0, 0}));
    EXPECT_EQ(u.notes, "Faster start");
    EXPECT_EQ(u.target, "windows");
    EXPECT_EQ(u.downloadUrl, "https://downloads.example/k.exe");
    EXPECT_EQ(u.signature, "sig");
    // Compared as parsed values, so the line break and blanks in the text above do not matter.
    EXPECT_EQ(u.rawJson, nlohmann::json::parse(manifest));
    EXPECT_EQ(u.settings.publicKey, "the key");
    EXPECT_EQ(u.applicationName, "KAVORA");
    EXPECT_EQ(u.processArguments, (std::vector<std::string>{"/opt/kavora/kavora", "--x"}));
    // The folder is that of the running program, here the test itself, and not /opt/kavora from
    // the arguments.
    EXPECT_EQ(u.installFolder, platform::executablePath()->parent_path());
    // The hook given was an empty function, so its presence is all there is to check.
    EXPECT_TRUE(u.exitHook);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].header("Accept"), "application/json");
}

TEST_F(CheckTest, InvalidManifestsAreManifestInvalid) {
    // `name` and `version` count as one field, so a manifest with both has it twice, even when the
    // values agree. An unreadable date spoils the whole manifest, although the version and the
    // download are fine.
    const std::pair<std::string, const char*> cases[] = {
        {R"({"name": "5.8.0", "version": "5.8.0"})", "duplicate field `version`"},
        {R"({"url": "https://d.example/p", "signature": "s"})", "missing field `version`"},
        {flat("5.8.0", R"(, "pub_date": "2024-05-01")"),
         "invalid value for `pub_date`: premature end of input, expected 'T' and a time of day after the date"},
        {R"({"version": "5.8.0", "url": "https://d.example/p"})",
         "the `signature` field was not set on the updater response"},
        {R"({"version": "5.8.0"})", "the `url` field was not set on the updater response"},
    };
    for (const auto& [manifest, error] : cases) {
        server.route("/latest", json(manifest));
        const auto result = check({server.url("/latest")});
        ASSERT_FALSE(result) << manifest;
        EXPECT_EQ(result.error().kind, UpdateErrorKind::ManifestInvalid);
        EXPECT_EQ(result.error().message, error);
    }
}

TEST_F(CheckTest, ThePlatformsObjectDecidesTheDownload) {
    // The name goes into both the URL and the signature, so the outcome shows which entry was
    // taken and that both values came from the same one.
    const auto entry = [](const char* name) {
        return std::string(R"({"url": "https://downloads.example/)") + name + R"(", "signature": ")" + name + R"("})";
    };
    // The keys are listed in the order they are tried, the installer's own before the general one.
    const std::string noEntry =
        "None of the fallback platforms `[\"windows-x86_64-nsis\", \"windows-x86_64\"]` were found in the response "
        "`platforms` object";
    // A `platforms` object takes precedence over the top-level download, and there is no falling
    // back to that download when no key matches. Keys are case-sensitive, and the order of entries
    // in the manifest does not matter. Version 5.0.0 is older than the running 5.7.0 and still
    // gives the error, so the entry is looked up before the versions are compared.
    const std::pair<std::string, std::string> cases[] = {
        {flat("5.8.0", R"(, "platforms": {"windows-x86_64": )" + entry("plain") + "}"),
         "update 5.8.0 https://downloads.example/plain plain"},
        {R"({"version": "5.8.0", "platforms": {"windows-x86_64": )" + entry("plain") + R"(, "windows-x86_64-nsis": )" +
             entry("nsis") + "}}",
         "update 5.8.0 https://downloads.example/nsis nsis"},
        {flat("5.8.0",
              R"(, "platforms": {"linux-x86_64": )" + entry("linux") + R"(, "Windows-x86_64": )" + entry("case") + "}"),
         noEntry},
        {R"({"version": "5.0.0", "platforms": {}})", noEntry},
        {flat("5.8.0"), "update 5.8.0 https://downloads.example/flat.zip flat-sig"},
    };
    for (const auto& [manifest, expected] : cases) {
        server.route("/latest", json(manifest));
        EXPECT_EQ(outcome({server.url("/latest")}), expected) << manifest;
    }

    // The Linux program asks for its own keys, and never takes a Windows entry.
    const std::string noLinuxEntry =
        "None of the fallback platforms `[\"linux-x86_64-deb\", \"linux-x86_64\"]` were found in the response "
        "`platforms` object";
    // An rpm entry does not serve a program that wants a deb. A manifest without `platforms` names
    // no system, so its one download is offered to Linux and Windows alike.
    const std::pair<std::string, std::string> linuxCases[] = {
        {flat("5.8.0", R"(, "platforms": {"linux-x86_64": )" + entry("plain") + R"(, "windows-x86_64-nsis": )" +
                           entry("nsis") + "}"),
         "update 5.8.0 https://downloads.example/plain plain"},
        {R"({"version": "5.8.0", "platforms": {"linux-x86_64": )" + entry("plain") + R"(, "linux-x86_64-deb": )" +
             entry("deb") + "}}",
         "update 5.8.0 https://downloads.example/deb deb"},
        {R"({"version": "5.8.0", "platforms": {"windows-x86_64": )" + entry("plain") + R"(, "linux-x86_64-rpm": )" +
             entry("rpm") + "}}",
         noLinuxEntry},
        {flat("5.8.0"), "update 5.8.0 https://downloads.example/flat.zip flat-sig"},
    };
    for (const auto& [manifest, expected] : linuxCases) {
        server.route("/latest", json(manifest));
        EXPECT_EQ(outcome({server.url("/latest")}, "5.7.0", linuxTarget), expected) << manifest;
    }
}

// A valid answer or a 204 settles the check. Otherwise the last transport or manifest error is
// reported: refused then invalid gives the manifest error, invalid then refused the sending error.
// A 404 never replaces such an error, even when it comes later; its own message appears when there
// is no other.
TEST_F(CheckTest, EndpointsAreAskedInOrderAndTheRightErrorWins) {
    server.route("/valid", json(flat("5.8.0")));
    server.route("/invalid", json(R"({"version": "5.8.0"})"));
    server.route("/404", {.status = 404});
    server.route("/204", {.status = 204});
    const std::string update = "update 5.8.0 https://downloads.example/flat.zip flat-sig";
    const std::string sendError = "error sending request for url (" + refused + ")";
    const std::string manifestError = "the `url` field was not set on the updater response";
    const struct {
        std::vector<std::string> endpoints;
        std::string expected;
    } cases[] = {
        {{refused, server.url("/valid")}, update},
        {{server.url("/valid"), refused}, update},
        {{server.url("/invalid"), server.url("/404")}, manifestError},
        {{server.url("/404"), server.url("/invalid")}, manifestError},
        {{refused, server.url("/404")}, sendError},
        {{server.url("/404"), refused}, sendError},
        {{server.url("/invalid"), refused}, sendError},
        {{refused, server.url("/invalid")}, manifestError},
        {{refused, server.url("/204")}, "none"},
        {{server.url("/invalid"), server.url("/valid")}, update},
        {{server.url("/404"), server.url("/404")}, "Could not fetch a valid release JSON from the remote"},
    };
    for (const auto& c : cases) EXPECT_EQ(outcome(c.endpoints), c.expected) << c.endpoints[0] << " " << c.endpoints[1];

    // The first valid answer ends the loop; an endpoint that is not a URL ends it at once.
    const std::size_t before = server.requests().size();
    EXPECT_EQ(outcome({server.url("/valid"), server.url("/404")}), update);
    // The count goes up by one, not two: /404 was not asked after /valid had answered.
    EXPECT_EQ(server.requests().size(), before + 1);
    // Unlike a refused connection, this does not move on to the next endpoint, although that one
    // would have answered.
    const auto invalidUrl = check({"https://[broken/latest", server.url("/valid")});
    ASSERT_FALSE(invalidUrl);
    EXPECT_EQ(invalidUrl.error().kind, UpdateErrorKind::EndpointUrlInvalid);
    // Still the count from before: the valid endpoint got no request.
    EXPECT_EQ(server.requests().size(), before + 1);
}

TEST_F(CheckTest, TheRequestCarriesTheEscapedRunningVersion) {
    server.route("/latest", {.status = 204});
    // The placeholders are filled in for each request. The "+" of 5.7.0+7 has to become %2B,
    // because many servers read a bare "+" in a query as a blank.
    const std::string endpoint = server.url("/latest?current={{current_version}}&for={{target}}-{{arch}}");
    EXPECT_EQ(outcome({endpoint}, "5.7.0+7"), "none");
    EXPECT_EQ(outcome({endpoint}, "5.7.0+7", linuxTarget), "none");
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].target, "/latest?current=5.7.0%2B7&for=windows-x86_64");
    EXPECT_EQ(server.requests()[1].target, "/latest?current=5.7.0%2B7&for=linux-x86_64");
}

TEST_F(CheckTest, ARedirectOfTheCheckToPlainHttpIsATransportFailure) {
    // It would offer a valid update, so the check can fail only because the redirect is not
    // followed.
    LocalServer plain(LocalServer::Tls::Plain);
    plain.route("/latest", json(flat("5.8.0")));
    server.route("/latest", Response::redirect(plain.url("/latest")));
    // A relative redirect stays on the HTTPS server, and this one is followed.
    server.route("/moved", Response::redirect("/latest2", 301));
    server.route("/latest2", json(flat("5.8.0")));
    // The error names the URL that was asked, not the one it redirected to.
    EXPECT_EQ(outcome({server.url("/latest")}), "error following redirect for url (" + server.url("/latest") + ")");
    // The redirect is refused before anything is sent over the plain connection.
    EXPECT_TRUE(plain.requests().empty());
    EXPECT_EQ(outcome({server.url("/moved")}), "update 5.8.0 https://downloads.example/flat.zip flat-sig");
}

// An empty list of endpoints is refused while preparing, before any request could be made.
TEST(PrepareUpdater, NeedsEndpointsAndFindsTheInstallFolder) {
    const auto none = prepareUpdater({}, "KAVORA", *parseVersion("5.7.0"), {}, {});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error().kind, UpdateErrorKind::NoEndpoints);
    EXPECT_EQ(none.error().message, "Updater does not have any endpoints set.");

    UpdaterSettings settings;
    settings.endpoints = {"https://kavora.example/api/desktop/latest"};
    // Preparing succeeds with this text, so a key that cannot be used does not show at this stage.
    settings.publicKey = "not looked at";
    const auto prepared = prepareUpdater(settings, "KAVORA", *parseVersion("5.7.0"), {"prog"}, {});
    ASSERT_TRUE(prepared) << prepared.error().message;
    EXPECT_EQ(prepared->installFolder, platform::executablePath()->parent_path());
    // This (Linux) build asks for its own system's packages.
    EXPECT_EQ(prepared->target.operatingSystem, "linux");
    EXPECT_EQ(platformKeys(prepared->target), (std::vector<std::string>{"linux-x86_64-deb", "linux-x86_64"}));
    EXPECT_EQ(prepared->processArguments, std::vector<std::string>{"prog"});
}

// One plain http endpoint is enough to refuse the whole list, even after an https one; it is not
// just dropped.
TEST(RegisterUpdaterFacility, EveryEndpointMustUseHttps) {
    const auto builtIn = registerUpdaterFacility(config::appConfig());
    ASSERT_TRUE(builtIn) << builtIn.error().message;
    EXPECT_EQ(builtIn->endpoints, config::appConfig().updater.updateEndpoint);
    EXPECT_EQ(builtIn->publicKey, config::appConfig().updater.updatePublicKey);
    EXPECT_EQ(builtIn->windows.installMode, config::InstallMode::Passive);

    // A copy, so the program's shared configuration stays as it is for the other tests.
    config::AppConfig insecure = config::appConfig();
    insecure.updater.updateEndpoint = {"https://kavora.example/a", "http://kavora.example/api/desktop/latest"};
    const auto refusedSettings = registerUpdaterFacility(insecure);
    ASSERT_FALSE(refusedSettings);
    EXPECT_EQ(refusedSettings.error().kind, UpdateErrorKind::InsecureEndpoint);
    EXPECT_EQ(refusedSettings.error().message,
              "The configured updater endpoint must use a secure protocol like `https`.");
}

}  // namespace
}  // namespace kavora::update
