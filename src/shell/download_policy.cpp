/*
 * Decides whether a page may start a download. RecentNavigations keeps a short list of navigations
 * and derives a DownloadStart from it, which downloadRefusal judges by origin and gesture. A
 * navigation must be noted before the download it leads to, or that download counts as a frame's
 * without a gesture.
 */
#include "shell/download_policy.hpp"

#include <algorithm>

#include "url/url.hpp"

namespace kavora::shell {
namespace {

// The origin of `address`; "null" for one that names no site (opaque, or not an address at all).
std::string originOf(std::string_view address) {
    const auto parsed = url::parse(address);
    return parsed ? parsed->origin() : "null";
}

}  // namespace

bool isAttachment(std::string_view value) {
    value = value.substr(0, value.find(';'));
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = value.find_first_not_of(blanks);
    if (first == std::string_view::npos) return false;
    value = value.substr(first, value.find_last_not_of(blanks) - first + 1);
    constexpr std::string_view word = "attachment";
    if (value.size() != word.size()) return false;
    // Setting bit 0x20 folds 'A' to 'a'; the word has only letters, so nothing but their two cases
    // can match.
    for (std::size_t i = 0; i < word.size(); ++i)
        if ((value[i] | 0x20) != word[i]) return false;
    return true;
}

void RecentNavigations::note(std::string address, bool gesture, bool topLevel) {
    if (latest_.size() == kept) latest_.erase(latest_.begin());
    latest_.push_back({std::move(address), gesture, topLevel});
}

DownloadStart RecentNavigations::downloadStart(std::string_view topAddress, std::string_view address) const {
    // Searched from the newest back, by exact text.
    const auto latest = std::find_if(latest_.rbegin(), latest_.rend(),
                                     [&](const Navigation& navigation) { return navigation.address == address; });
    if (latest == latest_.rend()) return {topAddress, address, false};
    // With no frame address, downloadRefusal lets the download pass, gesture or not.
    if (latest->topLevel) return {topAddress, std::nullopt, latest->gesture};
    return {topAddress, address, latest->gesture};
}

std::optional<std::string> downloadRefusal(const DownloadStart& start) {
    if (!start.frameAddress || start.userActivation) return std::nullopt;
    const std::string frame = originOf(*start.frameAddress);
    // "null" must not match itself: two opaque origins are not one site.
    if (frame != "null" && frame == originOf(start.topAddress)) return std::nullopt;
    return "a download from a frame of " + frame +
           " was refused: a frame of another site may download only after a click in it";
}

}  // namespace kavora::shell
