#pragma once
#include <string>
#include <string_view>

namespace kavora {

// Writes "[kavora] " + message + "\n" to standard error as one write, so that lines from several threads
// never interleave (on Windows also to the debugger's channel, see log/line_output.hpp). The message is written through
// escapeControlCharacters: texts from outside (a manifest, a page's address) can neither end the line nor steer the
// terminal. Never fails: a closed or missing standard error loses the line silently.
void logLine(std::string_view message);

// The environment variable that asks for the details behind failure lines.
inline constexpr const char* logDetailVariable = "KAVORA_LOG_DETAIL";

// When KAVORA_LOG_DETAIL is set to anything but "" or "0", writes "[kavora]   because: " + detail as a second
// line after a failure line; otherwise, or for an empty detail, writes nothing. The failure lines themselves
// are one line each, with texts that people and tools match on; this is where the cause behind such a text
// (a libcurl code, a file and the system's reason) goes when someone asks why. Escaped like logLine.
void logDetail(std::string_view detail);

// When KAVORA_LOG_DETAIL is set as above, writes "[kavora]   " + outcome: what the program decided where it
// otherwise says nothing (an update check that found nothing to install), for someone asking why nothing
// happened. Escaped like logLine.
void logQuietOutcome(std::string_view outcome);

// `text` with every byte that is not printable text written as "\x" and two lower-case hex digits: C0
// controls (line feed, escape, ...), DEL, the C1 controls U+0080 to U+009F and bytes that are not part of
// well-formed UTF-8. Printable ASCII and other well-formed UTF-8 pass unchanged; a backslash stays one.
std::string escapeControlCharacters(std::string_view text);

}  // namespace kavora
