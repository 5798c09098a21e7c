/*
 * Turns the JSON configuration text and the build's overrides into a checked AppConfig, or into
 * one message that says what is wrong. readConfig parses the text, and read walks it from the root
 * down with an ObjectReader per object, which tracks the members asked for. Problems found on the
 * way leave through fail as an exception, which readConfig turns back into an error value. The
 * host is settled before the windows and the updater, because their URLs are built from it. The
 * checks for host, version and key return their errors instead, and read adds the setting's path.
 */
#include "config_source.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <set>
#include <string_view>

#include "encoding/base64.hpp"
#include "url/url.hpp"

namespace kavora::config_gen {
namespace {

using config::AppConfig;
using config::WindowConfig;
using nlohmann::json;

// Thrown inside this file only; readConfig turns it into an error value.
struct ConfigProblem {
    std::string message;
};

// Being [[noreturn]], it can end an else branch in which the setting would otherwise be left
// without a value.
[[noreturn]] void fail(const std::string& path, const std::string& problem) {
    throw ConfigProblem{path + ": " + problem};
}

// One JSON object whose members must all be read exactly once; leftovers are reported as unknown settings.
class ObjectReader {
public:
    // Keeps a reference to the JSON value, so the document must outlive the reader. The path is
    // the prefix for messages and is empty at the root.
    ObjectReader(const json& value, std::string path) : value_(value), path_(std::move(path)) {
        if (!value_.is_object()) fail(path_, "must be an object");
    }

    // Marks the key as read, which finish relies on. A missing key is an error even for optional
    // settings: those must be written out as null. Asking twice for one key does no harm, and the
    // optional readers do so.
    const json& member(const std::string& key) {
        const auto it = value_.find(key);
        if (it == value_.end()) fail(where(key), "missing");
        read_.insert(key);
        return *it;
    }

    // Gives "version" at the root and "windows[0].width" inside a window.
    std::string where(const std::string& key) const { return path_.empty() ? key : path_ + "." + key; }

    std::string text(const std::string& key) {
        const json& v = member(key);
        if (!v.is_string()) fail(where(key), "must be a string");
        return v.get<std::string>();
    }
    bool flag(const std::string& key) {
        const json& v = member(key);
        if (!v.is_boolean()) fail(where(key), "must be true or false");
        return v.get<bool>();
    }
    // Accepts 0; readWindow itself demands more than 0 for width and height.
    double number(const std::string& key) {
        const json& v = member(key);
        if (!v.is_number()) fail(where(key), "must be a number");
        const double n = v.get<double>();
        if (n < 0) fail(where(key), "must not be negative");
        return n;
    }
    std::optional<double> optionalNumber(const std::string& key) {
        if (member(key).is_null()) return std::nullopt;
        return number(key);
    }
    std::optional<bool> optionalFlag(const std::string& key) {
        if (member(key).is_null()) return std::nullopt;
        return flag(key);
    }
    // Settings this build leaves to the webview: only null is accepted, so a value set here is never ignored.
    void nullOnly(const std::string& key) {
        if (!member(key).is_null()) fail(where(key), "is not supported by this build; it must be null");
    }

