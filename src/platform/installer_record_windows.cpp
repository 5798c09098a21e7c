#include "platform/installer_record.hpp"

#include <windows.h>

#include "platform/text_windows.hpp"

namespace kavora::platform {

std::wstring installerRecordKey(std::string_view identifier) {
    return L"Software\\" + toUtf16(identifier) + L"\\Installer";
}

std::optional<std::string> recordedInstallerKind(std::string_view identifier) {
    const std::wstring key = installerRecordKey(identifier);
    const std::wstring name(installerKindValue);
    // A kind is a short word; a longer value is no record of ours.
    wchar_t value[32] = {};
    DWORD size = sizeof(value);
    if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), name.c_str(), RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return toUtf8(value);
}

}  // namespace kavora::platform
