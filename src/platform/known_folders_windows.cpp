/*
 * Answers the three folder lookups through one helper that asks the Windows shell for a known
 * folder. The helper turns the shell's buffer into a path, or a failed call into an error text.
 * Local data and cache resolve to the same folder, so equal names below them are the same file.
 */
#include "platform/known_folders.hpp"

#include <windows.h>
#include <knownfolders.h>
#include <shlobj.h>

#include "platform/system_error.hpp"
#include "support/unique_handle.hpp"

namespace kavora::platform {
namespace {

std::expected<std::filesystem::path, std::string> knownFolder(const KNOWNFOLDERID& id) {
    wchar_t* path = nullptr;
    const HRESULT result = SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path);
    // The buffer is the caller's to free even when the call fails.
    const support::UniquePtr<wchar_t, CoTaskMemFree> owned(path);
    // The path copies the text, so it stays valid after the buffer is freed on return.
    std::filesystem::path folder =
        SUCCEEDED(result) && path != nullptr ? std::filesystem::path(path) : std::filesystem::path();
    // For example, 0x80070005 is reported as code 5, while an HRESULT of another facility is
    // passed on whole.
    if (FAILED(result)) {
        // HRESULT_FROM_WIN32 wraps the Win32 code; FormatMessageW knows both forms.
        const int code = HRESULT_FACILITY(result) == FACILITY_WIN32 ? HRESULT_CODE(result) : static_cast<int>(result);
        return std::unexpected("the known folder is unknown: " + systemErrorText(code));
    }
    return folder;
}

}  // namespace

std::expected<std::filesystem::path, std::string> roamingConfigFolder() {
    return knownFolder(FOLDERID_RoamingAppData);
}

std::expected<std::filesystem::path, std::string> localDataFolder() {
    return knownFolder(FOLDERID_LocalAppData);
}

std::expected<std::filesystem::path, std::string> cacheFolder() {
    return knownFolder(FOLDERID_LocalAppData);
}

}  // namespace kavora::platform