    // To be called after the last read: a member nobody has asked for by then, such as a misspelt
    // name, is an error.
    void finish() const {
        for (const auto& [key, unused] : value_.items())
            if (!read_.contains(key)) fail(where(key), "unknown setting");
    }

private:
    const json& value_;
    std::string path_;
    std::set<std::string> read_;
};

// A derived URL must parse exactly as the shell will parse it at run time, on the service host.
void checkAbsoluteUrl(const std::string& name, const std::string& text, const std::string& host) {
    // checkServiceHost looks only at characters and lengths; here the URL parser decides.
    // Comparing href with the text also refuses a URL that is valid but that the parser would
    // rewrite.
    const auto parsed = url::parse(text);
    if (!parsed) fail(name, "\"" + text + "\" is not a valid URL: " + parsed.error().description);
    if (parsed->href() != text || parsed->hostname() != host)
        fail(name, "\"" + text + "\" would be read as \"" + parsed->href() + "\"");
}

// Fills one window from its object. Checks that compare settings come after the reads they depend
// on. The URL is the derived service address, so a "url" member in the file counts as an unknown
// setting.
WindowConfig readWindow(const json& value, const std::string& path, const std::string& serviceUrl) {
    ObjectReader r(value, path);
    WindowConfig w;
    w.label = r.text("label");
    if (w.label.empty()) fail(r.where("label"), "must not be empty");
    w.create = r.flag("create");
    w.url = serviceUrl;
    w.title = r.text("title");
    w.width = r.number("width");
    w.height = r.number("height");
    w.minWidth = r.optionalNumber("minWidth");
    w.minHeight = r.optionalNumber("minHeight");
    w.maxWidth = r.optionalNumber("maxWidth");
    w.maxHeight = r.optionalNumber("maxHeight");
    if (w.width <= 0 || w.height <= 0) fail(path, "width and height must be greater than 0");
    // Each pair is compared only when both limits are set; equal limits pass.
    if ((w.minWidth && w.maxWidth && *w.minWidth > *w.maxWidth) ||
        (w.minHeight && w.maxHeight && *w.minHeight > *w.maxHeight))
        fail(path, "a minimum size is larger than the maximum size");
    // Read through member because number refuses negative values: x = -1200 passes here.
    const json& x = r.member("x");
    const json& y = r.member("y");
    if (x.is_null() != y.is_null()) fail(path, "x and y must be set together or both be null");
    if (!x.is_null()) {
        if (!x.is_number() || !y.is_number()) fail(path, "x and y must be numbers");
        w.x = x.get<double>();
        w.y = y.get<double>();
    }
    w.center = r.flag("center");
    w.resizable = r.flag("resizable");
    w.maximizable = r.flag("maximizable");
    w.minimizable = r.flag("minimizable");
    w.closable = r.flag("closable");
    w.focus = r.flag("focus");
    w.focusable = r.flag("focusable");
    w.visible = r.flag("visible");
    w.decorations = r.flag("decorations");
    w.shadow = r.flag("shadow");
    w.fullscreen = r.flag("fullscreen");
    w.maximized = r.flag("maximized");
    w.transparent = r.flag("transparent");
    w.alwaysOnTop = r.flag("alwaysOnTop");
    w.alwaysOnBottom = r.flag("alwaysOnBottom");
    if (w.alwaysOnTop && w.alwaysOnBottom) fail(path, "alwaysOnTop and alwaysOnBottom exclude each other");
    w.skipTaskbar = r.flag("skipTaskbar");
    w.contentProtected = r.flag("contentProtected");
    w.visibleOnAllWorkspaces = r.flag("visibleOnAllWorkspaces");
    // A value that is not a string equals neither name and so ends in the same error.
    if (const json& theme = r.member("theme"); !theme.is_null()) {
        if (theme == "light")
            w.theme = config::Theme::Light;
        else if (theme == "dark")
            w.theme = config::Theme::Dark;
        else
            fail(r.where("theme"), "must be \"light\", \"dark\" or null");
    }
    if (const json& color = r.member("backgroundColor"); !color.is_null()) {
        // Anything but a string becomes empty text, which the length check below refuses.
        const std::string text = color.is_string() ? color.get<std::string>() : "";
        unsigned rgb = 0;
        // Skips the first character. Empty text has none to skip, and substr(1) would throw on it.
        const auto hex = std::string_view(text).substr(text.empty() ? 0 : 1);
        const auto [end, ec] = std::from_chars(hex.data(), hex.data() + hex.size(), rgb, 16);
        // Length 7 and a parse that stops only at the end leave exactly six hex digits after the
        // "#": "#12345g" stops at the g and is refused.
        if (text.size() != 7 || text[0] != '#' || ec != std::errc{} || end != hex.data() + hex.size())
            fail(r.where("backgroundColor"), "must be a colour \"#rrggbb\" or null");
        // "#1a2b3c" gives rgb = 0x1a2b3c: shifted by 16 it is 0x1a, shifted by 8 it is 0x1a2b and
        // the cast keeps 0x2b, and the last cast keeps 0x3c. Alpha is fixed at 255.
        w.backgroundColor = config::Rgba{static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
                                         static_cast<std::uint8_t>(rgb), 255};
    }
    w.dragDropEnabled = r.flag("dragDropEnabled");
    w.zoomHotkeysEnabled = r.flag("zoomHotkeysEnabled");
    w.useHttpsScheme = r.flag("useHttpsScheme");
    w.incognito = r.flag("incognito");
    w.javascriptDisabled = r.flag("javascriptDisabled");
    w.generalAutofillEnabled = r.flag("generalAutofillEnabled");
    w.browserExtensionsEnabled = r.flag("browserExtensionsEnabled");
    if (const std::string style = r.text("scrollBarStyle"); style == "default")
        w.scrollBarStyle = config::ScrollBarStyle::Default;
    else if (style == "fluentOverlay")
        w.scrollBarStyle = config::ScrollBarStyle::FluentOverlay;
    else
        fail(r.where("scrollBarStyle"), "must be \"default\" or \"fluentOverlay\"");
    w.devtools = r.optionalFlag("devtools");
    for (const char* key : {"userAgent", "additionalBrowserArgs", "proxyUrl", "dataDirectory", "windowClassname",
                            "parent", "windowEffects", "backgroundThrottling", "preventOverflow"})
        r.nullOnly(key);
    r.finish();
    return w;
}

// An empty list passes; a caller that needs an entry checks for it, as read does for the icons.
std::vector<std::string> textList(ObjectReader& r, const std::string& key) {
    const json& list = r.member(key);
    if (!list.is_array()) fail(r.where(key), "must be a list of strings");
    std::vector<std::string> out;
    for (const json& item : list) {
        if (!item.is_string()) fail(r.where(key), "must be a list of strings");
        out.push_back(item.get<std::string>());
    }
    return out;
}

// Null and "" stay apart: null gives no value, "" gives a value that is empty.
std::optional<std::string> optionalText(ObjectReader& r, const std::string& key) {
    if (r.member(key).is_null()) return std::nullopt;
    return r.text(key);
}

AppConfig read(const json& document, const Overrides& overrides) {
    ObjectReader root(document, "");
    AppConfig c;
    c.productName = root.text("productName");
    c.version = root.text("version");
    if (auto v = parseVersion(c.version))
        c.versionNumbers = *v;
    else
        fail("version", v.error());
    c.identifier = root.text("identifier");
    // Refusing a leading dot also covers "." and ".."; without slashes the name stays a single
    // path component.
    if (c.identifier.empty() || c.identifier.find_first_of("/\\") != std::string::npos || c.identifier.front() == '.')
        fail("identifier", "must be a reverse-domain name usable as a folder name");
    c.packageName = root.text("packageName");
    c.authors = root.text("authors");
    {
        // Fetching the object through root marks it as read there; its own finish accounts for the
        // members inside.
        ObjectReader maker(root.member("maker"), "maker");
        c.company = maker.text("company");
        c.copyright = maker.text("copyright");
        maker.finish();
    }
    {
        ObjectReader service(root.member("service"), "service");
        c.serviceHost = service.text("host");
        service.finish();
        // The file must hold a host even when an override replaces it. The check follows the
        // override, so it judges the host that is used from here on.
        if (!overrides.serviceHost.empty()) c.serviceHost = overrides.serviceHost;
        if (auto ok = checkServiceHost(c.serviceHost); !ok) fail("service.host", ok.error());
    }
    c.serviceUrl = "https://" + c.serviceHost + "/";
    checkAbsoluteUrl("serviceUrl", c.serviceUrl, c.serviceHost);
    c.description = "Desktop shell for " + c.productName + " (" + c.serviceHost + ")";

    const json& windows = root.member("windows");
    if (!windows.is_array() || windows.size() != 1) fail("windows", "must be a list of exactly one window");
    // Needs serviceUrl, so it must stay after the service block. The size check above makes index
    // 0 valid.
    c.windows.push_back(readWindow(windows[0], "windows[0]", c.serviceUrl));
    if (c.windows[0].create) fail("windows[0].create", "must be false: the shell creates its window itself");

    {
        ObjectReader security(root.member("security"), "security");
        c.security.contentSecurityPolicy = optionalText(security, "contentSecurityPolicy");
        c.security.freezePrototype = security.flag("freezePrototype");
        c.security.headerOverrides = optionalText(security, "headerOverrides");
        security.finish();
    }
    c.pageDirectory = root.text("pageDirectory");
    {
        ObjectReader updater(root.member("updater"), "updater");
        c.updater.updateEndpoint = {"https://" + c.serviceHost + "/api/desktop/latest"};
        for (const std::string& endpoint : c.updater.updateEndpoint)
            checkAbsoluteUrl("updater.endpoint", endpoint, c.serviceHost);
        c.updater.updatePublicKey = updater.text("publicKey");
        if (!overrides.updatePublicKey.empty()) c.updater.updatePublicKey = overrides.updatePublicKey;
        // The format check goes first, because checkNotDevelopmentKey passes a key that it cannot
        // decode.
        if (auto ok = checkUpdatePublicKey(c.updater.updatePublicKey); !ok) fail("updater.publicKey", ok.error());
        if (auto ok = checkNotDevelopmentKey(c.updater.updatePublicKey, c.serviceHost, overrides); !ok)
            fail("updater.publicKey", ok.error());
        const std::string mode = updater.text("installMode");
        if (mode == "basicUi")
            c.updater.installMode = config::InstallMode::BasicUi;
        else if (mode == "quiet")
            c.updater.installMode = config::InstallMode::Quiet;
        else if (mode == "passive")
            c.updater.installMode = config::InstallMode::Passive;
        else
            fail("updater.installMode", "must be \"basicUi\", \"quiet\" or \"passive\"");
        c.updater.installerArgs = textList(updater, "installerArgs");
        updater.finish();
    }
    c.icons = textList(root, "icons");
    if (c.icons.empty()) fail("icons", "must name at least the 32x32 window icon");
    // Must follow the last read of a root member, or valid settings would be reported as unknown.
    root.finish();
    return c;
}

}  // namespace

std::expected<void, std::string> checkServiceHost(const std::string& host) {
    // A lower-case DNS name: the navigation allow-list compares it byte for byte with the host that a URL parser
    // produces, which is lower-case ASCII without a trailing dot.
    const std::string quoted = "\"" + host + "\"";
    if (host.empty() || host.size() > 253) return std::unexpected(quoted + " is not a host name (1 to 253 characters)");
    std::size_t start = 0;
    bool lastLabelNumeric = true;
    // The bound is <= because after a trailing dot start equals the size, and the extra round then
    // refuses the empty label. For "kavora.example", 14 characters long, start goes 0, 7, 15 and
    // the loop ends.
    while (start <= host.size()) {
        const std::size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view label(host.data() + start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return std::unexpected(quoted +
                                   " is not a host name: each dot-separated label must have 1 to 63 "
                                   "characters and must not begin or end with \"-\"");
        lastLabelNumeric = true;
        for (const char ch : label) {
            const bool digit = ch >= '0' && ch <= '9';
            if (!digit) lastLabelNumeric = false;
            if (!(digit || (ch >= 'a' && ch <= 'z') || ch == '-'))
                return std::unexpected(quoted +
                                       " is not a host name: use lower-case letters, digits, \"-\" and dots "
                                       "(write an international name in its ASCII \"xn--\" form)");
        }
        start = dot + 1;
    }
    if (lastLabelNumeric)
        return std::unexpected(quoted + " is not a host name: it ends in a number (an IP address is not allowed)");
    return {};
}

std::expected<config::SemanticVersion, std::string> parseVersion(const std::string& text) {
    config::SemanticVersion version;
    std::uint64_t* parts[] = {&version.major, &version.minor, &version.patch};
    std::string_view rest = text;
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t end = i < 2 ? rest.find('.') : rest.size();
        const std::string_view digits = rest.substr(0, end);
        const auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), *parts[i]);
        // from_chars reports a number too large for 64 bits through ec and accepts no sign for an
        // unsigned type. A missing dot shows as npos, as in "5.7"; a leading zero is refused, but
        // "0" alone passes.
        if (end == std::string_view::npos || digits.empty() || ec != std::errc{} ||
            ptr != digits.data() + digits.size() || (digits.size() > 1 && digits.front() == '0'))
            return std::unexpected("\"" + text +
                                   "\" is not a version of the form major.minor.patch (for example 5.7.0)");
        rest = i < 2 ? rest.substr(end + 1) : std::string_view{};
    }
    return version;
}

