// The build-time reading of app.config.json: derived values, overrides, and the build errors.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

#include "config_source.hpp"
#include "encoding/base64.hpp"
#include "installer_values.hpp"
#include "process.hpp"
#include "temp_dir.hpp"

namespace kavora::config_gen {
namespace {

using nlohmann::json;

// Parses the file anew on each call, so a test can change its copy without touching what another
// test sees.
json projectConfig() {
    return json::parse(test::readFile(std::string(KAVORA_SOURCE_DIR) + "/app.config.json"));
}

TEST(ConfigSource, OneHostValueDrivesEveryDerivedSetting) {
    json document = projectConfig();
    // The one edit of this test: the window's address, the update endpoint and the description
    // below must all follow from it.
    document["service"]["host"] = "app.other-service.test";
    const auto config = readConfig(document.dump(), {});
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->serviceHost, "app.other-service.test");
    EXPECT_EQ(config->serviceUrl, "https://app.other-service.test/");
    EXPECT_EQ(config->windows.at(0).url, "https://app.other-service.test/");
    EXPECT_EQ(config->updater.updateEndpoint,
              std::vector<std::string>{"https://app.other-service.test/api/desktop/latest"});
    EXPECT_EQ(config->description, "Desktop shell for KAVORA (app.other-service.test)");
}

TEST(ConfigSource, OverridesReplaceTheFileValues) {
    const std::string otherKey = projectConfig()["updater"]["publicKey"];
    Overrides overrides;
    overrides.serviceHost = "real.example.org";
    overrides.updatePublicKey = otherKey;
    // The document still carries its own host, so the expected address shows that the override is
    // applied before the addresses are derived.
    const auto config = readConfig(projectConfig().dump(), overrides);
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->serviceUrl, "https://real.example.org/");
    EXPECT_EQ(config->updater.updatePublicKey, otherKey);
}

TEST(ConfigSource, VersionIsParsedIntoNumbers) {
    const auto config = readConfig(projectConfig().dump(), {});
    ASSERT_TRUE(config) << config.error();
    // The numbers mirror the version in app.config.json and have to change with it.
    EXPECT_EQ(config->versionNumbers.major, 5u);
    EXPECT_EQ(config->versionNumbers.minor, 7u);
    EXPECT_EQ(config->versionNumbers.patch, 0u);
}

// One row of the error table: a valid project file with a single setting replaced, and the
// complaint that must follow.
struct BadConfig {
    const char* pointer;  // JSON pointer of the setting to change
    // Held as JSON rather than text so that a row can also carry the wrong type, such as the
    // number 5 for the version or the string "380" for a width.
    json value;
    // Being only a prefix, it may stop before the explanatory tail of a long message, as the
    // "05.7.0" row does.
    const char* message;  // expected start of the error
};

// GoogleTest finds this by argument-dependent lookup and shows a failing row as, for example,
// /version = "5.7".
void PrintTo(const BadConfig& c, std::ostream* out) {
    *out << c.pointer << " = " << c.value.dump();
}

class ConfigSourceErrors : public testing::TestWithParam<BadConfig> {};

TEST_P(ConfigSourceErrors, NameTheSettingAndTheProblem) {
    json document = projectConfig();
    // Indexing with a JSON pointer creates a member that is missing, which is how the "titel" row
    // adds a setting the reader does not know. The 0 in "/windows/0/..." picks the first window.
    document[json::json_pointer(GetParam().pointer)] = GetParam().value;
    const auto config = readConfig(document.dump(), {});
    ASSERT_FALSE(config);
    // rfind with position 0 can match only at the very start, so the result is 0 exactly when the
    // error begins with the expected text.
    EXPECT_EQ(config.error().rfind(GetParam().message, 0), 0u) << config.error();
}

