#pragma once
// Which downloads a page may start. A frame of another site could otherwise save files into the person's
// download folder on its own, with no click, while the window shows the service: such a download needs a
// person's gesture in the navigation that led to it.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kavora::shell {

// A download as the engine reports its start.
struct DownloadStart {
    std::string_view topAddress;  // of the window's top-level document
    // Null: started by the top-level document. Else the address of the frame's document that started it, or, where
    // the engine does not say which frame that is, the address the frame's navigation went to (the frame counts as
    // of that site; an address that names no site counts as another site).
    std::optional<std::string_view> frameAddress;
    bool userActivation = false;  // the navigation came with a person's click or key press
};

// Whether a Content-Disposition header value makes the answer a download, as the engines read it: its first
// field, before any ';' and without surrounding blanks, is "attachment" in any case. Parameters are not read.
bool isAttachment(std::string_view contentDisposition);

// A window's latest navigations as its engine reported them, newest last: engines that do not say which document
// started a download are judged by the latest navigation that went to the download's address.
class RecentNavigations {
public:
    static constexpr std::size_t kept = 32;
    // `topLevel`: a top-level navigation the window's policy allowed (the window's own document).
    void note(std::string address, bool gesture, bool topLevel = false);
    // The start of a download of `address` in a window showing `topAddress` (both outlive the result): of the top
    // level when the latest navigation there was the window's own; else a frame's at `address`, with that
    // navigation's gesture, or none when no navigation led there.
    DownloadStart downloadStart(std::string_view topAddress, std::string_view address) const;

private:
    struct Navigation {
        std::string address;
        bool gesture = false;
        bool topLevel = false;
    };
    std::vector<Navigation> latest_;
};

// Nullopt when the download may go on. Otherwise the log line that says it was refused and why: a frame whose
// origin is not the top-level document's (or is opaque, or unknown) started it without a person's gesture.
std::optional<std::string> downloadRefusal(const DownloadStart& start);

}  // namespace kavora::shell