// Returns the decoded key from the second line of a minisign public-key file. The first line, a
// comment, is skipped, so two files that differ only there give equal bytes. A missing final line
// feed and CRLF line ends are both accepted.
std::optional<std::string> minisignPublicKeyBytes(std::string_view fileText) {
    const std::size_t firstLf = fileText.find('\n');
    if (firstLf == std::string_view::npos) return std::nullopt;
    std::string_view line = fileText.substr(firstLf + 1);
    line = line.substr(0, line.find('\n'));
    if (line.ends_with('\r')) line.remove_suffix(1);
    const auto key = encoding::decodeBase64(line);
    if (!key || key->size() != 42) return std::nullopt;
    return std::string(key->begin(), key->end());
}

std::expected<void, std::string> checkNotDevelopmentKey(const std::string& publicKey, const std::string& serviceHost,
                                                        const Overrides& build) {
    // Without a development key there is nothing to compare with, and the check is off.
    if (build.developmentKeyFile.empty()) return {};
    const auto developmentKey = minisignPublicKeyBytes(build.developmentKeyFile);
    if (!developmentKey) return std::unexpected(std::string("the development key file does not hold a minisign key"));
    const auto file = encoding::decodeBase64(publicKey);
    // Compares decoded key bytes, not file texts, so a changed comment line does not hide the
    // development key. A key that cannot be decoded gives no match and is left to
    // checkUpdatePublicKey.
    if (!file || minisignPublicKeyBytes(std::string(file->begin(), file->end())) != developmentKey) return {};
    // The dot in ".example" matters: "kavora.example" counts as a development host, "myexample"
    // does not. The development key then passes only if the build is also not a release build.
    const bool developmentHost = serviceHost == "example" || serviceHost.ends_with(".example");
    if (!build.releaseBuild && developmentHost) return {};
    return std::unexpected(
        std::string("is the development key, whose secret half is in the repository (tests/fixtures/update-signing), "
                    "so anyone could sign updates that this build installs. ") +
        (build.releaseBuild ? "This is a release build" : "This build's service host is \"" + serviceHost + "\"") +
        ": set the release key with -DKAVORA_UPDATE_PUBKEY=\"$(base64 -w0 release-key.pub)\" (a build for "
        "development and tests with the development host may say so with -DKAVORA_DEVELOPMENT_BUILD=ON)");
}

