// The stand-in runtime driven by a minimal host that calls its slots by hand (raw_host.hpp): creation through the
// export, QueryInterface, loud failures, simulated loading, deferrals, and the control folder.

#include <windows.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <shlwapi.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "control_client.hpp"
#include "raw_host.hpp"
#include "registered_standin.hpp"

namespace kavora::standin::test {
namespace {

using testing::ElementsAre;
using testing::HasSubstr;

using CreateFunction = HRESULT(STDMETHODCALLTYPE*)(bool, INT32, PCWSTR, IUnknown*, void*);
using CommandFunction = int (*)(const wchar_t*, wchar_t*, int);

// Slots, from the facts.
constexpr int createController = 3, createWebResourceResponse = 4, browserVersionString = 5;
constexpr int controllerPutBounds = 6, controllerGetCoreWebView2 = 25;
constexpr int getSource = 4, navigate = 5, addNavigationStarting = 7, addContentLoading = 9, addSourceChanged = 11,
              addNavigationCompleted = 15, openDevToolsWindow = 51, addDocumentTitleChanged = 46, getDocumentTitle = 48,
              addWebResourceRequested = 55, addWebResourceRequestedFilter = 57;
constexpr int addPermissionRequested = 23, addProcessFailed = 25, reload = 31, postWebMessageAsJson = 32,
              addWebMessageReceived = 34, addNewWindowRequested = 44;
constexpr int permissionPutState = 7, permissionGetDeferral = 8, newWindowPutHandled = 6;
constexpr INT32 permissionAllow = 1, permissionDeny = 2;
constexpr int startingPutCancel = 8;
constexpr int completedIsSuccess = 3, completedWebErrorStatus = 4;
constexpr int requestedGetRequest = 3, requestedPutResponse = 5, requestedGetDeferral = 6;
constexpr int requestGetUri = 3;
constexpr int deferralComplete = 3;
constexpr INT32 contextAll = 0, operationCanceled = 14;

std::string narrow(const std::wstring& text) {
    std::string result;
    for (wchar_t c : text) result += static_cast<char>(c);
    return result;
}

class Standin : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
        module_ = LoadLibraryW(builtStandinDll().c_str());
        ASSERT_NE(module_, nullptr) << builtStandinDll();
        create_ = reinterpret_cast<CreateFunction>(
            reinterpret_cast<void*>(GetProcAddress(module_, "CreateWebViewEnvironmentWithOptionsInternal")));
        command_ =
            reinterpret_cast<CommandFunction>(reinterpret_cast<void*>(GetProcAddress(module_, "StandinCommand")));
        ASSERT_NE(create_, nullptr);
        ASSERT_NE(command_, nullptr);
        window_ = CreateWindowExW(0, L"STATIC", L"Stand-in host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 640, 480,
                                  nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
    }

    void TearDown() override {
        for (void* object : {webview_, controller_, environment_})
            if (object != nullptr) release(object);
        if (window_ != nullptr) DestroyWindow(window_);
        CoUninitialize();
    }

    std::string command(const std::wstring& text) {
        std::wstring reply(64, L'\0');
        int length = command_(text.c_str(), reply.data(), static_cast<int>(reply.size()));
        if (length >= static_cast<int>(reply.size())) {
            reply.resize(static_cast<std::size_t>(length));
            length = command_(text.c_str(), reply.data(), static_cast<int>(reply.size()));
        }
        reply.resize(static_cast<std::size_t>(length));
        return narrow(reply);
    }

    // Calls the export with `options` and waits for the completion; the status it completed with.
    HRESULT createEnvironment(Options* options) {
        bool called = false;
        HRESULT completed = E_PENDING;
        auto* handler = CompletionHandler::make(iidEnvironmentCompleted, [&](HRESULT status, void* environment) {
            called = true;
            completed = status;
            if (environment != nullptr) {
                static_cast<IUnknown*>(environment)->AddRef();
                environment_ = environment;
            }
            return S_OK;
        });
        const HRESULT status =
            create_(true, 0, L"C:\\users\\host\\data", static_cast<IUnknown*>(options->com()), handler->com());
        handler->release();
        options->release();
        if (FAILED(status)) return status;
        EXPECT_FALSE(called) << "the completion handler ran inside the call";
        EXPECT_TRUE(pumpUntil([&] { return called; }));
        return completed;
    }

