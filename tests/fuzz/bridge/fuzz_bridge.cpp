// Page-to-host bridge requests are whatever a page sends: no crash, and nothing ever reaches a command.

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

#include "permissions/permission_table.hpp"
#include "shell/bridge.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kavora::shell::Bridge bridge(
        kavora::permissions::pagePermissionTable(), "kavora://localhost",
        [](std::string_view, const std::string&) -> std::expected<std::string, std::string> {
            std::abort();  // the built-in table grants nothing
        });
    // "KEY" in an input stands for this run's key, so that the command handling is reached too.
    static const std::string key = [] {
        std::smatch match;
        const std::string script = bridge.entryScript({}, "channel");
        std::regex_search(script, match, std::regex("const key = \"([0-9a-f]+)\""));
        return match[1].str();
    }();
    std::string request(reinterpret_cast<const char*>(data), size);
    for (std::size_t at; (at = request.find("KEY")) != std::string::npos;) request.replace(at, 3, key);
    const auto reply = bridge.handle(request, "https://kavora.example/", "main");
    if (reply && reply->ok) std::abort();
    return 0;
}