// Checks from the outside in: length, outer base64, the two lines, then the key in the second
// line. The messages begin with a verb because the caller puts the setting's name in front.
std::expected<void, std::string> checkUpdatePublicKey(const std::string& text) {
    const std::string hint = " (it must be the base64 text of a minisign public-key file, e.g. `base64 -w0 key.pub`)";
    // 152 base64 characters hold 112 to 114 bytes. The 42-byte key takes 56 characters and a line
    // feed, 57 in all, which leaves 55 to 57 bytes for the comment line with its line feed.
    if (text.size() != 152)
        return std::unexpected("has " + std::to_string(text.size()) + " characters, not 152" + hint);
    const auto file = encoding::decodeBase64(text);
    if (!file) return std::unexpected("is not base64: " + file.error() + hint);
    const std::string content(file->begin(), file->end());
    const std::size_t firstLf = content.find('\n');
    // Without a first line feed this stays npos, so the one test below covers both missing line
    // ends as well as text after the second.
    const std::size_t secondLf = firstLf == std::string::npos ? firstLf : content.find('\n', firstLf + 1);
    if (secondLf == std::string::npos || secondLf + 1 != content.size())
        return std::unexpected("does not decode to two lines ended by line feeds" + hint);
    const auto key = encoding::decodeBase64(std::string_view(content).substr(firstLf + 1, secondLf - firstLf - 1));
    if (!key || key->size() != 42) return std::unexpected("its second line is not the base64 of a 42-byte key" + hint);
    // A minisign key begins with its two-byte algorithm mark, "Ed"; the length alone would let
    // other 42-byte data pass.
    if ((*key)[0] != 'E' || (*key)[1] != 'd') return std::unexpected("is not an Ed25519 minisign key" + hint);
    return {};
}

std::expected<config::AppConfig, std::string> readConfig(const std::string& jsonText, const Overrides& overrides) {
    json document;
    // Parsing has its own try block, so that the library's syntax errors get the "not valid JSON"
    // prefix.
    try {
        document = json::parse(jsonText);
    } catch (const json::exception& e) {
        return std::unexpected(std::string("not valid JSON: ") + e.what());
    }
    // Only ConfigProblem is caught here: the readers test a value's type before converting it, so
    // a wrong type arrives as a ConfigProblem with its path and not as a library exception.
    try {
        return read(document, overrides);
    } catch (const ConfigProblem& problem) {
        return std::unexpected(problem.message);
    }
}

}  // namespace kavora::config_gen