    // An environment, a controller in the window and its webview.
    void createWebView() {
        ASSERT_EQ(createEnvironment(Options::make()), S_OK);
        bool called = false;
        auto* handler = CompletionHandler::make(iidControllerCompleted, [&](HRESULT status, void* controller) {
            called = true;
            EXPECT_EQ(status, S_OK);
            if (controller != nullptr) {
                static_cast<IUnknown*>(controller)->AddRef();
                controller_ = controller;
            }
            return S_OK;
        });
        ASSERT_EQ(call(environment_, createController, window_, handler->com()), S_OK);
        handler->release();
        ASSERT_TRUE(pumpUntil([&] { return called; }));
        ASSERT_NE(controller_, nullptr);
        ASSERT_EQ(call(controller_, controllerGetCoreWebView2, &webview_), S_OK);
        ASSERT_NE(webview_, nullptr);
    }

    // Adds an event handler at `addSlot` that records `name` and then runs `also`.
    void listen(int addSlot, const GUID& iid, std::string name, std::function<void(void*)> also = {}) {
        auto* handler = EventHandler::make(iid, [this, name, also](void*, void* args) {
            events_.push_back(name);
            if (also) also(args);
            return S_OK;
        });
        INT64 token = 0;
        ASSERT_EQ(call(webview_, addSlot, handler->com(), &token), S_OK) << name;
        handler->release();
    }

    // Answers requests under http://kavora.localhost/ with `body` (created through the environment).
    void* respond(const std::string& body) {
        IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(body.data()), static_cast<UINT>(body.size()));
        void* response = nullptr;
        EXPECT_EQ(call(environment_, createWebResourceResponse, stream, 200, L"OK",
                       L"Content-Type: text/html\r\nX-Test: yes", &response),
                  S_OK);
        stream->Release();
        return response;
    }

    HMODULE module_ = nullptr;
    CreateFunction create_ = nullptr;
    CommandFunction command_ = nullptr;
    HWND window_ = nullptr;
    void* environment_ = nullptr;
    void* controller_ = nullptr;
    void* webview_ = nullptr;
    std::vector<std::string> events_;
};

TEST_F(Standin, CreatesTheEnvironmentLaterAndAControllerInTheWindow) {
    auto* options = Options::make();
    ASSERT_EQ(createEnvironment(options), S_OK);
    EXPECT_EQ(getString(environment_, browserVersionString), L"120.0.2210.91");
    createWebView();  // a second environment: the state shows the last one

    const std::string state = command(L"state");
    EXPECT_THAT(state, HasSubstr("browser-arguments --a-flag\n"));
    EXPECT_THAT(state, HasSubstr("language en-GB\n"));
    EXPECT_THAT(state, HasSubstr("target-version 99.0.1150.38\n"));
    EXPECT_THAT(state, HasSubstr("allow-single-sign-on 1\n"));
    EXPECT_THAT(state, HasSubstr("user-data-folder C:\\users\\host\\data\n"));
    EXPECT_THAT(state, HasSubstr("parent-title Stand-in host\n"));

    const RECT bounds{10, 20, 310, 220};
    ASSERT_EQ(call(controller_, controllerPutBounds, bounds), S_OK);
    EXPECT_THAT(command(L"state"), HasSubstr("bounds 10 20 310 220\n"));
    HWND surface = FindWindowExW(window_, nullptr, L"KavoraStandinSurface", nullptr);
    ASSERT_NE(surface, nullptr) << "no surface in the parent window";
    RECT placed{};
    GetWindowRect(surface, &placed);
    MapWindowPoints(HWND_DESKTOP, window_, reinterpret_cast<POINT*>(&placed), 2);
    EXPECT_EQ(placed.left, 10);
    EXPECT_EQ(placed.bottom, 220);

    using Unload = HRESULT(STDMETHODCALLTYPE*)();
    auto canUnload = reinterpret_cast<Unload>(reinterpret_cast<void*>(GetProcAddress(module_, "DllCanUnloadNow")));
    ASSERT_NE(canUnload, nullptr);
    EXPECT_EQ(canUnload(), S_FALSE) << "objects are alive";
    EXPECT_EQ(command(L"failures"), "none");
}

