/*
 * Starts installers as separate processes and reads back what they leave, through the Windows
 * Installer, version-resource, shell-link and registry functions. installQuietly picks a command
 * line by file extension and hands it to runAndWait, which yields the exit code. The reading
 * functions keep no state between calls and turn a failed step into nullopt, an empty value or
 * false, so a test can compare their results directly.
 */
#include "installation.hpp"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/text_windows.hpp"

namespace kavora::test {
namespace {

// The shell allocates the path, so it is copied before being freed. It has to be freed after a
// failure too, and CoTaskMemFree accepts null.
std::filesystem::path knownFolder(REFKNOWNFOLDERID id) {
    PWSTR path = nullptr;
    std::filesystem::path folder;
    if (SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path) == S_OK) folder = path;
    CoTaskMemFree(path);
    return folder;
}

// A COM interface pointer, released at the end of its scope.
template <typename Interface>
class ComPointer {
public:
    ComPointer() = default;
    ~ComPointer() {
        if (pointer_ != nullptr) pointer_->Release();
    }
    ComPointer(const ComPointer&) = delete;
    ComPointer& operator=(const ComPointer&) = delete;
    Interface* operator->() const { return pointer_; }
    Interface** out() { return &pointer_; }
    // The callee overwrites the pointer without releasing an earlier one, so pass this only while
    // the holder is empty.
    void** outVoid() { return reinterpret_cast<void**>(&pointer_); }

private:
    Interface* pointer_ = nullptr;
};

}  // namespace

std::optional<DWORD> runAndWait(const std::filesystem::path& file, const std::wstring& parameters,
                                std::chrono::milliseconds limit) {
    SHELLEXECUTEINFOW execute{};
    execute.cbSize = sizeof execute;
    // The first flag makes the call return hProcess, which this function must then close. NO_UI
    // keeps an error box from blocking an unattended run.
    execute.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    execute.lpVerb = L"open";
    execute.lpFile = file.c_str();
    execute.lpParameters = parameters.c_str();
    execute.nShow = SW_SHOW;
    if (!ShellExecuteExW(&execute) || execute.hProcess == nullptr) return std::nullopt;
    std::optional<DWORD> status;
    if (WaitForSingleObject(execute.hProcess, static_cast<DWORD>(limit.count())) == WAIT_OBJECT_0) {
        DWORD code = 0;
        if (GetExitCodeProcess(execute.hProcess, &code)) status = code;
    }
    CloseHandle(execute.hProcess);
    return status;
}

std::filesystem::path msiexec() {
    wchar_t root[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"SYSTEMROOT", root, MAX_PATH);
    // 0 means unset; a value too long for root returns the size it needs and leaves root unusable.
    if (length == 0 || length >= MAX_PATH) return L"msiexec.exe";
    return std::filesystem::path(root) / L"System32" / L"msiexec.exe";
}

std::optional<DWORD> installQuietly(const std::filesystem::path& installer) {
    if (installer.extension() == L".msi") return runAndWait(msiexec(), L"/i \"" + installer.native() + L"\" /quiet");
    return runAndWait(installer, L"/S");
}

std::vector<InstalledProduct> installedProducts(std::string_view productName) {
    std::vector<InstalledProduct> products;
    // A product code has 38 characters with its braces, plus the terminating null.
    wchar_t code[39];
    MSIINSTALLCONTEXT context;
    // The index must start at 0 and rise by one per call; any result but success ends the list.
    for (DWORD index = 0; MsiEnumProductsExW(nullptr, nullptr, MSIINSTALLCONTEXT_ALL, index, code, &context, nullptr,
                                             nullptr) == ERROR_SUCCESS;
         ++index) {
        const auto property = [&](const wchar_t* name) {
            wchar_t value[256];
            DWORD length = 256;
            // On success length leaves out the terminating null, so the view below is exact. A
            // value longer than 255 characters fails here and reads as empty.
            if (MsiGetProductInfoExW(code, nullptr, context, name, value, &length) != ERROR_SUCCESS)
                return std::string();
            return platform::toUtf8(std::wstring_view(value, length));
        };
        if (property(L"InstalledProductName") == productName)
            products.push_back({code, property(L"VersionString"), context});
    }
    return products;
}

