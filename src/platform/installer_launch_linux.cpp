/*
 * Starts a program with posix_spawn, passing it the arguments split from a Windows parameter
 * string. The file is first made executable where needed, then the argument array and the spawn
 * settings are prepared. The result tells only whether the start succeeded; the child is not
 * waited for.
 */
#include "platform/installer_launch.hpp"

#include <spawn.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <vector>

#include "platform/windows_command_line.hpp"

extern char** environ;

namespace kavora::platform {
namespace {

// Ties the two spawn structures to a scope, so that every return destroys them; a copy would
// destroy them twice.
class SpawnSettings {
public:
    SpawnSettings() {
        posix_spawn_file_actions_init(&actions_);
        posix_spawnattr_init(&attributes_);
    }
    ~SpawnSettings() {
        posix_spawn_file_actions_destroy(&actions_);
        posix_spawnattr_destroy(&attributes_);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    posix_spawn_file_actions_t* actions() { return &actions_; }
    posix_spawnattr_t* attributes() { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

}  // namespace

bool launchInstaller(const std::string& file, const std::string& parameters) {
    // A name without a slash is looked up in PATH by posix_spawnp; any other is used as a path.
    const bool searched = file.find('/') == std::string::npos;
    if (!searched) {
        struct stat status {};
        // Only a regular file lacking the owner's execute bit is changed, and its other permission
        // bits stay: 0644 becomes 0744.
        if (stat(file.c_str(), &status) == 0 && S_ISREG(status.st_mode) && (status.st_mode & S_IXUSR) == 0)
            chmod(file.c_str(), (status.st_mode & 07777) | S_IXUSR);
    }

    std::vector<std::string> arguments = splitWindowsCommandLine(parameters);
    // argv only borrows the text of file and arguments, so both must stay unchanged until the
    // spawn call returns.
    std::vector<char*> argv = {const_cast<char*>(file.c_str())};
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);

    SpawnSettings settings;
    // The shell is about to end: the installer gets its own session and none of the shell's sockets or files.
    posix_spawnattr_setflags(settings.attributes(), POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_addclosefrom_np(settings.actions(), 3);
    pid_t child = 0;
    // The spawn functions return the error number itself, so zero means started.
    const int error =
        searched ? posix_spawnp(&child, file.c_str(), settings.actions(), settings.attributes(), argv.data(), environ)
                 : posix_spawn(&child, file.c_str(), settings.actions(), settings.attributes(), argv.data(), environ);
    return error == 0;
}

}  // namespace kavora::platform
