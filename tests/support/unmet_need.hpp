#pragma once
// A test that cannot run on this machine (no root, a tracer that cannot trace) ends through KAVORA_UNMET_NEED,
// which tests/support/unmet-need judges: under CI the test fails, anywhere else it is skipped. Either way the
// message says what is missing and how to give it. (Without a display or Wine a test fails anywhere:
// tests/support/with-display and with-wine cannot run it.)

#include <gtest/gtest.h>

#include <string>

namespace kavora::test {

struct UnmetNeedVerdict {
    bool fails = true;  // under CI, or when tests/support/unmet-need could not be asked
    std::string message;
};

// What tests/support/unmet-need says of a test that lacks `what`; `todo` says how to give it.
UnmetNeedVerdict unmetNeed(const std::string& what, const std::string& todo);

// Ends the program as the verdict says: with 1 (failed) or with 77, which CTest counts as skipped, after printing
// the message. For an environment's SetUp, where neither verdict would reach CTest as such: GoogleTest shows
// every case as skipped after a failure there, and as passed after a skip.
[[noreturn]] void endTheProgram(const UnmetNeedVerdict& verdict);

// Why tests/e2e/private-network ran this test outside a private network (it has no root), or "" when it is
// inside one.
std::string privateNetworkMissing();

// How to give a test the root it needs.
inline const std::string asRoot = "run the tests as root (sudo ./dev test)";

}  // namespace kavora::test

// Ends the current test (in a test's body or its fixture's SetUp): failed or skipped. Not in an environment's
// SetUp: a failure there still shows every case as skipped, which CTest counts as skipped.
#define KAVORA_UNMET_NEED(what, todo)                                                                  \
    do {                                                                                               \
        const ::kavora::test::UnmetNeedVerdict kavoraVerdict_ = ::kavora::test::unmetNeed(what, todo); \
        if (kavoraVerdict_.fails) {                                                                    \
            GTEST_FAIL() << kavoraVerdict_.message;                                                    \
        } else {                                                                                       \
            GTEST_SKIP() << kavoraVerdict_.message;                                                    \
        }                                                                                              \
    } while (false)