// Rows for one setting reach different checks. The key "abc" stops at the length check, while 152
// exclamation marks have the right length and get as far as the base64 decoder, which rejects byte
// 33 at offset 0. Pointers such as /windows/0/create come back in messages as windows[0].create.
INSTANTIATE_TEST_SUITE_P(
    Table, ConfigSourceErrors,
    testing::Values(
        BadConfig{"/version", "5.7", "version: \"5.7\" is not a version of the form major.minor.patch"},
        BadConfig{"/version", "05.7.0", "version: \"05.7.0\" is not a version"},
        BadConfig{"/version", "5.7.0-beta", "version: \"5.7.0-beta\" is not a version"},
        BadConfig{"/version", 5, "version: must be a string"},
        BadConfig{"/service/host", "Kavora.Example",
                  "service.host: \"Kavora.Example\" is not a host name: use lower-case"},
        BadConfig{"/service/host", "kavora.example.", "service.host: \"kavora.example.\" is not a host name: each"},
        BadConfig{"/service/host", "10.0.0.1", "service.host: \"10.0.0.1\" is not a host name: it ends in a number"},
        BadConfig{"/service/host", "evil.test/x", "service.host: \"evil.test/x\" is not a host name"},
        BadConfig{"/updater/publicKey", "abc", "updater.publicKey: has 3 characters, not 152"},
        BadConfig{"/updater/publicKey", std::string(152, '!'),
                  "updater.publicKey: is not base64: Invalid symbol 33, offset 0."},
        BadConfig{"/updater/installMode", "silent", "updater.installMode: must be"},
        BadConfig{"/windows/0/create", true, "windows[0].create: must be false"},
        BadConfig{"/windows/0/userAgent", "Mozilla", "windows[0].userAgent: is not supported by this build"},
        BadConfig{"/windows/0/titel", "typo", "windows[0].titel: unknown setting"},
        BadConfig{"/windows/0/minWidth", "380", "windows[0].minWidth: must be a number"}));

TEST(ConfigSource, AKeyThatIsNotAMinisignKeyIsRejected) {
    // 152 characters of valid base64 whose content is not a two-line key file.
    const std::string notAKey(152, 'A');
    EXPECT_EQ(checkUpdatePublicKey(notAKey).error().rfind("does not decode to two lines", 0), 0u);
}

// The development key's secret half is in the repository: only a plain development build may trust it.
TEST(ConfigSource, OnlyADevelopmentBuildTrustsTheDevelopmentKey) {
    // The text of the key file, not its path: `Overrides` takes the content, whereas the
    // generator's --development-key option takes a path.
    const std::string developmentFile =
        test::readFile(std::string(KAVORA_SOURCE_DIR) + "/tests/fixtures/update-signing/dev-public-key.pub");
    const std::string developmentKey = projectConfig()["updater"]["publicKey"];
    // Another key with the same comment line, and the development key with another comment: the key decides.
    const std::string releaseKey = encoding::encodeBase64(
        "untrusted comment: minisign public key BB97BDB8EB30F5CB\n"
        "RWQTl5u8fH6Bo5+6dDRDrlsBkUAkDs7lzPz4YQ3Bf0vZuPYlZNPq1PXM\n");
    // Keeps everything after the first line feed, the key line, and puts a new comment line before
    // it. "another comment!" has 16 characters, as many as the key number it replaces, so the
    // encoded length stays the same.
    const std::string recommented = encoding::encodeBase64("untrusted comment: minisign public key another comment!\n" +
                                                           developmentFile.substr(developmentFile.find('\n') + 1));
    // With any other length the key would be refused by the length check, and the case below would
    // not show that the key itself is compared.
    ASSERT_EQ(recommented.size(), 152u);
    // The development key passes only when both conditions hold: not a release build, and a host
    // under the reserved domain. So the third row is refused although its host is the default one,
    // and the fourth although it is a debug build. An empty host leaves the file's host in force.
    const struct {
        std::string host, key;
        bool release;
        bool trusted;
    } cases[] = {
        {"", developmentKey, false, true},                        // the default host, a debug build
        {"test.example", developmentKey, false, true},            // another host under the reserved domain
        {"", developmentKey, true, false},                        // any release build
        {"app.real-service.test", developmentKey, false, false},  // a real service host
        {"example.org", recommented, false, false},               // the same key under another comment
        {"app.real-service.test", releaseKey, true, true},        // a release key is never refused
    };
    for (const auto& c : cases) {
        // Designated initializers must follow the order in which `Overrides` declares its fields,
        // so reordering that struct breaks this line.
        const Overrides build{.serviceHost = c.host,
                              .updatePublicKey = c.key,
                              .developmentKeyFile = developmentFile,
                              .releaseBuild = c.release};
        const auto config = readConfig(projectConfig().dump(), build);
        EXPECT_EQ(config.has_value(), c.trusted) << c.host << (c.release ? " release" : "");
        // Accepted cases end here; the rest must have been refused for the development key and not
        // for some other fault.
        if (config) continue;
        EXPECT_TRUE(
            config.error().starts_with("updater.publicKey: is the development key, whose secret half is in the "
                                       "repository"))
            << config.error();
        // The message must also name the build option that supplies another key, so whoever meets
        // the failed build knows how to go on.
        EXPECT_NE(config.error().find("-DKAVORA_UPDATE_PUBKEY="), std::string::npos) << config.error();
    }
}

