#include "shell/win32/webview2_loader.hpp"

#include <charconv>

#include "platform/environment.hpp"
#include "platform/executable_path.hpp"
#include "platform/text_windows.hpp"
#include "shell/win32/com.hpp"
#include "shell/win32/webview2_runtime.hpp"
#include "support/unique_handle.hpp"

namespace kavora::shell::win32 {
namespace {

constexpr wchar_t policyKey[] = L"Software\\Policies\\Microsoft\\Edge\\WebView2\\";
constexpr wchar_t clientStateKey[] = L"Software\\Microsoft\\EdgeUpdate\\ClientState\\";

#if defined(__aarch64__)
constexpr wchar_t architecture[] = L"arm64";
#elif defined(__x86_64__)
constexpr wchar_t architecture[] = L"x64";
#else
constexpr wchar_t architecture[] = L"x86";
#endif

// An open registry key, or nothing if it could not be opened. The constructor reports no error;
// the readers return none instead.
class RegistryKey {
public:
    RegistryKey(HKEY root, const std::wstring& path, REGSAM access) {
        HKEY opened = nullptr;
        if (RegOpenKeyExW(root, path.c_str(), 0, access, &opened) == ERROR_SUCCESS) key_.reset(opened);
    }

    std::optional<std::wstring> text(const wchar_t* name) const {
        if (!key_) return std::nullopt;
        DWORD size = 0;
        // With no buffer, this call only asks for the size in bytes. The type flag makes a value
        // of another type, such as a DWORD, count as absent.
        if (RegGetValueW(key_.get(), nullptr, name, RRF_RT_REG_SZ, nullptr, nullptr, &size) != ERROR_SUCCESS)
            return std::nullopt;
        // The size is in bytes and the string counts characters, with one spare. A stored "1.2"
        // with its terminator is 8 bytes, which gives 5 characters, so the second call is offered
        // 10 bytes. If the value outgrows the buffer between the calls, the second call fails and
        // the result is none.
        std::wstring value(size / sizeof(wchar_t) + 1, L'\0');
        size = static_cast<DWORD>(value.size() * sizeof(wchar_t));
        if (RegGetValueW(key_.get(), nullptr, name, RRF_RT_REG_SZ, nullptr, value.data(), &size) != ERROR_SUCCESS)
            return std::nullopt;
        // Drops the terminator and the spare character, which would otherwise count as part of the
        // string and break comparisons and appended paths.
        value.resize(wcsnlen(value.c_str(), value.size()));
        return value;
    }

    // None for a text value too, which lets reversesChannels try number first and text second.
    std::optional<DWORD> number(const wchar_t* name) const {
        if (!key_) return std::nullopt;
        DWORD value = 0;
        DWORD size = sizeof value;
        if (RegGetValueW(key_.get(), nullptr, name, RRF_RT_REG_DWORD, nullptr, &value, &size) != ERROR_SUCCESS)
            return std::nullopt;
        return value;
    }

private:
    support::UniquePtr<HKEY__, RegCloseKey> key_;
};

// A policy setting's value: the first of HKLM, HKCU that has one, under the names of policyValueNames.
template <class T, class Read>
std::optional<T> policyValue(const wchar_t* setting, std::wstring_view executableFileName, Read read) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const RegistryKey key(root, std::wstring(policyKey) + setting, KEY_READ);
        for (const std::wstring& name : policyValueNames(executableFileName))
            if (auto value = read(key, name.c_str())) return value;
    }
    return std::nullopt;
}

std::optional<std::wstring> policyText(const wchar_t* setting, std::wstring_view executableFileName) {
    return policyValue<std::wstring>(setting, executableFileName,
                                     [](const RegistryKey& key, const wchar_t* name) { return key.text(name); });
}

std::optional<std::wstring> environmentText(const char* name) {
    const auto value = platform::environmentVariable(name);
    // Treating empty as none lets readLoaderOverrides go on to the policy.
    if (!value || value->empty()) return std::nullopt;
    return platform::toUtf16(*value);
}

// "1" (text or number) asks for the reverse order.
bool reversesChannels(std::wstring_view executableFileName) {
    // A variable that is not empty settles the matter alone: "0" gives the normal order even if a
    // policy asks for the reverse.
    if (const auto value = platform::environmentVariable("WEBVIEW2_RELEASE_CHANNEL_PREFERENCE");
        value && !value->empty())
        return *value == "1";
    const auto value = policyValue<bool>(L"ReleaseChannelPreference", executableFileName,
                                         [](const RegistryKey& key, const wchar_t* name) -> std::optional<bool> {
                                             // A number 0 yields an engaged false, which stops the
                                             // policy search; only a value that is neither number
                                             // nor text lets it continue.
                                             if (const auto number = key.number(name)) return *number == 1;
                                             if (const auto text = key.text(name)) return *text == L"1";
                                             return std::nullopt;
                                         });
    return value.value_or(false);
}

