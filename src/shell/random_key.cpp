#include "shell/random_key.hpp"

#include <random>

namespace kavora::shell {

std::string randomKey() {
    // std::random_device reads the system's CSPRNG on the platforms we build for.
    std::random_device device;
    std::string key;
    constexpr char hex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        const unsigned word = device();
        for (int nibble = 0; nibble < 8; ++nibble) key += hex[(word >> (4 * nibble)) & 15];
    }
    return key;
}

}  // namespace kavora::shell
