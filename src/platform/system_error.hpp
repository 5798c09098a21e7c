#pragma once
#include <string>
#include <system_error>

namespace kavora::platform {

// The text of a failure reported by the system: its message for the code, then " (os error <code>)". On
// Windows `code` is a Windows error code (GetLastError, an HRESULT); on Linux an errno value.
std::string systemErrorText(int code);

// The same for an error code of the standard library, whichever numbering its category uses: a C library error
// number (std::generic_category) reads as such on Windows too.
std::string errorCodeText(const std::error_code& code);

}  // namespace kavora::platform