TEST_F(Standin, CreationFailsWithoutATargetVersionAndOutsideASingleThreadedApartment) {
    auto* options = Options::make();
    options->targetVersion = L"";
    EXPECT_EQ(createEnvironment(options), E_INVALIDARG);
    EXPECT_EQ(environment_, nullptr);

    for (const auto& [apartment, status] :
         {std::pair{-1, CO_E_NOTINITIALIZED}, {COINIT_MULTITHREADED, RPC_E_CHANGED_MODE}}) {
        std::thread([this, model = apartment, expected = status] {
            if (model >= 0) CoInitializeEx(nullptr, static_cast<DWORD>(model));
            auto* handler = CompletionHandler::make(iidEnvironmentCompleted, [](HRESULT, void*) { return S_OK; });
            auto* threadOptions = Options::make();
            EXPECT_EQ(create_(true, 0, nullptr, static_cast<IUnknown*>(threadOptions->com()), handler->com()),
                      expected);
            handler->release();
            threadOptions->release();
            if (model >= 0) CoUninitialize();
        }).join();
    }
}

TEST_F(Standin, QueryInterfaceAnswersTheServedInterfaceAndItsAncestorsOnly) {
    createWebView();
    for (const GUID& iid : {IID_IUnknown, iidController, iidController2, iidController3}) {
        void* answer = nullptr;
        EXPECT_EQ(query(controller_, iid, &answer), S_OK);
        EXPECT_EQ(answer, controller_);
        if (answer != nullptr) release(answer);
    }
    for (const GUID& iid : {iidWebView, iidEnvironment, iidControllerCompleted, IID_IDispatch}) {
        void* answer = reinterpret_cast<void*>(1);
        EXPECT_EQ(query(controller_, iid, &answer), E_NOINTERFACE);
        EXPECT_EQ(answer, nullptr);
    }
    void* second = nullptr;
    EXPECT_EQ(query(webview_, iidWebView2, &second), S_OK);
    if (second != nullptr) release(second);
}

TEST_F(Standin, AnUnimplementedSlotAndAHandlerOfAnotherIidAreReportedAsFailures) {
    createWebView();
    EXPECT_EQ(call(webview_, openDevToolsWindow), E_NOTIMPL);
    // A NavigationStarting handler that answers the NavigationCompleted handler's IID.
    auto* handler = EventHandler::make(iidNavigationCompletedHandler, [](void*, void*) { return S_OK; });
    INT64 token = 0;
    EXPECT_EQ(call(webview_, addNavigationStarting, handler->com(), &token), E_NOINTERFACE);
    handler->release();
    EXPECT_EQ(command(L"failures"),
              "unexpected call ICoreWebView2::OpenDevToolsWindow (slot 51)\n"
              "broken expectation: the host's object does not answer QueryInterface for "
              "ICoreWebView2NavigationStartingEventHandler (0x80004002)");
}

TEST_F(Standin, NavigationRaisesItsEventsInOrderAndAFilteredResponseBecomesTheDocument) {
    createWebView();
    const std::string body = "<html><head><title> A &amp; B\n &lt;C&gt; </title></head><body>page</body></html>";
    std::vector<std::wstring> requested;
    listen(addNavigationStarting, iidNavigationStartingHandler, "NavigationStarting");
    listen(addWebResourceRequested, iidWebResourceRequestedHandler, "WebResourceRequested", [&](void* args) {
        void* request = nullptr;
        ASSERT_EQ(call(args, requestedGetRequest, &request), S_OK);
        requested.push_back(getString(request, requestGetUri));
        release(request);
        void* response = respond(body);
        EXPECT_EQ(call(args, requestedPutResponse, response), S_OK);
        release(response);
    });
    listen(addSourceChanged, iidSourceChangedHandler, "SourceChanged");
    listen(addContentLoading, iidContentLoadingHandler, "ContentLoading");
    listen(addDocumentTitleChanged, iidDocumentTitleChangedHandler, "DocumentTitleChanged");
    listen(addNavigationCompleted, iidNavigationCompletedHandler, "NavigationCompleted", [](void* args) {
        BOOL success = FALSE;
        EXPECT_EQ(call(args, completedIsSuccess, &success), S_OK);
        EXPECT_TRUE(success);
    });
    ASSERT_EQ(call(webview_, addWebResourceRequestedFilter, L"http://kavora.localhost/*", contextAll), S_OK);

    ASSERT_EQ(call(webview_, navigate, L"http://kavora.localhost/index.html"), S_OK);
    EXPECT_TRUE(events_.empty()) << "events raised inside Navigate";
    ASSERT_TRUE(pumpUntil([&] { return events_.size() >= 6; }));
    EXPECT_THAT(events_, ElementsAre("NavigationStarting", "WebResourceRequested", "SourceChanged", "ContentLoading",
                                     "DocumentTitleChanged", "NavigationCompleted"));
    EXPECT_THAT(requested, ElementsAre(L"http://kavora.localhost/index.html"));
    EXPECT_EQ(getString(webview_, getSource), L"http://kavora.localhost/index.html");
    EXPECT_EQ(getString(webview_, getDocumentTitle), L"A & B <C>");
    EXPECT_EQ(command(L"document"), body);
    EXPECT_EQ(command(L"resource http://kavora.localhost/app.js script"),
              "status 200 OK\nContent-Type: text/html\nX-Test: yes\n\n" + body);

    // No filter matches: an empty document, titled with its URI.
    events_.clear();
    ASSERT_EQ(call(webview_, navigate, L"https://elsewhere.example/"), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return events_.size() >= 5; }));
    EXPECT_THAT(events_, ElementsAre("NavigationStarting", "SourceChanged", "ContentLoading", "DocumentTitleChanged",
                                     "NavigationCompleted"));
    EXPECT_EQ(getString(webview_, getDocumentTitle), L"https://elsewhere.example/");
    EXPECT_EQ(command(L"document"), "");
    EXPECT_EQ(command(L"failures"), "none");

    // Reference counting is real: with the host's last references gone, nothing of the stand-in is left.
    EXPECT_NE(command(L"objects"), "none");
    for (void** object : {&webview_, &controller_, &environment_}) release(std::exchange(*object, nullptr));
    EXPECT_EQ(command(L"objects"), "none");
}

