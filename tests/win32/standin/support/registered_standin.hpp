#pragma once
// Registers the stand-in runtime where a WebView2 loader finds an installed runtime, for Windows test programs:
//   <folder>\EdgeWebView\Application\120.0.2210.91\EBWebView\x64\EmbeddedBrowserWebView.dll
//   pv = "120.0.2210.91" under ...\Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}
//   EBWebView = "<folder>\EdgeWebView\Application\120.0.2210.91" under
//     Software\Microsoft\EdgeUpdate\ClientState\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5} (32-bit registry view)
// per machine (HKLM; the Clients key under SOFTWARE\WOW6432Node) or per user (HKCU).

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace kavora::standin {

inline constexpr wchar_t standinVersion[] = L"120.0.2210.91";
inline constexpr wchar_t stableChannel[] = L"{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";

// The stand-in DLL of this build.
std::filesystem::path builtStandinDll();

enum class RegistrationScope { machine, user };

class RegisteredStandin {
public:
    // Copies `dll` into `folder` as above and writes the registry values of `scope`. Keys and folders that
    // existed before are kept on removal; values are replaced. Fails with a message naming the step.
    static std::expected<RegisteredStandin, std::string> install(const std::filesystem::path& folder,
                                                                 RegistrationScope scope,
                                                                 const std::filesystem::path& dll = builtStandinDll());
    RegisteredStandin(RegisteredStandin&& other) noexcept;
    RegisteredStandin& operator=(RegisteredStandin&&) = delete;
    RegisteredStandin(const RegisteredStandin&) = delete;
    RegisteredStandin& operator=(const RegisteredStandin&) = delete;
    // Removes the values, the keys and the folders it made (a DLL still loaded may stay behind).
    ~RegisteredStandin();

    // Leaves everything in place when destroyed.
    void keep() { kept_ = true; }

    const std::filesystem::path& versionFolder() const { return versionFolder_; }
    std::filesystem::path dllPath() const;

private:
    struct CreatedKey {
        bool machine;
        unsigned long view;   // 0 or KEY_WOW64_32KEY
        std::wstring parent;  // the path of the parent of the first key made
        std::wstring name;    // the first key made
    };
    struct WrittenValue {
        bool machine;
        unsigned long view;
        std::wstring key;
        std::wstring name;
    };
    RegisteredStandin() = default;
    std::expected<void, std::string> writeValue(bool machine, unsigned long view, const std::wstring& key,
                                                const std::wstring& name, const std::wstring& value);
    void remove();

    std::filesystem::path versionFolder_;
    std::filesystem::path createdFolder_;  // the first folder made (removed with what is in it), or empty
    std::vector<CreatedKey> createdKeys_;
    std::vector<WrittenValue> values_;
    bool active_ = true;
    bool kept_ = false;
};

}  // namespace kavora::standin
