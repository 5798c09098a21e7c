#pragma once
// Start-up: builds the application with its facilities and the set-up step, runs the event loop on the main
// thread and ends the process with the loop's exit status.

#include <memory>

#include "main/setup_main_window.hpp"
#include "shell/backend.hpp"

namespace kavora {

struct StartUpParts {
    std::unique_ptr<shell::Backend> backend;
    shell::PageServer pages;
    SetupSteps setup;
};

// Never returns. Exit status 0 after a normal close; 101 with a fatal report when the application cannot be
// built ("error while running KAVORA: <error>") or set-up fails ("Failed to setup app: error encountered during
// setup hook: <error>").
[[noreturn]] void runShell(StartUpParts parts);

}  // namespace kavora