LoaderError missing(std::string why) {
    return LoaderError{true, std::move(why)};
}

}  // namespace

std::optional<RuntimeVersion> parseRuntimeVersion(std::string_view text) {
    if (const auto space = text.find(' '); space != std::string_view::npos) text = text.substr(0, space);
    RuntimeVersion version;
    for (std::size_t i = 0; i < version.parts.size(); ++i) {
        const char* end = text.data() + text.size();
        const auto [next, error] = std::from_chars(text.data(), end, version.parts[i]);
        // from_chars takes no sign or leading space for an unsigned number and reports one too
        // large for 32 bits as an error, so all of these are rejected.
        if (error != std::errc() || next == text.data()) return std::nullopt;
        text.remove_prefix(static_cast<std::size_t>(next - text.data()));
        // A dot is required between numbers but not after the fourth. "1.2.3" fails here after its
        // third number.
        if (i + 1 < version.parts.size()) {
            if (!text.starts_with('.')) return std::nullopt;
            text.remove_prefix(1);
        }
    }
    // Rejects leftovers: "1.2.3.4.5" arrives here with ".5".
    if (!text.empty()) return std::nullopt;
    return version;
}

std::wstring_view channelClientId(ReleaseChannel channel) {
    switch (channel) {
        case ReleaseChannel::Stable:
            return L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
        case ReleaseChannel::Beta:
            return L"{2CD8A007-E189-409D-A2C8-9AF4EF3C72AA}";
        case ReleaseChannel::Dev:
            return L"{0D50BFEC-CD6A-4F9A-964C-C7416E3ACB10}";
        case ReleaseChannel::Canary:
            return L"{65C35B14-6C1D-4122-AC46-7148CC9D6497}";
    }
    return {};
}

// locateRuntime takes the first usable channel, so this order decides the choice, even if a later
// channel holds a newer version.
std::array<ReleaseChannel, 4> channelSearchOrder(bool reversed) {
    if (reversed) return {ReleaseChannel::Canary, ReleaseChannel::Dev, ReleaseChannel::Beta, ReleaseChannel::Stable};
    return {ReleaseChannel::Stable, ReleaseChannel::Beta, ReleaseChannel::Dev, ReleaseChannel::Canary};
}

std::vector<std::wstring> policyValueNames(std::wstring_view executableFileName) {
    return {std::wstring(executableFileName), L"*"};
}

LoaderOverrides readLoaderOverrides(std::wstring_view executableFileName) {
    LoaderOverrides overrides;
    overrides.browserExecutableFolder = environmentText("WEBVIEW2_BROWSER_EXECUTABLE_FOLDER");
    if (!overrides.browserExecutableFolder)
        overrides.browserExecutableFolder = policyText(L"BrowserExecutableFolder", executableFileName);
    overrides.userDataFolder = environmentText("WEBVIEW2_USER_DATA_FOLDER");
    if (!overrides.userDataFolder) overrides.userDataFolder = policyText(L"UserDataFolder", executableFileName);
    overrides.reverseChannels = reversesChannels(executableFileName);
    // No policy becomes an empty string, which planEnvironment takes as nothing to append.
    overrides.additionalBrowserArguments =
        policyText(L"AdditionalBrowserArguments", executableFileName).value_or(std::wstring());
    // An empty folder value means "not set", as for the environment variables.
    if (overrides.browserExecutableFolder && overrides.browserExecutableFolder->empty())
        overrides.browserExecutableFolder.reset();
    if (overrides.userDataFolder && overrides.userDataFolder->empty()) overrides.userDataFolder.reset();
    return overrides;
}

std::filesystem::path runtimeLibraryIn(const std::filesystem::path& runtimeFolder) {
    return runtimeFolder / L"EBWebView" / architecture / L"EmbeddedBrowserWebView.dll";
}

