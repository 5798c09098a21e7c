// The updater trusts exactly the CAs that the webview's TLS trusts. Each case puts the test CA into a private copy
// of the system's CA folder in one of the ways a CA can stand there, bind-mounts the copy over /etc/ssl/certs in a
// mount namespace of its own, and asks trust-probe whether the updater (the program's own client, with the
// system's trust) and GIO's TLS (with which the webview verifies servers) accept a local server whose certificate
// the test CA signed: the two must agree, and match the expected verdict.

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "local_server.hpp"
#include "process.hpp"
#include "temp_dir.hpp"
#include "unmet_need.hpp"

namespace kavora::test {
namespace {

constexpr const char* systemCertificates = "/etc/ssl/certs";

struct TrustCase {
    const char* how;
    bool inBundle;  // appended to ca-certificates.crt
    bool hashLink;  // a link under its subject hash, as c_rehash makes one
    std::map<std::string, std::string> env;
    bool trusted;
};

// The test CA's subject hash, as OpenSSL names the links of a CA folder.
std::string subjectHash(const std::filesystem::path& ca) {
    const ProcessResult hash = runProcess({"/usr/bin/openssl", "x509", "-hash", "-noout", "-in", ca.string()});
    EXPECT_EQ(hash.exitStatus, 0) << hash.err;
    return hash.out.substr(0, hash.out.find('\n'));
}

TEST(UpdateTrust, TheUpdaterTrustsWhatThePageTrusts) {
    if (geteuid() != 0)
        KAVORA_UNMET_NEED(std::string("needs root: each case bind-mounts a CA folder over ") + systemCertificates,
                          asRoot);
    const std::filesystem::path ca = TestCertificates::get().caCert;
    const std::string hash = subjectHash(ca);
    LocalServer server;
    server.route("/latest.json", {.body = "{}"});
    const TempDir hashedFolder;  // a CA folder of the test CA alone, as SSL_CERT_DIR would name one
    hashedFolder.write(hash + ".0", readFile(ca));

    const TrustCase cases[] = {
        {"in the bundle and under its hash, as update-ca-certificates adds it", true, true, {}, true},
        {"only in the bundle", true, false, {}, true},
        {"only under its hash in the folder", false, true, {}, false},
        {"nowhere", false, false, {}, false},
        {"nowhere, but named by the variables other TLS clients read",
         false,
         false,
         {{"SSL_CERT_FILE", ca.string()},
          {"SSL_CERT_DIR", hashedFolder.path().string()},
          {"CURL_CA_BUNDLE", ca.string()}},
         false},
    };
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.how);
        const TempDir dir;
        const std::filesystem::path certs = dir / "certs";
        std::filesystem::copy(systemCertificates, certs,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        std::filesystem::copy_file(ca, certs / "kavora-trust-test-ca.pem");
        if (c.inBundle) {
            std::ofstream(certs / "ca-certificates.crt", std::ios::app) << readFile(ca);
        }
        if (c.hashLink) {
            int n = 0;
            while (std::filesystem::exists(std::filesystem::symlink_status(certs / (hash + "." + std::to_string(n)))))
                ++n;
            std::filesystem::create_symlink("kavora-trust-test-ca.pem", certs / (hash + "." + std::to_string(n)));
        }
        const std::string verdict = c.trusted ? "trusted" : "refused";
        ProcessOptions options;
        options.env = c.env;
        const ProcessResult probe =
            runProcess({"/usr/bin/unshare", "--mount", "--", "/bin/sh", "-c",
                        "mount --make-rprivate / && mount --bind \"$0\" /etc/ssl/certs && exec \"$1\" \"$2\" \"$3\"",
                        certs.string(), program("trust-probe"), server.url("/latest.json"),
                        "localhost:" + std::to_string(server.port())},
                       options);
        ASSERT_EQ(probe.exitStatus, 0) << probe.err;
        EXPECT_TRUE(probe.out.starts_with("updater " + verdict)) << probe.out;
        EXPECT_NE(probe.out.find("\npage " + verdict), std::string::npos) << probe.out;
    }
}

}  // namespace
}  // namespace kavora::test
