#pragma once
// Which downloads a page may start. A frame of another site could otherwise save files into the person's
// download folder on its own, with no click, while the window shows the service: such a download needs a
// person's gesture in the navigation that led to it.

#include <optional>
#include <string>
#include <string_view>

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

// Nullopt when the download may go on. Otherwise the log line that says it was refused and why: a frame whose
// origin is not the top-level document's (or is opaque, or unknown) started it without a person's gesture.
std::optional<std::string> downloadRefusal(const DownloadStart& start);

}  // namespace kavora::shell
