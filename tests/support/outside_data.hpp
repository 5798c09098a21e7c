#pragma once
// Outside data sets (the URL conformance data, the WebView2 facts) are read where they stand and are not part of
// the repository. A run that must cover them (CI sets KAVORA_REQUIRE_OUTSIDE_DATA=1) fails when one is missing;
// any other run skips the cases that need it, and says so.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace kavora::test {

inline bool outsideDataRequired() {
    const char* value = std::getenv("KAVORA_REQUIRE_OUTSIDE_DATA");
    return value != nullptr && *value != '\0' && std::string_view(value) != "0";
}

}  // namespace kavora::test

// Ends the current test (in a function returning void): failed where the data is required, else skipped.
#define KAVORA_OUTSIDE_DATA_MISSING(message)                                       \
    do {                                                                           \
        if (::kavora::test::outsideDataRequired()) {                               \
            FAIL() << message << " (and KAVORA_REQUIRE_OUTSIDE_DATA asks for it)"; \
        } else {                                                                   \
            GTEST_SKIP() << message;                                               \
        }                                                                          \
    } while (false)