// The generator program itself: a bad value stops the build with the message and exit status 1.
TEST(ConfigGenerator, FailsTheBuildWithItsMessage) {
    test::TempDir dir;
    json document = projectConfig();
    document["version"] = "five";
    const auto file = dir.write("app.config.json", document.dump(2));
    // The file is passed with its full temporary path, yet the expected message names it by its
    // file name alone. The text is compared whole, up to the final line feed.
    const auto result = test::runProcess({test::program("kavora-config-gen"), "--config", file.string(), "--root",
                                          KAVORA_SOURCE_DIR, "--output", (dir / "out.cpp").string()});
    EXPECT_EQ(result.exitStatus, 1);
    EXPECT_EQ(result.err,
              "app.config.json: version: \"five\" is not a version of the form major.minor.patch (for "
              "example 5.7.0)\n");
    // No output may be left behind, or a later build step could compile a record although the
    // settings were refused.
    EXPECT_FALSE(std::filesystem::exists(dir / "out.cpp"));
}

TEST(ConfigGenerator, AReleaseBuildWithTheDevelopmentKeyFails) {
    test::TempDir dir;
    const auto file = dir.write("app.config.json", projectConfig().dump(2));
    const std::string key = std::string(KAVORA_SOURCE_DIR) + "/tests/fixtures/update-signing/dev-public-key.pub";
    // The refused run must come first: both runs share one output path, and the file written by
    // the successful run would make the check for a missing out.cpp fail.
    for (const char* release : {"ON", "OFF"}) {
        const auto result = test::runProcess({test::program("kavora-config-gen"), "--config", file.string(), "--root",
                                              KAVORA_SOURCE_DIR, "--output", (dir / "out.cpp").string(),
                                              "--development-key", key, "--release-build", release});
        if (std::string(release) == "ON") {
            EXPECT_EQ(result.exitStatus, 1);
            EXPECT_TRUE(result.err.starts_with("app.config.json: updater.publicKey: is the development key"))
                << result.err;
            EXPECT_NE(result.err.find("KAVORA_UPDATE_PUBKEY"), std::string::npos) << result.err;
            EXPECT_FALSE(std::filesystem::exists(dir / "out.cpp"));
        } else {
            // The same key and host pass once the release flag is off, which shows that the flag
            // alone caused the refusal.
            EXPECT_EQ(result.exitStatus, 0) << result.err;
        }
    }
}

TEST(ConfigGenerator, WritesTheRecordForASampleFile) {
    test::TempDir dir;
    json document = projectConfig();
    document["service"]["host"] = "sample.test";
    const auto file = dir.write("app.config.json", document.dump(2));
    // Without --development-key the generator has no key to compare with, so the project's own key
    // is accepted here under a different host.
    const auto result = test::runProcess({test::program("kavora-config-gen"), "--config", file.string(), "--root",
                                          KAVORA_SOURCE_DIR, "--output", (dir / "out.cpp").string()});
    ASSERT_EQ(result.exitStatus, 0) << result.err;
    const std::string source = test::readFile(dir / "out.cpp");
    // These searches match the generated C++ source as text, so its spacing counts too, down to
    // the comma and blank before the closing brace of the endpoint list.
    EXPECT_NE(source.find("c.serviceUrl = \"https://sample.test/\";"), std::string::npos);
    EXPECT_NE(source.find("c.updater.updateEndpoint = {\"https://sample.test/api/desktop/latest\", };"),
              std::string::npos);
    EXPECT_NE(source.find("c.description = \"Desktop shell for KAVORA (sample.test)\";"), std::string::npos);
}

