// Fuzz target of the reader of a page dialog's text: whatever a page asks, a text names an origin only when it
// carries the key, the origin holds no line break, and the words shown are the text's own.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "shell/page_dialogs.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

constexpr std::string_view key = "0123456789abcdef0123456789abcdef";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using kavora::shell::untagDialogText;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto read = untagDialogText(text, key);
    if (read.origin) {
        require(text.starts_with(key));
        require(read.origin->find('\n') == std::string::npos && !read.origin->empty() && *read.origin != "null");
        require(std::string(key) + *read.origin + "\n" + read.message == text);
    } else if (!text.starts_with(key)) {
        require(read.message == text);
    }
    require(read.message.size() <= text.size());
    return 0;
}
