#pragma once
// The proxy variables of the environment, cleared for the duration of a test (so no test request can leave
// through a proxy of the machine) and restored afterwards. Tests that need a proxy set one here.

#include <stdlib.h>

#include <map>
#include <optional>
#include <string>

namespace kavora::test {

class ProxyEnvironment {
public:
    ProxyEnvironment() {
        for (const char* name : names) {
            if (const char* value = std::getenv(name)) saved_[name] = value;
            unsetenv(name);
        }
    }
    ~ProxyEnvironment() {
        for (const char* name : names) {
            if (auto it = saved_.find(name); it != saved_.end())
                setenv(name, it->second.c_str(), 1);
            else
                unsetenv(name);
        }
    }
    ProxyEnvironment(const ProxyEnvironment&) = delete;
    ProxyEnvironment& operator=(const ProxyEnvironment&) = delete;

    void set(const std::string& name, const std::string& value) { setenv(name.c_str(), value.c_str(), 1); }

    static constexpr const char* names[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                            "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

private:
    std::map<std::string, std::string> saved_;
};

}  // namespace kavora::test
