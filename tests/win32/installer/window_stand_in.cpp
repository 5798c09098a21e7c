// A stand-in for the running shell that an update installer has to close: a visible top-level window of the
// window class given as the first argument. When the window is asked to close (WM_CLOSE), the program writes
// "closed" to the file named by the second argument and ends; with a third argument "--ignore-close" it
// ignores the request and keeps running. Before that it writes "ready" to the same file, once its window is up.

#include <windows.h>
#include <shellapi.h>

#include <fstream>
#include <string>

namespace {

std::wstring recordFile;
bool ignoreClose = false;

void record(const char* text) {
    // Written under another name and renamed, so that a reader never sees half a record.
    const std::wstring partial = recordFile + L".partial";
    {
        std::ofstream out(partial.c_str(), std::ios::binary | std::ios::trunc);
        out << text << "\n";
    }
    MoveFileExW(partial.c_str(), recordFile.c_str(), MOVEFILE_REPLACE_EXISTING);
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        if (ignoreClose) return 0;
        record("closed");
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

int main() {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    if (arguments == nullptr || count < 3) return 2;
    const std::wstring className = arguments[1];
    recordFile = arguments[2];
    ignoreClose = count > 3 && std::wstring(arguments[3]) == L"--ignore-close";
    LocalFree(arguments);

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = className.c_str();
    if (RegisterClassExW(&windowClass) == 0) return 3;
    HWND window = CreateWindowExW(0, className.c_str(), L"KAVORA stand-in", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 400, 300, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) return 4;
    ShowWindow(window, SW_SHOW);
    record("ready");
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
