// kavora-config-gen: turns app.config.json into the C++ source of the built-in configuration and into the
// values of the Windows installer scripts.
// Usage: kavora-config-gen --config FILE --root DIR [--output FILE] [--nsis-include FILE] [--wix-include FILE]
//                          [--service-host HOST] [--public-key TEXT] [--development-key FILE]
//                          [--release-build ON|OFF]
// At least one output is needed; wixl is to run in the folder of the WiX include. Any problem ends the build with
// "app.config.json: <setting>: <problem>" and exit status 1.

#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string_view>

#include "config_source.hpp"
#include "installer_values.hpp"

namespace {

int usage() {
    std::cerr << "usage: kavora-config-gen --config FILE --root DIR [--output FILE] [--nsis-include FILE] "
                 "[--wix-include FILE] [--service-host HOST] [--public-key TEXT] [--development-key FILE] "
                 "[--release-build ON|OFF]\n";
    return 2;
}

bool write(const std::filesystem::path& file, const std::string& content) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << content;
    if (out.flush()) return true;
    std::cerr << "kavora-config-gen: cannot write " << file << "\n";
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path configFile, root, output, nsisOutput, wixOutput, developmentKeyFile;
    kavora::config_gen::Overrides overrides;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--config")
            configFile = value;
        else if (arg == "--root")
            root = value;
        else if (arg == "--output")
            output = value;
        else if (arg == "--nsis-include")
            nsisOutput = value;
        else if (arg == "--wix-include")
            wixOutput = value;
        else if (arg == "--service-host")
            overrides.serviceHost = value;
        else if (arg == "--public-key")
            overrides.updatePublicKey = value;
        else if (arg == "--development-key")
            developmentKeyFile = value;
        else if (arg == "--release-build")
            overrides.releaseBuild = value == "ON";
        else
            return usage();
    }
    if (configFile.empty() || root.empty() || (output.empty() && nsisOutput.empty() && wixOutput.empty()))
        return usage();

    const std::string name = configFile.filename().string();
    if (!developmentKeyFile.empty()) {
        std::ifstream key(developmentKeyFile, std::ios::binary);
        std::stringstream keyText;
        keyText << key.rdbuf();
        if (!key) {
            std::cerr << "kavora-config-gen: cannot read " << developmentKeyFile << "\n";
            return 1;
        }
        overrides.developmentKeyFile = keyText.str();
    }
    std::ifstream in(configFile, std::ios::binary);
    if (!in) {
        std::cerr << name << ": cannot be read\n";
        return 1;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto config = kavora::config_gen::readConfig(text.str(), overrides);
    if (!config) {
        std::cerr << name << ": " << config.error() << "\n";
        return 1;
    }
    // Every output is checked before any is written, so that a failed run leaves no half of them behind.
    std::vector<std::pair<std::filesystem::path, std::string>> files;
    if (!output.empty()) {
        auto icon = kavora::config_gen::decodePngRgba(root / config->icons.front(), 32, 32);
        if (!icon) {
            std::cerr << name << ": icons[0]: " << icon.error() << "\n";
            return 1;
        }
        files.emplace_back(output, kavora::config_gen::emitSource(*config, *icon));
    }
    using Emitted = std::expected<std::string, std::string>;
    const std::pair<std::filesystem::path, std::function<Emitted()>> includes[] = {
        {nsisOutput, [&] { return kavora::config_gen::nsisInclude(*config, root); }},
        // wixl runs in the folder of its include file.
        {wixOutput,
         [&] {
             return kavora::config_gen::wixInclude(*config, root, std::filesystem::absolute(wixOutput).parent_path());
         }},
    };
    for (const auto& [file, emit] : includes) {
        if (file.empty()) continue;
        auto content = emit();
        if (!content) {
            std::cerr << name << ": " << content.error() << "\n";
            return 1;
        }
        files.emplace_back(file, std::move(*content));
    }
    for (const auto& [file, content] : files)
        if (!write(file, content)) return 1;
    return 0;
}
