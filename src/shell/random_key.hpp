#pragma once

#include <string>

namespace kavora::shell {

// 32 hexadecimal digits from the system's CSPRNG: a secret that the host puts where only its own code can read it.
std::string randomKey();

}  // namespace kavora::shell
