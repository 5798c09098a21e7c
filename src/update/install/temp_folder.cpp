#include "update/install/temp_folder.hpp"

#include <sodium.h>

#include "platform/private_folder.hpp"
#include "platform/system_error.hpp"

namespace kavora::update {
namespace {

constexpr std::size_t maximumAttempts = 65'536;

std::string quoted(const std::filesystem::path& path) {
    std::string text = "\"";
    for (const char c : pathText(path)) {
        if (c == '\\' || c == '"') text.push_back('\\');
        text.push_back(c);
    }
    return text + "\"";
}

}  // namespace

std::string pathText(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}

UpdateError fileSystemFailure(std::error_code error) {
    return {UpdateErrorKind::FileSystemFailure, platform::errorCodeText(error)};
}

UpdateError fileSystemFailure(std::error_code error, const std::filesystem::path& path) {
    UpdateError failure = fileSystemFailure(error);
    failure.message += " at path " + quoted(path);
    return failure;
}

std::string randomFolderSuffix() {
    static constexpr std::string_view characters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    [[maybe_unused]] static const int ready = sodium_init();
    std::string suffix;
    for (int i = 0; i < 6; ++i)
        suffix.push_back(characters[randombytes_uniform(static_cast<std::uint32_t>(characters.size()))]);
    return suffix;
}

std::expected<std::filesystem::path, UpdateError> createUniqueFolder(const std::filesystem::path& parent,
                                                                     std::string_view prefix,
                                                                     const std::function<std::string()>& makeSuffix) {
    for (std::size_t attempt = 0; attempt < maximumAttempts; ++attempt) {
        const std::filesystem::path folder = parent / (std::string(prefix) + makeSuffix());
        // The installer will be started from here: nobody else may put anything in, from the first moment on.
        const auto created = platform::createPrivateFolder(folder);
        if (!created) return std::unexpected(fileSystemFailure(created.error(), folder));
        if (*created) return folder;
    }
    return std::unexpected(
        UpdateError{UpdateErrorKind::FileSystemFailure, "too many temporary files exist at path " + quoted(parent)});
}

std::expected<std::filesystem::path, UpdateError> createUpdaterFolder(std::string_view applicationName,
                                                                      std::string_view version) {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) return std::unexpected(fileSystemFailure(error));
    return createUniqueFolder(temporary, std::string(applicationName) + "-" + std::string(version) + "-updater-");
}

}  // namespace kavora::update
