#include "platform/secret_file.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/system_error.hpp"

namespace kavora::platform {

std::expected<SecretFile, std::string> SecretFile::create(std::string_view name, std::string_view secret) {
    support::FileDescriptor file(memfd_create(std::string(name).c_str(), MFD_CLOEXEC));
    if (file.get() < 0) return std::unexpected(systemErrorText(errno));
    if (!support::writeAll(file.get(), secret)) return std::unexpected(systemErrorText(errno));
    // Through this process's descriptor table: a child opens the file by name (it inherits no descriptor), and
    // each open reads it from the start.
    std::string path = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(file.get());
    return SecretFile(std::move(file), std::move(path));
}

}  // namespace kavora::platform
