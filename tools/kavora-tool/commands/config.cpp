// kavora-tool config: the built-in configuration of this build, one "name<TAB>value" line per setting.

#include <iostream>

#include "command.hpp"
#include "config/app_config.hpp"

namespace kavora::tool {
namespace {

Result run(Arguments& args) {
    if (auto rest = args.positional(0, 0); !rest) return std::unexpected(rest.error());
    const config::AppConfig& c = config::appConfig();
    const auto line = [](std::string_view name, const std::string& value) {
        std::cout << name << '\t' << value << '\n';
    };
    line("productName", c.productName);
    line("version", c.version);
    line("identifier", c.identifier);
    line("packageName", c.packageName);
    line("description", c.description);
    line("serviceHost", c.serviceHost);
    line("serviceUrl", c.serviceUrl);
    for (const std::string& endpoint : c.updater.updateEndpoint) line("updateEndpoint", endpoint);
    line("updatePublicKey", c.updater.updatePublicKey);
    line("windowLabel", c.windows.at(0).label);
    line("windowTitle", c.windows.at(0).title);
    line("windowUrl", c.windows.at(0).url);
    return {};
}

}  // namespace
}  // namespace kavora::tool

KAVORA_TOOL_COMMAND("config", "print the built-in configuration of this build",
                    "usage: kavora-tool config\n\n"
                    "Prints the built-in configuration, one line per setting: the name, a tab, the value.\n",
                    &kavora::tool::run)
