#include "platform/installer_launch.hpp"

#include <windows.h>
#include <shellapi.h>

namespace kavora::platform {
namespace {

std::wstring wide(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length);
    return out;
}

}  // namespace

bool launchInstaller(const std::string& file, const std::string& parameters) {
    const std::wstring wideFile = wide(file);
    const std::wstring wideParameters = wide(parameters);
    const HINSTANCE result =
        ShellExecuteW(nullptr, L"open", wideFile.c_str(), wideParameters.c_str(), nullptr, SW_SHOW);
    // ShellExecuteW reports success with a value above 32.
    return reinterpret_cast<INT_PTR>(result) > 32;
}

}  // namespace kavora::platform
