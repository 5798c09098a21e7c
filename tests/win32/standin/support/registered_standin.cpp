#include "registered_standin.hpp"

#include <windows.h>

#include <system_error>
#include <utility>

namespace kavora::standin {
namespace {

HKEY root(bool machine) {
    return machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
}

std::string narrow(const std::wstring& text) {
    std::string result;
    for (wchar_t c : text) result += c < 0x80 ? static_cast<char>(c) : '?';
    return result;
}

std::string systemMessage(LSTATUS status) {
    return std::system_category().message(static_cast<int>(status));
}

}  // namespace

std::filesystem::path builtStandinDll() {
    return std::filesystem::path(KAVORA_STANDIN_DLL);
}

std::expected<RegisteredStandin, std::string> RegisteredStandin::install(const std::filesystem::path& folder,
                                                                         RegistrationScope scope,
                                                                         const std::filesystem::path& dll) {
    RegisteredStandin registered;
    registered.versionFolder_ = folder / L"EdgeWebView" / L"Application" / standinVersion;
    const std::filesystem::path dllFolder = registered.versionFolder_ / L"EBWebView" / L"x64";

    std::error_code error;
    for (auto p = dllFolder; !p.empty() && p != p.parent_path(); p = p.parent_path()) {
        if (std::filesystem::exists(p, error)) break;
        registered.createdFolder_ = p;
    }
    std::filesystem::create_directories(dllFolder, error);
    if (error) return std::unexpected("cannot create " + dllFolder.string() + ": " + error.message());
    std::filesystem::copy_file(dll, registered.dllPath(), std::filesystem::copy_options::overwrite_existing, error);
    if (error) return std::unexpected("cannot copy " + dll.string() + ": " + error.message());

    const bool machine = scope == RegistrationScope::machine;
    const std::wstring clients = std::wstring(machine ? L"SOFTWARE\\WOW6432Node" : L"Software") +
                                 L"\\Microsoft\\EdgeUpdate\\Clients\\" + stableChannel;
    const std::wstring clientState = std::wstring(L"Software\\Microsoft\\EdgeUpdate\\ClientState\\") + stableChannel;
    if (auto written = registered.writeValue(machine, 0, clients, L"pv", standinVersion); !written)
        return std::unexpected(written.error());
    if (auto written = registered.writeValue(machine, KEY_WOW64_32KEY, clientState, L"EBWebView",
                                             registered.versionFolder_.wstring());
        !written)
        return std::unexpected(written.error());
    return registered;
}

RegisteredStandin::RegisteredStandin(RegisteredStandin&& other) noexcept
    : versionFolder_(std::move(other.versionFolder_)),
      createdFolder_(std::move(other.createdFolder_)),
      createdKeys_(std::move(other.createdKeys_)),
      values_(std::move(other.values_)),
      active_(std::exchange(other.active_, false)),
      kept_(other.kept_) {}

RegisteredStandin::~RegisteredStandin() {
    if (active_ && !kept_) remove();
}

std::filesystem::path RegisteredStandin::dllPath() const {
    return versionFolder_ / L"EBWebView" / L"x64" / L"EmbeddedBrowserWebView.dll";
}

std::expected<void, std::string> RegisteredStandin::writeValue(bool machine, unsigned long view,
                                                               const std::wstring& key, const std::wstring& name,
                                                               const std::wstring& value) {
    // Key by key, so that removal takes away exactly the keys made here.
    HKEY current = root(machine);
    std::wstring path;
    bool madeOne = false;
    for (std::size_t start = 0; start <= key.size();) {
        const std::size_t end = std::min(key.find(L'\\', start), key.size());
        const std::wstring component = key.substr(start, end - start);
        HKEY next = nullptr;
        DWORD disposition = 0;
        const LSTATUS status = RegCreateKeyExW(current, component.c_str(), 0, nullptr, 0, KEY_READ | KEY_WRITE | view,
                                               nullptr, &next, &disposition);
        if (current != root(machine)) RegCloseKey(current);
        if (status != ERROR_SUCCESS)
            return std::unexpected("cannot create the key " + narrow(key) + ": " + systemMessage(status));
        if (disposition == REG_CREATED_NEW_KEY && !madeOne) {
            createdKeys_.push_back({machine, view, path, component});
            madeOne = true;
        }
        path += (path.empty() ? L"" : L"\\") + component;
        current = next;
        start = end + 1;
    }
    const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    const LSTATUS status =
        RegSetValueExW(current, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes);
    RegCloseKey(current);
    if (status != ERROR_SUCCESS)
        return std::unexpected("cannot write " + narrow(key) + "\\" + narrow(name) + ": " + systemMessage(status));
    values_.push_back({machine, view, key, name});
    return {};
}

void RegisteredStandin::remove() {
    for (const auto& value : values_) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(root(value.machine), value.key.c_str(), 0, KEY_SET_VALUE | value.view, &key) ==
            ERROR_SUCCESS) {
            RegDeleteValueW(key, value.name.c_str());
            RegCloseKey(key);
        }
    }
    for (const auto& created : createdKeys_) {
        HKEY parent = root(created.machine);
        if (!created.parent.empty() &&
            RegOpenKeyExW(parent, created.parent.c_str(), 0, KEY_ALL_ACCESS | created.view, &parent) != ERROR_SUCCESS)
            continue;
        RegDeleteTreeW(parent, created.name.c_str());
        if (parent != root(created.machine)) RegCloseKey(parent);
    }
    std::error_code error;
    if (!createdFolder_.empty())
        std::filesystem::remove_all(createdFolder_, error);
    else
        std::filesystem::remove(dllPath(), error);
}

}  // namespace kavora::standin
