// The per-user folders on Linux follow the XDG Base Directory rules.

#include "platform/known_folders.hpp"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>

namespace kavora::platform {
namespace {

// Sets or removes an environment variable for the length of a scope.
class ScopedEnvironment {
public:
    // The old value is copied before the change, because setenv may invalidate the pointer that
    // getenv returned. An empty string sets the variable to nothing, whereas nullopt removes it.
    ScopedEnvironment(const char* name, std::optional<std::string> value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    // A variable that did not exist before is removed again, not left behind as an empty one.
    ~ScopedEnvironment() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }
    // A copy would restore the old value a second time, possibly after a later change.
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the callers pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(KnownFolders, FollowXdgVariablesAndFallBackUnderHome) {
    const struct {
        const char* variable;
        std::expected<std::filesystem::path, std::string> (*lookup)();
        const char* underHome;
    } folders[] = {
        {"XDG_CONFIG_HOME", &roamingConfigFolder, "/home/u/.config"},
        {"XDG_DATA_HOME", &localDataFolder, "/home/u/.local/share"},
        {"XDG_CACHE_HOME", &cacheFolder, "/home/u/.cache"},
    };
    // A fixed HOME makes the fallback paths independent of the user who runs the tests.
    const ScopedEnvironment home("HOME", "/home/u");
    for (const auto& folder : folders) {
        SCOPED_TRACE(folder.variable);
        const struct {
            std::optional<std::string> value;
            std::string expected;
        } cases[] = {
            {"/srv/state", "/srv/state"},
            {std::nullopt, folder.underHome},
            {"", folder.underHome},                // empty: ignored
            {"relative/state", folder.underHome},  // relative: ignored
        };
        for (const auto& c : cases) {
            // Destroyed at the end of each round, so no case sees the value of the one before.
            const ScopedEnvironment variable(folder.variable, c.value);
            EXPECT_EQ(folder.lookup(), std::filesystem::path(c.expected)) << c.value.value_or("(unset)");
        }
    }
}

// A missing HOME and a relative one both lead to the home folder in the user database.
TEST(KnownFolders, WithoutHomeTheUserDatabaseNamesTheHomeFolder) {
    const passwd* user = ::getpwuid(::getuid());
    ASSERT_NE(user, nullptr);
    // If this variable held an absolute path, it would decide the result and HOME would not be
    // consulted.
    const ScopedEnvironment config("XDG_CONFIG_HOME", std::nullopt);
    for (const std::optional<std::string>& value : {std::optional<std::string>{}, std::optional<std::string>{"rel"}}) {
        const ScopedEnvironment home("HOME", value);
        EXPECT_EQ(roamingConfigFolder(), std::filesystem::path(user->pw_dir) / ".config");
    }
}

}  // namespace
}  // namespace kavora::platform
