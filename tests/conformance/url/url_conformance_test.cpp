// The web-platform-tests URL data sets, read where they stand (never copied here): every case of
// urltestdata.json and toascii.json is parsed and compared component by component. Cases that fail are
// listed in expected-failures.txt with the reason; a listed case that starts passing fails the test too, so
// the list stays exact.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "outside_data.hpp"
#include "url/url.hpp"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

const fs::path dataDir = fs::path(KAVORA_CONFORMANCE_DIR) / "wpt-url";
// The build names the list of the IDNA implementation it links (ICU, or the system's on Windows).
const fs::path expectationsFile = fs::path(KAVORA_URL_EXPECTED_FAILURES);

// Stands for a "\uD800"-style escape of a lone UTF-16 surrogate, which UTF-8 cannot express and the JSON
// reader refuses; cases that contain it are skipped.
constexpr std::string_view loneSurrogate = "<lone surrogate>";

bool isHex4(std::string_view s) {
    return s.size() >= 4 && s.substr(0, 4).find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// Replaces escapes of lone surrogates (outside a high-low pair) by loneSurrogate.
std::string markLoneSurrogates(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto surrogateAt = [&](std::size_t i, char lowest, char highest) {
        if (i + 6 > text.size() || text[i] != '\\' || text[i + 1] != 'u' || !isHex4(text.substr(i + 2))) return false;
        const char first = static_cast<char>(std::toupper(text[i + 2]));
        const char second = static_cast<char>(std::toupper(text[i + 3]));
        return first == 'D' && second >= lowest && second <= highest;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (surrogateAt(i, '8', 'B') && surrogateAt(i + 6, 'C', 'F')) {
            out.append(text.substr(i, 12));
            i += 11;
        } else if (surrogateAt(i, '8', 'F')) {
            out += loneSurrogate;
            i += 5;
        } else {
            out.append(text.substr(i, 2));  // any other escape, including "\\"
            ++i;
        }
    }
    return out;
}

json readData(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(markLoneSurrogates(text.str()));
}

// expected-failures.txt: "<data set> TAB <case key> TAB <reason>" per line; "#" starts a comment line.
std::map<std::string, std::string> readExpectations(std::string_view dataSet) {
    std::map<std::string, std::string> expected;
    std::ifstream in(expectationsFile);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab1 = line.find('\t');
        const std::size_t tab2 = line.find('\t', tab1 + 1);
        if (tab1 == std::string::npos || tab2 == std::string::npos) {
            ADD_FAILURE() << "malformed line in " << expectationsFile << ": " << line;
            continue;
        }
        if (line.substr(0, tab1) == dataSet) expected[line.substr(tab1 + 1, tab2 - tab1 - 1)] = line.substr(tab2 + 1);
    }
    return expected;
}

std::string keyOf(const json& parts) {
    return parts.dump(-1, ' ', true);
}

bool hasLoneSurrogate(const json& value) {
    return value.is_string() && value.get<std::string>().find(loneSurrogate) != std::string::npos;
}

