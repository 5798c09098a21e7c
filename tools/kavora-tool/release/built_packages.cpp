/*
 * Collects the files whose names carry the version from all folders, sorts them, and lets
 * packageKindOf judge each by its content. A small table ties each wanted kind to its field in the
 * result; one pass fills the fields and refuses a second file of a kind, and a last pass refuses a
 * field left empty.
 */
#include "release/built_packages.hpp"

#include <algorithm>
#include <vector>

#include "package_files.hpp"

namespace kavora::tool::release {

std::expected<BuiltPackages, Failure> findBuiltPackages(std::span<const std::filesystem::path> folders,
                                                        const std::string& version) {
    std::vector<std::filesystem::path> files;
    for (const auto& folder : folders) {
        std::error_code error;
        // A folder that cannot be opened yields an empty range, so the loop is skipped and the
        // error is met below. The underscores keep versions apart: "_1.2.0_" is not found in
        // "app_11.2.0_x64.msi".
        for (const auto& entry : std::filesystem::directory_iterator(folder, error))
            if (entry.is_regular_file() &&
                entry.path().filename().string().find("_" + version + "_") != std::string::npos)
                files.push_back(entry.path());
        if (error)
            return std::unexpected(Failure("cannot read the folder " + folder.string() + ": " + error.message()));
    }
    // Directory order is unspecified; sorting makes the two files named in a duplicate error come
    // out in the same order each time.
    std::ranges::sort(files);
    BuiltPackages found;
    // The pointers lead into `found`, so writing through a row fills the result.
    const struct {
        update::PackageKind kind;
        std::filesystem::path* file;
        const char* name;
    } kinds[] = {{update::PackageKind::Nsis, &found.nsis, "NSIS installer"},
                 {update::PackageKind::Msi, &found.msi, "MSI package"},
                 {update::PackageKind::Deb, &found.deb, ".deb package"}};
    for (const auto& file : files) {
        const auto kind = packageKindOf(file);
        // Rewrapped as a plain failure, because the command line did not name this file: the exit
        // status is 1, not 2.
        if (!kind && kind.error().usage) return std::unexpected(Failure(kind.error().text));  // cannot be read
        if (!kind) continue;  // not a package (a log, a checksum)
        const auto wanted = std::ranges::find(kinds, *kind, [](const auto& entry) { return entry.kind; });
        // A zip archive is a known kind without a row, so it is passed over.
        if (wanted == std::end(kinds)) continue;
        // A path already set means a second file of the kind. A folder given twice also ends here,
        // since its files are listed twice.
        if (!wanted->file->empty())
            return std::unexpected(Failure("the build left two " + std::string(wanted->name) + "s of version " +
                                           version + ": " + wanted->file->string() + " and " + file.string()));
        *wanted->file = file;
    }
    for (const auto& entry : kinds) {
        if (!entry.file->empty()) continue;
        std::string where;
        for (const auto& folder : folders) where += (where.empty() ? "" : ", ") + folder.string();
        return std::unexpected(
            Failure("the build left no " + std::string(entry.name) + " of version " + version + " in " + where));
    }
    return found;
}

}  // namespace kavora::tool::release