TEST_F(Standin, ACancelledNavigationCompletesUnsuccessfullyAndKeepsTheSource) {
    createWebView();
    listen(addNavigationStarting, iidNavigationStartingHandler, "NavigationStarting",
           [](void* args) { EXPECT_EQ(call(args, startingPutCancel, TRUE), S_OK); });
    BOOL success = TRUE;
    INT32 status = 0;
    listen(addNavigationCompleted, iidNavigationCompletedHandler, "NavigationCompleted", [&](void* args) {
        call(args, completedIsSuccess, &success);
        call(args, completedWebErrorStatus, &status);
    });
    EXPECT_EQ(command(L"navigate-starting https://elsewhere.example/ user"), "cancelled");
    ASSERT_TRUE(pumpUntil([&] { return events_.size() >= 2; }));
    EXPECT_THAT(events_, ElementsAre("NavigationStarting", "NavigationCompleted"));
    EXPECT_FALSE(success);
    EXPECT_EQ(status, operationCanceled);
    EXPECT_EQ(getString(webview_, getSource), L"");
}

TEST_F(Standin, ADeferredResourceHoldsTheNavigationUntilItsDeferralCompletes) {
    createWebView();
    void* deferral = nullptr;
    void* pendingArgs = nullptr;
    listen(addWebResourceRequested, iidWebResourceRequestedHandler, "WebResourceRequested", [&](void* args) {
        ASSERT_EQ(call(args, requestedGetDeferral, &deferral), S_OK);
        static_cast<IUnknown*>(args)->AddRef();
        pendingArgs = args;
    });
    listen(addNavigationCompleted, iidNavigationCompletedHandler, "NavigationCompleted");
    ASSERT_EQ(call(webview_, addWebResourceRequestedFilter, L"*", contextAll), S_OK);
    ASSERT_EQ(call(webview_, navigate, L"http://kavora.localhost/late"), S_OK);
    ASSERT_TRUE(pumpUntil([&] { return deferral != nullptr; }));

    EXPECT_FALSE(pumpUntil([&] { return events_.size() > 1; }, 500)) << "the navigation did not wait";
    EXPECT_THAT(command(L"state"), HasSubstr("loading 1\n"));

    void* response = respond("late page");
    EXPECT_EQ(call(pendingArgs, requestedPutResponse, response), S_OK);
    release(response);
    EXPECT_EQ(call(deferral, deferralComplete), S_OK);
    release(deferral);
    release(pendingArgs);
    ASSERT_TRUE(pumpUntil([&] { return events_.size() == 2; }));
    EXPECT_EQ(command(L"document"), "late page");
    EXPECT_EQ(command(L"failures"), "none");
}

