/*
 * Runs scripted HTTP(S) servers and a forward proxy as Python child processes, and makes test
 * certificates with openssl. A server and its child share files in a directory of the server
 * object: route() rewrites routes.json from the text kept in routes_, and requests() parses the
 * log the child was told to write. Each constructor that starts a child finishes only once the
 * child has printed its port, which url() then uses. Certificates are made on the first call of
 * TestCertificates::get().
 */
#include "local_server.hpp"

#include <fstream>
#include <memory>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "encoding/base64.hpp"
#include "process.hpp"

namespace kavora::test {

namespace {

const std::string python = "/usr/bin/python3";
const std::string supportDir = std::string(KAVORA_SOURCE_DIR) + "/tests/support/";

// Throws with openssl's error text on a nonzero exit, so certificate making stops at the first
// failed step instead of going on with missing files.
void openssl(const std::vector<std::string>& args) {
    std::vector<std::string> argv{"/usr/bin/openssl"};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProcessResult result = runProcess(argv);
    if (result.exitStatus != 0) throw std::runtime_error("openssl failed: " + result.err);
}

// Blocks up to 20 seconds for the child's first line: "port 8443" gives 8443. readLine() returns
// an empty string on timeout or when the child exits early, and that fails the prefix check too.
std::uint16_t startAndReadPort(BackgroundProcess& process) {
    const std::string line = process.readLine(20'000);
    if (!line.starts_with("port ")) throw std::runtime_error("a test server did not start: \"" + line + "\"");
    return static_cast<std::uint16_t>(std::stoul(line.substr(5)));
}

// Expects one JSON object per line and keeps their order. A log that does not exist yet gives an
// empty list, since getline() fails at once; a line that is not valid JSON throws.
std::vector<RecordedRequest> readLog(const std::filesystem::path& file) {
    std::vector<RecordedRequest> requests;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const nlohmann::json entry = nlohmann::json::parse(line);
        RecordedRequest request;
        request.method = entry.value("method", "");
        request.target = entry.value("target", "");
        request.version = entry.value("version", "");
        // Headers are [name, value] arrays rather than an object, which preserves their order and
        // repeated names. at() throws if either element is missing.
        for (const auto& header : entry.value("headers", nlohmann::json::array()))
            request.headers.emplace_back(header.at(0).get<std::string>(), header.at(1).get<std::string>());
        requests.push_back(std::move(request));
    }
    return requests;
}

}  // namespace

const TestCertificates& TestCertificates::get() {
    // Built on the first call and kept until the program exits, so dir_ lives as long as the paths
    // handed out. If the constructor throws, the next call tries again.
    static const TestCertificates certificates;
    return certificates;
}

TestCertificates::TestCertificates() {
    {
        TestCertificates& c = *this;
        const auto& d = c.dir_.path();
        const auto p = [&d](const char* name) { return (d / name).string(); };
        const std::vector<std::string> ecKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
        // With -x509, req writes a self-signed certificate directly instead of a signing request.
        // makeCa("ca", ...) leaves ca.key and ca.pem, the two files makeServer() signs with.
        const auto makeCa = [&](const std::string& name, const std::string& subject) {
            std::vector<std::string> args{"req", "-x509"};
            args.insert(args.end(), ecKey.begin(), ecKey.end());
            args.insert(args.end(), {"-keyout", p((name + ".key").c_str()), "-out", p((name + ".pem").c_str()), "-days",
                                     "2", "-subj", subject, "-addext", "basicConstraints=critical,CA:TRUE", "-addext",
                                     "keyUsage=critical,keyCertSign,cRLSign"});
            openssl(args);
        };
        // Works in three steps: a key with a signing request, a file of extensions, then a
        // certificate signed by the named CA. The extensions go in through -extfile because x509
        // -req does not copy them from the request by default.
        const auto makeServer = [&](const std::string& name, const std::string& ca, const std::string& names) {
            std::vector<std::string> args{"req"};
            args.insert(args.end(), ecKey.begin(), ecKey.end());
            args.insert(args.end(), {"-keyout", p((name + ".key").c_str()), "-out", p((name + ".csr").c_str()), "-subj",
                                     "/CN=kavora test server"});
            openssl(args);
            const auto ext = c.dir_.write(name + ".ext", "subjectAltName=" + names +
                                                             "\nbasicConstraints=CA:FALSE\n"
                                                             "keyUsage=critical,digitalSignature\n"
                                                             "extendedKeyUsage=serverAuth\n");
            openssl({"x509", "-req", "-in", p((name + ".csr").c_str()), "-CA", p((ca + ".pem").c_str()), "-CAkey",
                     p((ca + ".key").c_str()), "-CAcreateserial", "-out", p((name + ".pem").c_str()), "-days", "2",
                     "-extfile", ext.string()});
        };
        // Both CAs come first, as makeServer() reads their key and certificate files.
        makeCa("ca", "/CN=KAVORA test CA");
        makeCa("other-ca", "/CN=Untrusted test CA");
        makeServer("trusted", "ca", "DNS:localhost,IP:127.0.0.1");
        // Signed by the same CA as "trusted" and different in its names, so a client that trusts
        // the CA has only the host name to reject.
        makeServer("wrong-host", "ca", "DNS:wrong-host.test");
        // Carries the same names as "trusted", which leaves the issuer as the reason to reject it.
        makeServer("untrusted", "other-ca", "DNS:localhost,IP:127.0.0.1");
        c.caCert = d / "ca.pem";
        c.trusted = {d / "trusted.pem", d / "trusted.key"};
        c.wrongHost = {d / "wrong-host.pem", d / "wrong-host.key"};
        c.untrusted = {d / "untrusted.pem", d / "untrusted.key"};
    }
}

Response Response::redirect(const std::string& location, int status) {
    Response r;
    r.status = status;
    r.headers = {{"Location", location}};
    return r;
}

std::optional<std::string> RecordedRequest::header(const std::string& name) const {
    const auto lower = [](std::string s) {
        // The cast to unsigned char matters: tolower() is undefined for negative char values,
        // which bytes above 127 can be.
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const auto& [key, value] : headers)
        if (lower(key) == lower(name)) return value;
    return std::nullopt;
}

LocalServer::LocalServer(Tls tls) : tls_(tls), routes_("{}") {
    // The file must exist before the child starts, as its path goes on the command line; "{}" is a
    // valid table without routes.
    dir_.write("routes.json", routes_);
    std::vector<std::string> argv{python,     supportDir + "https_server.py",
                                  "--routes", (dir_ / "routes.json").string(),
                                  "--log",    (dir_ / "requests.jsonl").string()};
    // A plain server never calls get(), so it does not cause certificates to be made.
    if (tls != Tls::Plain) {
        const TestCertificates& certs = TestCertificates::get();
        const TestCertificates::Pair& pair = tls == Tls::Trusted     ? certs.trusted
                                             : tls == Tls::WrongHost ? certs.wrongHost
                                                                     : certs.untrusted;
        argv.insert(argv.end(), {"--cert", pair.cert.string(), "--key", pair.key.string()});
    }
    process_ = std::make_unique<BackgroundProcess>(argv);
    port_ = startAndReadPort(*process_);
}

// Tls::Trusted here only makes url() produce "https"; the certificate is whichever pair the caller
// passed.
LocalServer::LocalServer(const TestCertificates::Pair& certificate, std::uint16_t port)
    : tls_(Tls::Trusted), routes_("{}") {
    dir_.write("routes.json", routes_);
    process_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{python, supportDir + "https_server.py", "--routes", (dir_ / "routes.json").string(),
                                 "--log", (dir_ / "requests.jsonl").string(), "--cert", certificate.cert.string(),
                                 "--key", certificate.key.string(), "--port", std::to_string(port)});
    port_ = startAndReadPort(*process_);
}

