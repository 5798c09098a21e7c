#pragma once
// RFC 3339 date-times (https://www.rfc-editor.org/rfc/rfc3339#section-5.6), read strictly.

#include <expected>
#include <string>
#include <string_view>

#include "update/update_types.hpp"

namespace kavora::update {

// Reads a complete RFC 3339 "date-time": full-date "T" full-time, for example 2024-05-01T12:00:00Z or
// 2024-05-01T14:00:00.5+02:00. "T" and "Z" may be lower case (RFC 3339 grammar is case-insensitive); nothing
// else is accepted: no blank in place of "T", no date or time alone, no trailing text. Fields are range
// checked (the day against its month and leap years); a leap second (:60) is accepted only at 23:59 UTC.
// Fraction digits beyond nanoseconds are read and dropped. The error describes the first fault, for example
// "premature end of input, expected 'T' and a time of day after the date".
std::expected<DateTime, std::string> parseDateTime(std::string_view text);

}  // namespace kavora::update
