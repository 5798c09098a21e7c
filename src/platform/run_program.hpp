#pragma once
// Linux only: runs a program to its end and keeps what it said on standard error.

#include <expected>
#include <span>
#include <string>

namespace kavora::platform {

struct ProgramEnd {
    bool exited = false;      // false: ended by a signal
    int status = 0;           // the exit status, or the signal's number
    std::string output;       // what it wrote to standard output, when kept; at most the last 64 KiB
    std::string errorOutput;  // what it wrote to standard error, at most the last 64 KiB
};

enum class StandardOutput { Discard, Keep };

// Starts `command` (an absolute program path, then its arguments; no shell, no PATH search) with this process's
// environment, standard input from /dev/null, standard output discarded or kept, standard error read into the
// result, and no other descriptor; then waits for it to end. Safe to call from any thread of a program with
// threads. Error: the system's text of why it could not be started (for a missing program
// "No such file or directory (os error 2)").
std::expected<ProgramEnd, std::string> runProgram(std::span<const std::string> command,
                                                  StandardOutput output = StandardOutput::Discard);

// The same for a program whose progress and errors are for the person at the terminal: its standard output
// and standard error are this process's own (the result's texts stay empty). Standard input is /dev/null and no
// other descriptor is passed on, as above; the errors are those of runProgram.
std::expected<ProgramEnd, std::string> runProgramInForeground(std::span<const std::string> command);

}  // namespace kavora::platform
