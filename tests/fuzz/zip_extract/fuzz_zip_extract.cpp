// Zip extraction of arbitrary bytes: whatever the archive says, nothing may be written outside the extraction
// folder, and nothing but folders and regular files may appear in it.

#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "update/install/temp_folder.hpp"
#include "update/install/zip_extract.hpp"

namespace {

namespace fs = std::filesystem;

// <temp>/kavora-fuzz-zip-XXXXXX/a/b/inside is where archives are extracted to; nothing else may appear under
// kavora-fuzz-zip-XXXXXX, so that names climbing out by a few levels are caught.
const fs::path& outside() {
    static const fs::path folder = [] {
        const auto made = kavora::update::createUniqueFolder(fs::temp_directory_path(), "kavora-fuzz-zip-");
        if (!made) std::abort();
        std::atexit([] { fs::remove_all(outside()); });
        return *made;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path inside = outside() / "a" / "b" / "inside";
    fs::remove_all(inside);
    fs::create_directories(inside);
    (void)kavora::update::extractZip({data, size}, inside);

    const std::string insideText = inside.string() + "/";
    for (const auto& entry : fs::recursive_directory_iterator(outside())) {
        const fs::path& path = entry.path();
        if (path != outside() / "a" && path != outside() / "a" / "b" && path != inside &&
            !path.string().starts_with(insideText))
            std::abort();  // written outside the extraction folder
    }
    for (const auto& entry : fs::recursive_directory_iterator(inside)) {
        const auto type = entry.symlink_status().type();
        if (type != fs::file_type::regular && type != fs::file_type::directory) std::abort();
    }
    return 0;
}