// The installer scripts' values: NSIS's own escapes for "$" and the double quote, the icon as a path.
TEST(InstallerValues, NsisIncludeQuotesEveryValue) {
    json document = projectConfig();
    // Both special characters in one name: each quote must come out as $\" and the dollar sign as
    // $$. The dollar signs that belong to the quote escapes must not be doubled in turn.
    document["productName"] = "KAV \"$1\" ORA";
    const auto config = readConfig(document.dump(), {});
    ASSERT_TRUE(config) << config.error();
    const auto include = nsisInclude(*config, "/project");
    ASSERT_TRUE(include) << include.error();
    EXPECT_NE(include->find("!define PRODUCT_NAME \"KAV $\\\"$$1$\\\" ORA\"\n"), std::string::npos) << *include;
    // The three-part version gets a fourth number, 0, because Windows version resources hold four.
    EXPECT_NE(include->find("!define PRODUCT_VERSION_QUAD \"5.7.0.0\"\n"), std::string::npos) << *include;
    EXPECT_NE(include->find("!define PRODUCT_ICON \"/project/icons/icon.ico\"\n"), std::string::npos) << *include;

    // readConfig accepts the tab; the refusal comes from nsisInclude, which reports it under the
    // setting's own name.
    document["maker"]["company"] = "KAVORA\tInc.";
    EXPECT_EQ(nsisInclude(readConfig(document.dump(), {}).value(), "/project").error(),
              "maker.company: holds a control character, which an installer cannot carry");
}

// The package codes: the upgrade code is the product's for every version, the product code changes with the
// version, and both change with the identifier.
TEST(InstallerValues, WixIncludeDerivesStablePackageCodes) {
    // Builds the include for one identifier and version and returns its upgrade and product codes,
    // so the checks below can vary one input at a time.
    const auto codes = [](const std::string& identifier, const std::string& version) {
        json document = projectConfig();
        document["identifier"] = identifier;
        document["version"] = version;
        const auto include = wixInclude(readConfig(document.dump(), {}).value(), "/project", "/project/build/values");
        EXPECT_TRUE(include) << include.error();
        const auto value = [&](const std::string& name) {
            const std::size_t at = include->find("<?define " + name + " = \"");
            // 13 is the 9 characters of "<?define " plus the 4 of " = \"" around the name; 36 is
            // the length of a GUID in text form. A missing name gives an empty string, which the
            // size check on the upgrade code catches.
            return at == std::string::npos ? std::string() : include->substr(at + name.size() + 13, 36);
        };
        // The icon's path is relative to the third argument: from /project/build/values two steps
        // up lead to /project, then down to icons/icon.ico.
        EXPECT_NE(include->find("<?define PRODUCT_ICON = \"../../icons/icon.ico\"?>"), std::string::npos) << *include;
        return std::pair{value("UPGRADE_CODE"), value("PRODUCT_CODE")};
    };
    const auto [upgrade, product] = codes("com.example.app", "5.7.0");
    EXPECT_EQ(upgrade.size(), 36u);
    // Equal input must give equal codes, so they may not depend on chance or time; building a
    // version again then yields the same package identity.
    EXPECT_EQ(codes("com.example.app", "5.7.0"), std::pair(upgrade, product));
    EXPECT_EQ(codes("com.example.app", "5.8.0").first, upgrade);
    EXPECT_NE(codes("com.example.app", "5.8.0").second, product);
    EXPECT_NE(codes("com.example.other", "5.7.0").first, upgrade);

    json document = projectConfig();
    // "$(" would start a variable reference in the WiX preprocessor and "?>" would end the define
    // early, so the name is refused instead of escaped.
    document["productName"] = "KAVORA $(var.X)";
    EXPECT_EQ(wixInclude(readConfig(document.dump(), {}).value(), "/project", "/project").error(),
              "productName: holds \"$(\" or \"?>\", which the MSI package's script cannot carry");
}

TEST(InstallerValues, NameBasedGuidIsAVersion8Uuid) {
    const std::string guid = nameBasedGuid("rirero.vadidiviv.izaroro/msi/upgrade-code");
    // The third group must begin with 8, the version, and the fourth with 8, 9, A or B, the two
    // variant bits 10. Letters are upper case.
    EXPECT_TRUE(
        std::regex_match(guid, std::regex("[0-9A-F]{8}-[0-9A-F]{4}-8[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}")))
        << guid;
    EXPECT_EQ(guid, nameBasedGuid("rirero.vadidiviv.izaroro/msi/upgrade-code"));
    // The names differ only in their last letter, so the whole name must enter the GUID.
    EXPECT_NE(guid, nameBasedGuid("rirero.vadidiviv.izaroro/msi/upgrade-codf"));
}

}  // namespace
}  // namespace kavora::config_gen
