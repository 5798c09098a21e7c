#pragma once
// What the kavora-tool tests share: running the tool, release packages of each kind, and a key pair.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "process.hpp"

namespace kavora::test {

// kavora-tool with `arguments`, `input` on its standard input and `environment` besides the test's own.
inline ProcessResult tool(std::vector<std::string> arguments, const std::string& input = "",
                          const std::map<std::string, std::string>& environment = {}) {
    arguments.insert(arguments.begin(), program("kavora-tool"));
    ProcessOptions options;
    options.input = input;
    options.env = environment;
    return runProcess(arguments, options);
}

// The first bytes of each kind, as the update recognises it.
inline const std::string nsisBytes = std::string("MZ\x90\0", 4) + "an installer";
inline const std::string msiBytes = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 a package";
inline const std::string debBytes = "!<arch>\ndebian-binary   0           0     0     100644  4         `\n2.0\n";

// A key pair without a password, made by the tool (a failed assertion when it cannot be made).
inline void makeKeyPair(const std::filesystem::path& publicKey, const std::filesystem::path& secretKey) {
    const auto made =
        tool({"keygen", "--unencrypted", "--public-key", publicKey.string(), "--secret-key", secretKey.string()});
    ASSERT_EQ(made.exitStatus, 0) << made.err;
}

}  // namespace kavora::test