// Members are destroyed in reverse order of declaration, so process_ kills the child before dir_
// goes away.
LocalServer::~LocalServer() = default;

std::string LocalServer::url(const std::string& target) const {
    return std::string(tls_ == Tls::Plain ? "http" : "https") + "://127.0.0.1:" + std::to_string(port_) + target;
}

// Adds to the routes already set: a new target joins them, a repeated one replaces its earlier
// entry. Optional members are written only when set, so a cutAfter of 0 still reaches the file.
void LocalServer::route(const std::string& target, const Response& r) {
    nlohmann::json routes = nlohmann::json::parse(routes_);
    nlohmann::json entry = {{"status", r.status}};
    if (r.reason) entry["reason"] = *r.reason;
    entry["headers"] = nlohmann::json::array();
    for (const auto& [name, value] : r.headers) entry["headers"].push_back({name, value});
    // bodySize takes precedence over body. The body travels as base64 because JSON strings cannot
    // carry arbitrary bytes.
    if (r.bodySize)
        entry["body_size"] = *r.bodySize;
    else
        entry["body_base64"] = encoding::encodeBase64(r.body);
    // A JSON null stands for no header and wins over contentLength; with neither set, the key is
    // left out.
    if (r.noContentLength)
        entry["content_length"] = nullptr;
    else if (r.contentLength)
        entry["content_length"] = *r.contentLength;
    if (r.chunked) entry["chunked"] = true;
    if (r.cutAfter) entry["cut_after"] = *r.cutAfter;
    if (r.hang) entry["hang"] = true;
    if (r.delaySeconds > 0) entry["delay"] = r.delaySeconds;
    routes[target] = entry;
    routes_ = routes.dump();
    // Written whole and renamed over the old file, so the server never reads half of it.
    dir_.write("routes.json.new", routes_);
    std::filesystem::rename(dir_ / "routes.json.new", dir_ / "routes.json");
}

// Parses the whole log again on each call, so the result includes earlier requests too.
std::vector<RecordedRequest> LocalServer::requests() const {
    return readLog(dir_ / "requests.jsonl");
}

// Takes no routes or certificate; the child gets only a log path, in the format readLog() parses.
LocalProxy::LocalProxy() {
    process_ = std::make_unique<BackgroundProcess>(
        std::vector<std::string>{python, supportDir + "forward_proxy.py", "--log", (dir_ / "requests.jsonl").string()});
    port_ = startAndReadPort(*process_);
}

LocalProxy::~LocalProxy() = default;

std::string LocalProxy::url() const {
    return "http://127.0.0.1:" + std::to_string(port_);
}

std::vector<RecordedRequest> LocalProxy::requests() const {
    return readLog(dir_ / "requests.jsonl");
}

}  // namespace kavora::test
