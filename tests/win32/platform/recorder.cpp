// A stand-in for an installer or a URL handler: records how it was started. It writes its raw command line and
// the arguments that CommandLineToArgvW splits from it (program first), one per line in UTF-8, to the file
// named by the environment variable KAVORA_RECORD_FILE, then exits 0.

#include <windows.h>
#include <shellapi.h>

#include <fstream>

#include "platform/text_windows.hpp"

int main() {
    wchar_t file[MAX_PATH];
    const DWORD length = GetEnvironmentVariableW(L"KAVORA_RECORD_FILE", file, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 2;
    const wchar_t* commandLine = GetCommandLineW();
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(commandLine, &count);
    // Written under another name and renamed, so that a reader never sees half a record.
    const std::wstring partial = std::wstring(file) + L".partial";
    {
        std::ofstream out(partial.c_str(), std::ios::binary);
        out << kavora::platform::toUtf8(commandLine) << "\n";
        for (int i = 0; i < count; ++i) out << kavora::platform::toUtf8(arguments[i]) << "\n";
    }
    LocalFree(arguments);
    return MoveFileExW(partial.c_str(), file, MOVEFILE_REPLACE_EXISTING) ? 0 : 3;
}
