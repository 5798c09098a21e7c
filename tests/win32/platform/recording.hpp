#pragma once
// Runs the recorder program (recorder.cpp) through the system and reads what it recorded.

#include <windows.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kavora::test {

// A fresh record file named in KAVORA_RECORD_FILE, which programs started from here inherit.
class Recording {
public:
    Recording() {
        wchar_t folder[MAX_PATH];
        GetTempPathW(MAX_PATH, folder);
        file_ = std::filesystem::path(folder) / (L"kavora-record-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
                                                 std::to_wstring(++count_) + L".txt");
        std::filesystem::remove(file_);
        SetEnvironmentVariableW(L"KAVORA_RECORD_FILE", file_.c_str());
    }
    ~Recording() {
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
        SetEnvironmentVariableW(L"KAVORA_RECORD_FILE", nullptr);
    }
    Recording(const Recording&) = delete;
    Recording& operator=(const Recording&) = delete;

    // The recorded lines (the raw command line, then each argument), once the recorder has written them.
    std::optional<std::vector<std::string>> wait(std::chrono::seconds limit = std::chrono::seconds(20)) const {
        // A record has at least its command line. Under load Wine has shown the renamed file empty for a moment
        // (a fresh-machine run read no line at all), so an empty read is read again.
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            if (std::filesystem::exists(file_)) {
                std::vector<std::string> lines;
                std::ifstream in(file_, std::ios::binary);
                for (std::string line; std::getline(in, line);) lines.push_back(line);
                if (!lines.empty()) return lines;
            }
            if (std::chrono::steady_clock::now() > end) return std::nullopt;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

private:
    static inline int count_ = 0;
    std::filesystem::path file_;
};

// The recorder's path, next to the test program.
inline std::filesystem::path recorderProgram() {
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    return std::filesystem::path(self).parent_path() / L"kavora_test_recorder.exe";
}

}  // namespace kavora::test