std::optional<std::string> fileVersion(const std::filesystem::path& program) {
    const DWORD size = GetFileVersionInfoSizeW(program.c_str(), nullptr);
    if (size == 0) return std::nullopt;
    std::vector<char> block(size);
    if (!GetFileVersionInfoW(program.c_str(), 0, size, block.data())) return std::nullopt;
    // The first language and code page the block lists.
    struct Translation {
        WORD language, codePage;
    }* translations = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                        &length) ||
        length < sizeof(Translation))
        return std::nullopt;
    wchar_t path[64];
    // Language 0x0409 and code page 0x04b0 give \StringFileInfo\040904b0\FileVersion; the zero
    // padding is part of the name looked up.
    swprintf(path, 64, L"\\StringFileInfo\\%04x%04x\\FileVersion", translations->language, translations->codePage);
    void* value = nullptr;
    // For text, length counts characters including the terminating null: "5.7.0" gives 6 and the
    // view takes 5. Ruling out 0 keeps length - 1 from wrapping around.
    if (!VerQueryValueW(block.data(), path, &value, &length) || length == 0) return std::nullopt;
    return platform::toUtf8(std::wstring_view(static_cast<const wchar_t*>(value), length - 1));
}

std::filesystem::path installFolder(std::string_view productName) {
    return knownFolder(FOLDERID_LocalAppData) / L"Programs" / platform::toUtf16(productName);
}

std::filesystem::path startMenuShortcut(std::string_view productName) {
    return knownFolder(FOLDERID_Programs) / (platform::toUtf16(productName) + L".lnk");
}

std::optional<std::filesystem::path> shortcutTarget(const std::filesystem::path& shortcut) {
    const HRESULT initialized = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::optional<std::filesystem::path> target;
    {
        // The inner scope releases both interfaces before CoUninitialize runs.
        ComPointer<IShellLinkW> link;
        ComPointer<IPersistFile> file;
        wchar_t path[MAX_PATH];
        // Each step needs the one before it, and && stops before a null pointer is used. GetPath
        // is compared with S_OK because S_FALSE, which SUCCEEDED would accept, means there is no
        // path.
        if (SUCCEEDED(
                CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.outVoid())) &&
            SUCCEEDED(link->QueryInterface(IID_IPersistFile, file.outVoid())) &&
            SUCCEEDED(file->Load(shortcut.c_str(), STGM_READ)) &&
            link->GetPath(path, MAX_PATH, nullptr, SLGP_RAWPATH) == S_OK)
            target = path;
    }
    // Only a successful CoInitializeEx, S_FALSE included, may be balanced. It fails when the
    // thread already has another apartment model, and that one must stay.
    if (SUCCEEDED(initialized)) CoUninitialize();
    return target;
}

std::optional<std::string> registryText(HKEY root, const std::wstring& key, const std::wstring& name) {
    DWORD bytes = 0;
    if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // The first call gave the size in bytes with the terminating null: "5.7.0" takes 12 bytes, so
    // 6 characters, and the resize below trims them to 5.
    std::wstring value(bytes / sizeof(wchar_t), L'\0');
    if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, value.data(), &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    value.resize(wcsnlen(value.c_str(), value.size()));
    return platform::toUtf8(value);
}

std::optional<DWORD> registryNumber(HKEY root, const std::wstring& key, const std::wstring& name) {
    DWORD value = 0;
    DWORD bytes = sizeof value;
    if (RegGetValueW(root, key.c_str(), name.c_str(), RRF_RT_REG_DWORD, nullptr, &value, &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

bool registryKeyExists(HKEY root, const std::wstring& key) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(root, key.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return false;
    RegCloseKey(opened);
    return true;
}

std::optional<std::string> fileContent(const std::filesystem::path& file) {
    // Binary mode keeps line ends as they are, so programs can be compared byte for byte.
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        // One last question after the deadline catches a change during the final sleep. `done` is
        // thus asked at least once even with a limit of 0, and its own running time can stretch
        // the wait beyond `limit`.
        if (std::chrono::steady_clock::now() > end) return done();
        std::this_thread::sleep_for(100ms);
    }
    return true;
}

}  // namespace kavora::test
