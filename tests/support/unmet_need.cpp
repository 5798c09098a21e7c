/*
 * Passes the missing need to the tests/support/unmet-need helper, turns its exit status into a
 * verdict that fails or skips, and can end the program with the matching status.
 */
#include "unmet_need.hpp"

#include <cstdlib>
#include <iostream>

#include "process.hpp"

namespace kavora::test {

UnmetNeedVerdict unmetNeed(const std::string& what, const std::string& todo) {
    const ProcessResult verdict =
        runProcess({std::string(KAVORA_SOURCE_DIR) + "/tests/support/unmet-need", what, todo});
    std::string message = verdict.out;
    while (!message.empty() && message.back() == '\n') message.pop_back();
    // A skip needs exactly 77; any other status fails, so a broken helper cannot hide a missing
    // need.
    if (verdict.exitStatus == 77) return {false, message};
    if (verdict.exitStatus == 1) return {true, message};
    return {true, what + " (and tests/support/unmet-need, asked whether to skip, failed: " + verdict.err + ")"};
}

void endTheProgram(const UnmetNeedVerdict& verdict) {
    std::cerr << verdict.message << "\n";
    std::exit(verdict.fails ? 1 : 77);
}

std::string privateNetworkMissing() {
    const char* reason = std::getenv("KAVORA_E2E_SKIP");
    return reason ? reason : "";
}

}  // namespace kavora::test