std::expected<RuntimeLocation, LoaderError> locateRuntime(const LoaderOverrides& overrides,
                                                          const std::filesystem::path& executableFolder) {
    std::error_code error;
    if (overrides.browserExecutableFolder) {
        std::filesystem::path folder(*overrides.browserExecutableFolder);
        if (!folder.is_absolute()) folder = executableFolder / folder;
        // Microsoft Edge's own installation is a browser, not a runtime to embed.
        if (folder.wstring().find(L"\\Edge\\Application\\") != std::wstring::npos)
            return std::unexpected(LoaderError{false, "the browser executable folder " +
                                                          platform::toUtf8(folder.wstring()) +
                                                          " is Microsoft Edge's installation, not a WebView2 Runtime"});
        const auto library = runtimeLibraryIn(folder);
        if (!std::filesystem::is_regular_file(library, error))
            return std::unexpected(missing("no WebView2 Runtime in " + platform::toUtf8(folder.wstring())));
        return RuntimeLocation{library, RuntimeKind::FixedVersion};
    }
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER})
        for (ReleaseChannel channel : channelSearchOrder(overrides.reverseChannels)) {
            const RegistryKey key(root, clientStateKey + std::wstring(channelClientId(channel)),
                                  KEY_READ | KEY_WOW64_32KEY);
            const auto folder = key.text(L"EBWebView");
            if (!folder || folder->empty()) continue;
            // The folder is named after the version it holds.
            const std::filesystem::path path(*folder);
            const auto version = parseRuntimeVersion(platform::toUtf8(path.filename().wstring()));
            if (!version || *version < minimumRuntimeVersion) continue;
            const auto library = runtimeLibraryIn(path);
            if (!std::filesystem::is_regular_file(library, error)) continue;
            return RuntimeLocation{library, RuntimeKind::Installed};
        }
    return std::unexpected(missing("no usable WebView2 Runtime is installed"));
}

std::expected<EnvironmentPlan, LoaderError> planEnvironment(std::wstring userDataFolder,
                                                            std::wstring browserArguments) {
    const auto executable = platform::executablePath();
    if (!executable)
        return std::unexpected(LoaderError{false, "cannot find the program's own file: " + executable.error()});
    const LoaderOverrides overrides = readLoaderOverrides(executable->filename().wstring());
    // Runs before the search, and only without a fixed folder, since a fixed-version runtime need
    // not be registered.
    if (!overrides.browserExecutableFolder && !installedRuntimeVersion())
        return std::unexpected(missing("no WebView2 Runtime is installed"));
    auto runtime = locateRuntime(overrides, executable->parent_path());
    if (!runtime) return std::unexpected(runtime.error());
    // An overriding profile folder replaces the caller's entirely, unlike the arguments, which are
    // joined below.
    EnvironmentPlan plan{std::move(*runtime), overrides.userDataFolder.value_or(std::move(userDataFolder)),
                         std::move(browserArguments)};
    if (!overrides.additionalBrowserArguments.empty()) {
        // The space goes in only between two non-empty parts: "--a" and "--b" give "--a --b",
        // while an empty first part gives just "--b".
        if (!plan.browserArguments.empty()) plan.browserArguments += L' ';
        plan.browserArguments += overrides.additionalBrowserArguments;
    }
    return plan;
}

// --- the runtime DLL ---------------------------------------------------------------------------------------

std::expected<std::shared_ptr<RuntimeLibrary>, LoaderError> RuntimeLibrary::load(const std::filesystem::path& library) {
    // Only the DLL's own folder and the system's are searched for what it needs, never the current folder.
    const HMODULE module =
        LoadLibraryExW(library.c_str(), nullptr, LOAD_LIBRARY_SEARCH_DLL_LOAD_DIR | LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    // A DLL that exists but will not load is also reported as missing, with the system's reason in
    // the message.
    if (module == nullptr)
        return std::unexpected(missing("cannot load " + platform::toUtf8(library.wstring()) + ": " +
                                       hresultText(HRESULT_FROM_WIN32(GetLastError()))));
    // The constructor is private, so std::make_shared cannot reach it. From here the object owns
    // the module handle.
    return std::shared_ptr<RuntimeLibrary>(new RuntimeLibrary(module));
}

RuntimeLibrary::~RuntimeLibrary() {
    using CanUnloadNow = HRESULT(STDAPICALLTYPE*)();
    const auto canUnload =
        reinterpret_cast<CanUnloadNow>(reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
    // S_OK means the DLL has no objects in use. Unloading it earlier would remove code that live
    // objects still call, so any other answer, or no such export, leaves it loaded.
    if (canUnload != nullptr && canUnload() == S_OK) FreeLibrary(module_);
}

std::expected<void, std::string> RuntimeLibrary::createEnvironment(
    RuntimeKind kind, const std::wstring& userDataFolder, webview2::ICoreWebView2EnvironmentOptions* options,
    webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* completed) const {
    // (1, runtime kind, profile folder, options, handler); the first parameter has no documented meaning and is
    // always 1.
    using Create = HRESULT(STDMETHODCALLTYPE*)(bool, int, PCWSTR, IUnknown*,
                                               webview2::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler*);
    constexpr char createExport[] = "CreateWebViewEnvironmentWithOptionsInternal";
    const auto create = reinterpret_cast<Create>(reinterpret_cast<void*>(GetProcAddress(module_, createExport)));
    if (create == nullptr) return std::unexpected(std::string("the WebView2 Runtime has no ") + createExport);
    const HRESULT result = create(true, static_cast<int>(kind), userDataFolder.c_str(), options, completed);
    if (FAILED(result)) return std::unexpected(std::string(createExport) + " failed: " + hresultText(result));
    return {};
}

}  // namespace kavora::shell::win32