// What the commands that raise the page's events reply: what the host answered or did in its handler.
TEST_F(Standin, EventCommandsReplyWhatTheHostDidInItsHandler) {
    createWebView();
    listen(addWebMessageReceived, iidWebMessageReceivedHandler, "WebMessageReceived",
           [&](void*) { EXPECT_EQ(call(webview_, postWebMessageAsJson, L"{\"id\":7}"), S_OK); });
    listen(addProcessFailed, iidProcessFailedHandler, "ProcessFailed",
           [&](void*) { EXPECT_EQ(call(webview_, reload), S_OK); });
    listen(addNewWindowRequested, iidNewWindowRequestedHandler, "NewWindowRequested",
           [](void* args) { EXPECT_EQ(call(args, newWindowPutHandled, TRUE), S_OK); });
    void* deferral = nullptr;
    void* permissionArgs = nullptr;
    listen(addPermissionRequested, iidPermissionRequestedHandler, "PermissionRequested", [&](void* args) {
        if (deferral == nullptr && permissionArgs == nullptr) {
            EXPECT_EQ(call(args, permissionPutState, permissionAllow), S_OK);
            permissionArgs = args;  // answered at once; the next request is deferred
            return;
        }
        EXPECT_EQ(call(args, permissionGetDeferral, &deferral), S_OK);
        static_cast<IUnknown*>(args)->AddRef();
        permissionArgs = args;
    });

    EXPECT_EQ(command(L"web-message http://kavora.localhost/ hello there"), "posted-json {\"id\":7}");
    EXPECT_EQ(command(L"posted"), "posted-json {\"id\":7}");
    EXPECT_EQ(command(L"posted"), "none");
    EXPECT_EQ(command(L"crash render_process_exited"), "reload");
    EXPECT_EQ(command(L"new-window https://elsewhere.example/ user"), "handled=1 new-window=null");
    EXPECT_EQ(command(L"permission http://kavora.localhost/ CAMERA user"), "state allow");
    EXPECT_EQ(command(L"permission http://kavora.localhost/ COREWEBVIEW2_PERMISSION_KIND_MICROPHONE"), "deferred");
    EXPECT_EQ(command(L"permission-state"), "pending");
    ASSERT_NE(deferral, nullptr);
    EXPECT_EQ(call(permissionArgs, permissionPutState, permissionDeny), S_OK);
    EXPECT_EQ(call(deferral, deferralComplete), S_OK);
    release(deferral);
    release(permissionArgs);
    EXPECT_EQ(command(L"permission-state"), "state deny");
    EXPECT_EQ(command(L"permission http://kavora.localhost/ teleportation"),
              "error unknown permission kind teleportation");
    EXPECT_THAT(events_, ElementsAre("WebMessageReceived", "ProcessFailed", "NewWindowRequested", "PermissionRequested",
                                     "PermissionRequested"));
    EXPECT_EQ(command(L"failures"), "none");
}

TEST_F(Standin, TheControlFolderAndTheLogFileServeAnotherProcess) {
    const auto folder =
        std::filesystem::temp_directory_path() / ("standin-control-" + std::to_string(GetCurrentProcessId()));
    std::filesystem::create_directories(folder);
    const auto logFile = folder / "events.log";
    SetEnvironmentVariableW(L"KAVORA_STANDIN_CONTROL", folder.c_str());
    SetEnvironmentVariableW(L"KAVORA_STANDIN_LOG", logFile.c_str());
    createWebView();

    // The client waits on another thread while this one, the UI thread, handles the stand-in's timer.
    auto reply =
        std::async(std::launch::async, [&] { return StandinControl(folder).send("script-result {\"ok\":1}"); });
    ASSERT_TRUE(pumpUntil([&] { return reply.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    const auto answer = reply.get();
    ASSERT_TRUE(answer.has_value()) << answer.error();
    EXPECT_EQ(*answer, "ok");
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        EXPECT_EQ(entry.path().filename(), "events.log") << "left behind: " << entry.path();

    std::ifstream in(logFile);
    std::stringstream log;
    log << in.rdbuf();
    EXPECT_THAT(log.str(), HasSubstr("environment-created\n"));
    EXPECT_THAT(log.str(), HasSubstr("command script-result {\"ok\":1}\n"));
    std::error_code error;
    in.close();
    std::filesystem::remove_all(folder, error);
}

}  // namespace
}  // namespace kavora::standin::test
