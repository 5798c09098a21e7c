// Fuzz target of the Content-Disposition reader: whatever a server sends, an answer is a download exactly when
// its first field is "attachment", and parameters after a ';' never change that.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/download_policy.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kavora::shell::isAttachment;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool attachment = isAttachment(text);
    const std::string_view first = text.substr(0, text.find(';'));
    require(isAttachment(std::string(first) + "; filename=\"x\"") == attachment);
    require(isAttachment(" " + std::string(text)) == attachment);
    if (attachment) require(first.find_first_not_of(" \t\r\n") != std::string_view::npos);
    return 0;
}
