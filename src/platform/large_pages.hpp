#pragma once
#include <cstddef>

namespace kavora::platform {

// A hint for a large block of memory that is about to be written in full: the system may back it with large
// pages, so that filling it costs a few hundred page faults instead of one per 4 KiB. Only the whole pages
// inside the block are affected; the contents are not. Never fails: without support it does nothing.
void adviseLargePages(void* block, std::size_t length);

}  // namespace kavora::platform
