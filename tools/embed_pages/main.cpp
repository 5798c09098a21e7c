// kavora-embed-pages: compresses every file of the page directory into the source of the built-in page store.
// Usage: kavora-embed-pages --pages DIR --output FILE [--value NAME=VALUE]...
// Each --value fills the placeholder @NAME@ in the text files. Any problem ends the build with exit status 1.

#include <fstream>
#include <iostream>
#include <string_view>

#include "embed_pages.hpp"

namespace {

int usage() {
    std::cerr << "usage: kavora-embed-pages --pages DIR --output FILE [--value NAME=VALUE]...\n";
    return 2;
}

int fail(const std::string& message) {
    std::cerr << "kavora-embed-pages: " << message << "\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace kavora::embed_pages;
    std::filesystem::path pages, output;
    Placeholders values;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (i + 1 >= argc) return usage();
        const std::string value = argv[++i];
        if (arg == "--pages") {
            pages = value;
        } else if (arg == "--output") {
            output = value;
        } else if (arg == "--value") {
            const std::size_t equals = value.find('=');
            if (equals == std::string::npos) return usage();
            values[value.substr(0, equals)] = value.substr(equals + 1);
        } else {
            return usage();
        }
    }
    if (pages.empty() || output.empty()) return usage();

    const auto files = readPageDirectory(pages, values);
    if (!files) return fail(files.error());
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> entries;
    for (const PageFile& file : *files) {
        auto compressed = compressPage(file.content);
        if (!compressed) return fail(file.key + ": " + compressed.error());
        entries.emplace_back(file.key, std::move(*compressed));
    }

    std::ofstream out(output, std::ios::binary | std::ios::trunc);
    out << pageStoreSource(entries);
    out.close();
    if (!out) return fail(output.string() + ": cannot be written");
    return 0;
}
