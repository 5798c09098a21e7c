// Fuzz target of the RFC 3339 reader: any input is read or refused without a crash or a sanitizer report, and
// whatever reads holds only values in range.

#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "update/format/date.hpp"

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto date = kavora::update::parseDateTime(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!date) {
        require(!date.error().empty());
        return 0;
    }
    require(date->year >= 0 && date->year <= 9999);
    require(date->month >= 1 && date->month <= 12);
    require(date->day >= 1 && date->day <= 31);
    require(date->hour >= 0 && date->hour <= 23);
    require(date->minute >= 0 && date->minute <= 59);
    require(date->second >= 0 && date->second <= 60);
    require(date->second < 60 || (date->hour * 60 + date->minute - date->offsetMinutes + 1440) % 1440 == 23 * 60 + 59);
    require(date->nanosecond < 1'000'000'000u);
    require(date->offsetMinutes > -1440 && date->offsetMinutes < 1440);
    return 0;
}
