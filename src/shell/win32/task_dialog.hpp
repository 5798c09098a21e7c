#pragma once
// The system's task dialog, where the process can have it.

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

#include <utility>

#include "support/windows.hpp"

namespace kavora::shell::win32 {

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// TaskDialogIndirect with the library it comes from, kept loaded while the function may be called.
class TaskDialog {
public:
    TaskDialog() = default;
    TaskDialog(support::LoadedLibrary library, TaskDialogIndirectFunction function)
        : library_(std::move(library)), function_(function) {}
    explicit operator bool() const { return function_ != nullptr; }
    // Requires a function (operator bool).
    HRESULT operator()(const TASKDIALOGCONFIG* config, int* button, int* radioButton, BOOL* verified) const {
        return function_(config, button, radioButton, verified);
    }

private:
    support::LoadedLibrary library_;
    TaskDialogIndirectFunction function_ = nullptr;
};

// TaskDialogIndirect lives only in Common Controls 6, which the program's manifest asks for; empty in a process
// without that manifest, which shows a message box instead.
TaskDialog taskDialogFunction();

}  // namespace kavora::shell::win32