// Runs `check` (empty result: pass, else what differed) on every object of `cases` and compares the outcome
// with the expectations. Cases that this API cannot express are skipped, each printed with the reason.
// Prints "<data set>: N passed, N failed, N skipped".
void runDataSet(const std::string& dataSet, const std::function<json(const json&)>& key,
                const std::function<std::string(const json&)>& check, bool hostOnly = false) {
    const fs::path file = dataDir / dataSet;
    if (std::string_view(KAVORA_CONFORMANCE_DIR).empty() || !fs::exists(file))
        KAVORA_OUTSIDE_DATA_MISSING("conformance data not found at " << file << " (set KAVORA_CONFORMANCE_DIR)");
    const json cases = readData(file);
    auto expected = readExpectations(dataSet);
    int passed = 0, failed = 0, skipped = 0;
    for (const json& testCase : cases) {
        if (!testCase.is_object()) continue;  // comment strings
        const json parts = key(testCase);
        const char* skip = std::ranges::any_of(parts, hasLoneSurrogate) ? "lone surrogate"
                           : hostOnly && testCase["input"] == ""        ? "an empty host is not a URL host"
                                                                        : nullptr;
        if (skip != nullptr) {
            std::cout << "skipped (" << skip << "): " << keyOf(parts) << "\n";
            ++skipped;
            continue;
        }
        const std::string problem = check(testCase);
        const auto listed = expected.find(keyOf(parts));
        if (problem.empty()) {
            ++passed;
            if (listed != expected.end())
                ADD_FAILURE() << dataSet << ": listed as failing but passes: " << keyOf(parts);
        } else {
            ++failed;
            if (listed == expected.end()) ADD_FAILURE() << dataSet << ": " << keyOf(parts) << ": " << problem;
        }
        if (listed != expected.end()) expected.erase(listed);
    }
    for (const auto& [stale, reason] : expected) ADD_FAILURE() << dataSet << ": listed case not in the data: " << stale;
    std::cout << dataSet << ": " << passed << " passed, " << failed << " failed, " << skipped << " skipped\n";
}

std::string compare(std::string_view component, std::string_view got, const json& want) {
    if (got == want.get<std::string>()) return {};
    return std::string(component) + " is \"" + std::string(got) + "\", expected " + want.dump() + "; ";
}

TEST(UrlConformance, UrlTestData) {
    runDataSet(
        "urltestdata.json", [](const json& c) { return json::array({c["input"], c["base"]}); },
        [](const json& c) -> std::string {
            const std::string input = c["input"];
            std::expected<kavora::url::Url, kavora::url::UrlError> url =
                std::unexpected(kavora::url::UrlError{"base did not parse"});
            if (c["base"].is_null()) {
                url = kavora::url::parse(input);
            } else if (const auto base = kavora::url::parse(c["base"].get<std::string>())) {
                url = kavora::url::parse(input, &*base);
            }
            if (c.value("failure", false)) return url ? "parsed as " + url->href() + ", expected failure" : "";
            if (!url) return "failed (" + url.error().description + "), expected " + c["href"].dump();
            std::string problems =
                compare("href", url->href(), c["href"]) + compare("protocol", url->protocol(), c["protocol"]) +
                compare("username", url->username(), c["username"]) +
                compare("password", url->password(), c["password"]) + compare("host", url->host(), c["host"]) +
                compare("hostname", url->hostname(), c["hostname"]) + compare("port", url->port(), c["port"]) +
                compare("pathname", url->pathname(), c["pathname"]) + compare("search", url->search(), c["search"]) +
                compare("hash", url->hash(), c["hash"]);
            if (c.contains("origin")) problems += compare("origin", url->origin(), c["origin"]);
            return problems;
        });
}

// Each input of the IDNA data sets is the host of an https URL, as the web-platform-tests harness does it.
std::string checkHost(const json& c) {
    const auto url = kavora::url::parse("https://" + c["input"].get<std::string>() + "/x");
    if (c["output"].is_null()) return url ? "parsed as " + url->href() + ", expected failure" : "";
    if (!url) return "failed (" + url.error().description + "), expected " + c["output"].dump();
    const std::string output = c["output"];
    return compare("host", url->host(), output) + compare("hostname", url->hostname(), output) +
           compare("pathname", url->pathname(), "/x") + compare("href", url->href(), "https://" + output + "/x");
}

TEST(UrlConformance, ToAscii) {
    runDataSet("toascii.json", [](const json& c) { return json::array({c["input"]}); }, checkHost, true);
}

// UTS #46's own test data. The IDNA tables come from the system's ICU, so cases that depend on a newer
// Unicode version than it carries are listed as expected failures.
TEST(UrlConformance, IdnaTestV2) {
    runDataSet("IdnaTestV2.json", [](const json& c) { return json::array({c["input"]}); }, checkHost, true);
}

}  // namespace
