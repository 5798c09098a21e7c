// kavora-config-gen: turns app.config.json into the C++ source of the built-in configuration.
// Usage: kavora-config-gen --config FILE --root DIR --output FILE [--service-host HOST] [--public-key TEXT]
// Any problem ends the build with "app.config.json: <setting>: <problem>" and exit status 1.

#include <fstream>
#include <iostream>
#include <sstream>
#include <string_view>

#include "config_source.hpp"

namespace {

int usage() {
    std::cerr << "usage: kavora-config-gen --config FILE --root DIR --output FILE [--service-host HOST] "
                 "[--public-key TEXT]\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path configFile, root, output;
    kavora::config_gen::Overrides overrides;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--config") configFile = value;
        else if (arg == "--root") root = value;
        else if (arg == "--output") output = value;
        else if (arg == "--service-host") overrides.serviceHost = value;
        else if (arg == "--public-key") overrides.updatePublicKey = value;
        else return usage();
    }
    if (configFile.empty() || root.empty() || output.empty()) return usage();

    const std::string name = configFile.filename().string();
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
    auto icon = kavora::config_gen::decodePngRgba(root / config->icons.front(), 32, 32);
    if (!icon) {
        std::cerr << name << ": icons[0]: " << icon.error() << "\n";
        return 1;
    }
    const std::string source = kavora::config_gen::emitSource(*config, *icon);
    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << source;
    if (!out.flush()) {
        std::cerr << "kavora-config-gen: cannot write " << output << "\n";
        return 1;
    }
    return 0;
}
