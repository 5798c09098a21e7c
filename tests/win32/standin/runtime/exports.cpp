// The DLL's exports: the entry point a WebView2 loader calls after LoadLibrary, DllCanUnloadNow, and the
// in-process test hook StandinCommand.

#include <windows.h>
#include <objbase.h>

#include <optional>
#include <string>
#include <utility>

#include "com_object.hpp"
#include "commands.hpp"
#include "environment.hpp"
#include "host_ref.hpp"
#include "runtime.hpp"
#include "text.hpp"

using namespace kavora::standin;

namespace {

// A string property of the host's options object, read through the slot the facts give for its getter.
template <class Getter>
std::optional<std::wstring> readOption(Getter getter, abi::ICoreWebView2EnvironmentOptions* options, const char* name) {
    LPWSTR value = nullptr;
    const HRESULT status = getter(options, &value);
    if (FAILED(status)) {
        Runtime::get().fail(std::string("broken expectation: the options object's get_") + name + " failed");
        return std::nullopt;
    }
    if (value == nullptr) return std::nullopt;
    std::wstring text = value;
    CoTaskMemFree(value);
    return text;
}

HRESULT apartmentStatus() {
    APTTYPE type{};
    APTTYPEQUALIFIER qualifier{};
    const HRESULT status = CoGetApartmentType(&type, &qualifier);
    if (FAILED(status)) return CO_E_NOTINITIALIZED;
    if (type != APTTYPE_STA && type != APTTYPE_MAINSTA) return RPC_E_CHANGED_MODE;
    return S_OK;
}

// The last reply StandinCommand could not hand over for want of room, kept for the caller's second try.
std::wstring keptCommand;
std::optional<std::wstring> keptReply;

}  // namespace

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE CreateWebViewEnvironmentWithOptionsInternal(
    bool firstArgument, INT32 runtimeType, PCWSTR userDataFolder, IUnknown* environmentOptions,
    abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* environmentCreatedHandler) {
    Runtime& runtime = Runtime::get();
    CreationRecord record;
    record.firstArgument = firstArgument;
    record.runtimeType = runtimeType;
    record.userDataFolder = argument(userDataFolder);
    record.hadOptions = environmentOptions != nullptr;
    runtime.log("create-environment first=" + std::string(firstArgument ? "1" : "0") +
                " runtime-type=" + std::to_string(runtimeType) + " user-data-folder=" + shown(record.userDataFolder) +
                " options=" + (environmentOptions != nullptr ? "set" : "null"));
    if (environmentCreatedHandler == nullptr) return E_POINTER;
    if (const HRESULT apartment = apartmentStatus(); FAILED(apartment)) {
        runtime.log("create-environment refused " + hresultText(apartment));
        return apartment;
    }
    if (const HRESULT started = runtime.start(); FAILED(started)) {
        runtime.fail("broken expectation: an environment created on a second thread");
        return started;
    }
    HRESULT status = S_OK;
    auto handler = HostRef<abi::ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler>::query(
        environmentCreatedHandler, &status);
    if (!handler) return status;
    auto options = HostRef<abi::ICoreWebView2EnvironmentOptions>::query(environmentOptions, &status);
    if (environmentOptions != nullptr && !options) return status;
    if (options) {
        record.additionalBrowserArguments =
            readOption(&abi::host::get_AdditionalBrowserArguments, options.get(), "AdditionalBrowserArguments");
        record.language = readOption(&abi::host::get_Language, options.get(), "Language");
        record.targetCompatibleBrowserVersion =
            readOption(&abi::host::get_TargetCompatibleBrowserVersion, options.get(), "TargetCompatibleBrowserVersion");
        if (FAILED(abi::host::get_AllowSingleSignOnUsingOSPrimaryAccount(
                options.get(), &record.allowSingleSignOnUsingOSPrimaryAccount)))
            runtime.fail("broken expectation: the options object's get_AllowSingleSignOnUsingOSPrimaryAccount failed");
    }
    runtime.log("options browser-arguments=" + shown(record.additionalBrowserArguments) + " language=" +
                shown(record.language) + " target-version=" + shown(record.targetCompatibleBrowserVersion) +
                " allow-single-sign-on=" + (record.allowSingleSignOnUsingOSPrimaryAccount ? "1" : "0"));
    // Without a target version the runtime cannot tell the host's SDK version: the creation fails.
    const bool targetMissing = !record.targetCompatibleBrowserVersion || record.targetCompatibleBrowserVersion->empty();
    runtime.creation = std::move(record);
    runtime.post([handler, targetMissing] {
        if (targetMissing) {
            Runtime::get().log("environment-failed E_INVALIDARG (no target compatible browser version)");
            abi::host::Invoke(handler.get(), E_INVALIDARG, nullptr);
            return;
        }
        auto environment = make<Environment>();
        Runtime::get().log("environment-created");
        abi::host::Invoke(handler.get(), S_OK, environment->as<abi::ICoreWebView2Environment>());
    });
    return S_OK;
}

extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE DllCanUnloadNow() {
    return liveObjects() == 0 && Runtime::get().pendingTasks() == 0 ? S_OK : S_FALSE;
}

extern "C" __declspec(dllexport) int StandinCommand(const wchar_t* command, wchar_t* reply, int capacity) {
    const std::wstring text = command == nullptr ? L"" : command;
    std::wstring answer;
    if (keptReply && text == keptCommand) {
        answer = *std::exchange(keptReply, std::nullopt);
    } else {
        keptReply.reset();
        Runtime& runtime = Runtime::get();
        // Commands raise the host's handlers, which belong to the UI thread.
        answer = runtime.messageWindow() != nullptr && !runtime.onUiThread()
                     ? L"error StandinCommand called off the thread that created the environment"
                     : utf16(runCommand(utf8(text)));
    }
    const int needed = static_cast<int>(answer.size()) + 1;
    if (reply == nullptr || capacity < needed) {
        keptCommand = text;
        keptReply = answer;
        return needed;
    }
    answer.copy(reply, answer.size());
    reply[answer.size()] = L'\0';
    return static_cast<int>(answer.size());
}

BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_DETACH) {
        const auto alive = liveObjectReport();
        std::string line = "objects-alive-at-exit ";
        for (const auto& entry : alive) line += (&entry == &alive.front() ? "" : ", ") + entry;
        if (alive.empty()) line += "none";
        Runtime::get().log(line);
    }
    return TRUE;
}
