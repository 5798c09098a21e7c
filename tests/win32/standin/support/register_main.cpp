// kavora-standin-register FOLDER [--user] [--dll PATH]: registers the stand-in runtime in this Wine prefix (or
// Windows account) for good, with FOLDER as the runtime's home (for example C:\standin), so that the real program
// finds it as an installed runtime. --user registers per user instead of per machine. Undo: --remove FOLDER
// [--user], which takes away the registry values and FOLDER\\EdgeWebView.

#include <windows.h>

#include <cstdio>
#include <string>

#include "registered_standin.hpp"

int wmain(int argc, wchar_t** argv) {
    using namespace kavora::standin;
    std::filesystem::path folder;
    std::filesystem::path dll = builtStandinDll();
    auto scope = RegistrationScope::machine;
    bool removal = false;
    bool usage = false;
    for (int i = 1; i < argc; ++i) {
        const std::wstring argument = argv[i];
        if (argument == L"--user")
            scope = RegistrationScope::user;
        else if (argument == L"--remove")
            removal = true;
        else if (argument == L"--dll" && i + 1 < argc)
            dll = argv[++i];
        else if (folder.empty() && !argument.starts_with(L"--"))
            folder = argument;
        else
            usage = true;
    }
    if (folder.empty() || usage) {
        std::fprintf(stderr, "usage: kavora-standin-register FOLDER [--user] [--dll PATH] [--remove]\n");
        return 2;
    }
    auto registered = RegisteredStandin::install(folder, scope, dll);
    if (!registered) {
        std::fprintf(stderr, "kavora-standin-register: %s\n", registered.error().c_str());
        return 1;
    }
    if (removal) {
        // Installing again told it every value to take away; the runtime's folder goes too.
        registered = std::unexpected(std::string());
        std::error_code error;
        std::filesystem::remove_all(folder / L"EdgeWebView", error);
        return 0;
    }
    registered->keep();
    std::printf("%s\n", registered->dllPath().string().c_str());
    return 0;
}
