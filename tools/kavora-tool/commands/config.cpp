// kavora-tool config: the built-in configuration of this build, one "name<TAB>value" line per setting.

#include <iostream>

#include <nlohmann/json.hpp>

#include "command.hpp"
#include "config/app_config.hpp"
#include "key_ids.hpp"

namespace kavora::tool {
namespace {

// Gathers the compiled-in settings into one ordered JSON object and prints it either whole or as
// tab-separated lines, so both forms show the same names and values in the same order. Arguments
// are settled before anything is printed. A build that trusts the development key also gets a
// warning on standard error, and the command still succeeds.
Result run(Arguments& args) {
    const bool json = args.takeFlag("--json");
    if (auto rest = args.positional(0, 0); !rest) return std::unexpected(rest.error());
    const config::AppConfig& c = config::appConfig();
    const bool developmentKey = buildTrustsDevelopmentKey();
    // ordered_json keeps the settings in the order of the text form.
    nlohmann::ordered_json out;
    out["productName"] = c.productName;
    out["version"] = c.version;
    out["identifier"] = c.identifier;
    out["packageName"] = c.packageName;
    out["description"] = c.description;
    out["serviceHost"] = c.serviceHost;
    out["serviceUrl"] = c.serviceUrl;
    out["updateEndpoint"] = c.updater.updateEndpoint;
    out["updatePublicKey"] = c.updater.updatePublicKey;
    // A key whose id cannot be worked out does not fail the command; the other settings are still
    // printed.
    out["updateKeyId"] = publicKeyId(c.updater.updatePublicKey).value_or("");
    out["updateKeyIsDevelopmentKey"] = developmentKey;
    // Only the first window is shown. at(0) throws if the configuration has no window, where
    // operator[] would be undefined behaviour.
    out["windowLabel"] = c.windows.at(0).label;
    out["windowTitle"] = c.windows.at(0).title;
    out["windowUrl"] = c.windows.at(0).url;
    if (json) {
        std::cout << out.dump(2) << "\n";
    } else {
        // A value that is no array is wrapped in an array of one, so a single loop serves both
        // kinds: two endpoints give two updateEndpoint lines, and an empty array gives none.
        // Strings are taken out with get because dump would print them in quotes.
        for (const auto& [name, value] : out.items())
            for (const auto& one : value.is_array() ? value : nlohmann::ordered_json::array({value}))
                std::cout << name << '\t' << (one.is_string() ? one.get<std::string>() : one.dump()) << '\n';
    }
    // Standard error keeps the warning out of the settings, so output piped to a JSON reader still
    // parses.
    if (developmentKey)
        std::cerr << "warning: this build trusts the development key, whose secret half is in the repository: "
                     "anyone can sign an update it installs. A release build sets KAVORA_UPDATE_PUBKEY.\n";
    return {};
}

}  // namespace
}  // namespace kavora::tool

// The macro is used outside the namespace, so run is named in full. It has internal linkage, which
// lets other command files define a run of their own.
KAVORA_TOOL_COMMAND("config", "print the built-in configuration of this build",
                    "usage: kavora-tool config [--json]\n\n"
                    "Prints the built-in configuration, one line per setting: the name, a tab, the value (one\n"
                    "updateEndpoint line per endpoint). updateKeyId is the id of the update key the build trusts,\n"
                    "and updateKeyIsDevelopmentKey says whether that is the development key, whose secret half is in\n"
                    "the repository (standard error then warns too). --json prints one JSON object instead.\n",
                    &kavora::tool::run)
