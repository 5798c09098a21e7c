#pragma once
// The system's task dialog, where the process can have it.

#include <windows.h>
// After windows.h, which it needs.
#include <commctrl.h>

namespace kavora::shell::win32 {

using TaskDialogIndirectFunction = HRESULT(WINAPI*)(const TASKDIALOGCONFIG*, int*, int*, BOOL*);

// TaskDialogIndirect lives only in Common Controls 6, which the program's manifest asks for; null in a process
// without that manifest, which shows a message box instead.
TaskDialogIndirectFunction taskDialogFunction();

}  // namespace kavora::shell::win32
