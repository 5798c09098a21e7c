#include "pages/page_store.hpp"

#include <brotli/decode.h>

#include <algorithm>

#include "support/unique_handle.hpp"

namespace kavora::pages {
const PageEntry* PageStore::find(std::string_view key) const {
    const auto it = std::ranges::find(entries, key, &PageEntry::key);
    return it == entries.end() ? nullptr : &*it;
}

std::optional<std::vector<std::uint8_t>> decompressBrotli(std::span<const std::uint8_t> stream) {
    const support::UniquePtr<BrotliDecoderState, BrotliDecoderDestroyInstance> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
    if (!decoder) return std::nullopt;

    // Pages compress to a fraction of their size: the buffer starts at the compressed length (at least 64
    // bytes) and doubles whenever the decoder asks for more room.
    std::vector<std::uint8_t> out(std::max<std::size_t>(stream.size(), 64));
    std::size_t written = 0;
    const std::uint8_t* nextIn = stream.data();
    std::size_t availableIn = stream.size();
    for (;;) {
        std::uint8_t* nextOut = out.data() + written;
        std::size_t availableOut = out.size() - written;
        const BrotliDecoderResult result =
            BrotliDecoderDecompressStream(decoder.get(), &availableIn, &nextIn, &availableOut, &nextOut, nullptr);
        written = out.size() - availableOut;
        switch (result) {
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                out.resize(out.size() * 2);
                continue;
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Bytes after the end of the stream mean the entry is not what the build wrote.
                if (availableIn != 0) return std::nullopt;
                out.resize(written);
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:  // truncated: there is no more input
            case BROTLI_DECODER_RESULT_ERROR:
                return std::nullopt;
        }
        return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> getPage(const PageStore& store, std::string_view key) {
    const PageEntry* entry = store.find(key);
    if (entry == nullptr) return std::nullopt;
    return decompressBrotli(entry->brotli);
}

std::optional<std::vector<std::uint8_t>> getPage(std::string_view key) {
    return getPage(builtInPageStore(), key);
}

}  // namespace kavora::pages
