// The icon files named by the configuration: present, and the Windows icon holds six PNG images of 32, 16, 24,
// 48, 64 and 256 pixels in that order.

#include <gtest/gtest.h>

#include <cstdint>

#include "config/app_config.hpp"
#include "temp_dir.hpp"

namespace {

// Reads up to four bytes as a little-endian number, from the last byte down: 20 00 gives 32. The
// cast keeps bytes above 127 from turning negative.
std::uint32_t le(const std::string& b, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
    return v;
}

TEST(Icons, EveryConfiguredIconExists) {
    // readFile returns an empty string for a file it cannot open, so this catches missing and
    // empty files alike.
    for (const std::string& icon : kavora::config::appConfig().icons)
        EXPECT_FALSE(kavora::test::readFile(std::string(KAVORA_SOURCE_DIR) + "/" + icon).empty()) << icon;
}

TEST(Icons, WindowsIconHoldsSixPngImagesInOrder) {
    const std::string ico = kavora::test::readFile(std::string(KAVORA_SOURCE_DIR) + "/icons/icon.ico");
    ASSERT_GE(ico.size(), 6u);
    ASSERT_EQ(le(ico, 0, 2), 0u);
    ASSERT_EQ(le(ico, 2, 2), 1u);
    ASSERT_EQ(le(ico, 4, 2), 6u);
    const unsigned sizes[] = {32, 16, 24, 48, 64, 256};
    for (std::size_t i = 0; i < 6; ++i) {
        // A 6-byte header, then 16 bytes per image: the entry of image 2 starts at 38.
        const std::size_t entry = 6 + 16 * i;
        // One byte cannot hold 256, so the format writes that width as 0.
        const unsigned width = static_cast<unsigned char>(ico[entry]);
        EXPECT_EQ(width == 0 ? 256 : width, sizes[i]);
        EXPECT_EQ(le(ico, entry + 6, 2), 32u) << "bits per pixel";
        const std::uint32_t size = le(ico, entry + 8, 4), offset = le(ico, entry + 12, 4);
        ASSERT_LE(offset + size, ico.size());
        EXPECT_EQ(ico.substr(offset, 8), "\x89PNG\r\n\x1a\n") << "image " << i << " is PNG-compressed";
        // PNG keeps its width big-endian at byte 16, hence the bytes joined one by one.
        EXPECT_EQ(le(ico, offset + 16, 1) << 24 | le(ico, offset + 17, 1) << 16 | le(ico, offset + 18, 1) << 8 |
                      le(ico, offset + 19, 1),
                  sizes[i]);
    }
}

}  // namespace
