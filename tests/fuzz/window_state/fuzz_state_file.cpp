// Fuzzes the window-state file reader. Whatever it accepts must survive the writer: writing the table and
// reading it back gives the same table, and writing that again gives the same bytes.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "window_state/state_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace kavora::window_state;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto table = readStateFile(bytes);
    if (!table) return 0;
    const std::string written = writeStateFile(*table);
    const auto again = readStateFile(written);
    if (!again || *again != *table || writeStateFile(*again) != written) std::abort();
    return 0;
}
