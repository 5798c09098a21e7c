/*
 * Locates the kavora.exe under test; the build must define KAVORA_BINARY_DIR.
 */
#pragma once
#include <filesystem>

namespace kavora::test {

inline std::filesystem::path kavoraProgram() {
    return std::filesystem::path(KAVORA_BINARY_DIR) / "bin" / "kavora.exe";
}

}  // namespace kavora::test
