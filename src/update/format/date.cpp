/*
 * Turns RFC 3339 text into a DateTime in one pass from left to right. parseDateTime gives the text
 * to a Reader that serves for that one call. Its helpers share a cursor: they step past what they
 * accept, and on a mismatch leave the cursor at the offending byte and store the message that read
 * returns. The date is range checked before the time is read, so a bad month is reported ahead of
 * a malformed hour.
 */
#include "update/format/date.hpp"

#include <cstdio>

namespace kavora::update {
namespace {

bool isLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month indexes the table, so it must already be 1 to 12. February has 29 days in 2024 and
    // 2000, and 28 in 1900.
    return month == 2 && isLeapYear(year) ? 29 : days[month - 1];
}

class Reader {
public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::expected<DateTime, std::string> read() {
        DateTime d;
        if (!digits(4, "a four-digit year", d.year) || !literal('-', "'-' after the year") ||
            !digits(2, "a two-digit month", d.month) || !literal('-', "'-' after the month") ||
            !digits(2, "a two-digit day", d.day))
            return std::unexpected(error_);
        // Has to stay ahead of the day check, which passes the month on to daysInMonth.
        if (d.month < 1 || d.month > 12) return std::unexpected("month out of range");
        if (d.day < 1 || d.day > daysInMonth(d.year, d.month)) return std::unexpected("day out of range for the month");

        if (!literalEither('T', 't', "'T' and a time of day after the date") ||
            !digits(2, "a two-digit hour", d.hour) || !literal(':', "':' after the hour") ||
            !digits(2, "a two-digit minute", d.minute) || !literal(':', "':' after the minute") ||
            !digits(2, "two-digit seconds", d.second))
            return std::unexpected(error_);
        if (d.hour > 23) return std::unexpected("hour out of range");
        if (d.minute > 59) return std::unexpected("minute out of range");
        // 60 passes for now: whether a leap second is allowed depends on the offset, which has not
        // been read yet.
        if (d.second > 60) return std::unexpected("second out of range");

        if (pos_ < text_.size() && text_[pos_] == '.') {
            ++pos_;
            const std::size_t start = pos_;
            // The weight of the first fraction digit in nanoseconds. For ".25" the loop adds 2 *
            // 100'000'000 and 5 * 10'000'000, which makes 250'000'000.
            std::uint32_t scale = 100'000'000;
            while (pos_ < text_.size() && isDigit(text_[pos_])) {
                d.nanosecond += static_cast<std::uint32_t>(text_[pos_] - '0') * scale;
                scale /= 10;  // digits past the ninth add nothing
                ++pos_;
            }
            // A dot needs at least one digit after it, so "12:00:00.Z" ends here.
            if (pos_ == start) return std::unexpected(fault("a digit of the fraction of a second"));
        }

        if (pos_ < text_.size() && (text_[pos_] == 'Z' || text_[pos_] == 'z')) {
            ++pos_;
        } else if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
            const int sign = text_[pos_] == '-' ? -1 : 1;
            ++pos_;
            int hours = 0, minutes = 0;
            if (!digits(2, "a two-digit offset hour", hours) || !literal(':', "':' in the offset") ||
                !digits(2, "two-digit offset minutes", minutes))
                return std::unexpected(error_);
            if (hours > 23) return std::unexpected("offset hour out of range");
            if (minutes > 59) return std::unexpected("offset minute out of range");
            // Positive east of UTC: "-05:30" gives -(5 * 60 + 30) = -330.
            d.offsetMinutes = sign * (hours * 60 + minutes);
        } else {
            return std::unexpected(fault("'Z' or a UTC offset"));
        }
        if (pos_ != text_.size()) return std::unexpected(fault("the end of the date-time"));

        // Subtracting the offset gives UTC, and the double modulo brings a negative result back
        // into 0 to 1439. 00:59:60+01:00 gives 59 - 60 = -1, which wraps to 1439, that is 23:59.
        if (d.second == 60) {
            // RFC 3339 section 5.7: a leap second is the last second of 23:59 UTC.
            const int utcMinute = ((d.hour * 60 + d.minute - d.offsetMinutes) % 1440 + 1440) % 1440;
            if (utcMinute != 23 * 60 + 59) return std::unexpected("leap second outside 23:59 UTC");
        }
        return d;
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Describes the byte under the cursor, so it must be called before the cursor moves. Bytes
    // outside printable ASCII are shown in hex, a line feed as "byte 0x0A".
    std::string fault(const std::string& expected) const {
        if (pos_ >= text_.size()) return "premature end of input, expected " + expected;
        const auto byte = static_cast<unsigned char>(text_[pos_]);
        std::string found;
        if (byte >= 0x20 && byte < 0x7F) {
            found = std::string("character '") + text_[pos_] + "'";
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "0x%02X", byte);
            found = std::string("byte ") + hex;
        }
        return "unexpected " + found + " at offset " + std::to_string(pos_) + ", expected " + expected;
    }

    // Takes exactly `count` digits. A surplus digit stays unread and fails at the separator
    // expected next. The callers ask for at most four, so the sum cannot overflow.
    bool digits(int count, const char* what, int& out) {
        out = 0;
        for (int i = 0; i < count; ++i) {
            if (pos_ >= text_.size() || !isDigit(text_[pos_])) {
                error_ = fault(what);
                return false;
            }
            out = out * 10 + (text_[pos_] - '0');
            ++pos_;
        }
        return true;
    }

    bool literal(char c, const char* what) { return literalEither(c, c, what); }

    bool literalEither(char a, char b, const char* what) {
        if (pos_ < text_.size() && (text_[pos_] == a || text_[pos_] == b)) {
            ++pos_;
            return true;
        }
        error_ = fault(what);
        return false;
    }

    // Only a view: the caller's text has to outlive the reader.
    std::string_view text_;
    std::size_t pos_ = 0;
    std::string error_;
};

}  // namespace

std::expected<DateTime, std::string> parseDateTime(std::string_view text) {
    return Reader(text).read();
}

}  // namespace kavora::update
