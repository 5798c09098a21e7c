#include "platform/large_pages.hpp"

namespace kavora::platform {

// Windows gives large pages only to memory reserved with MEM_LARGE_PAGES by an account holding the "Lock pages
// in memory" right; a block that is already allocated cannot be changed, so the hint has nothing to do.
void adviseLargePages(void*, std::size_t) {}

}  // namespace kavora::platform
