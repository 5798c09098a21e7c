// Our declarations of the webview's COM interfaces against the facts table of the SDK level they follow: every
// declared interface's IID and parent, the slot of each method the host calls and of the first and last method of
// every interface (all methods in between are pure virtual, so the whole table is in place), the parameters of
// those methods as the x64 calling convention sees them, and the enum values.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "outside_data.hpp"
#include "shell/win32/webview2_api.hpp"

namespace kavora {
namespace {

using json = nlohmann::json;
using namespace shell::win32::webview2;

// The facts are read where they stand; they are never copied into the repository. Under CI they must be there.
json facts() {
    // The folder comes from a macro that has to be defined when this file is compiled.
    const std::filesystem::path file = std::filesystem::path(KAVORA_WEBVIEW2_FACTS_DIR) / "abi-1.0.1150.38.json";
    std::ifstream in(file);
    // Only a file that cannot be opened counts as missing. The null JSON value returned then is
    // what the tests check for before they look anything up. The failure is added only if CI is
    // exactly "true".
    if (!in) {
        const char* ci = std::getenv("CI");
        if (ci != nullptr && std::string(ci) == "true") ADD_FAILURE() << "the WebView2 facts are missing: " << file;
        return nullptr;
    }
    // Malformed content throws a parse error here, so a damaged facts file is not mistaken for an
    // absent one.
    return json::parse(in);
}

// Formats an IID as 8-4-4-4-12 lowercase hex digits without braces, because the result is compared
// as text with the facts. The zero padding matters: a Data2 of 0x1a has to appear as "001a". The
// text takes 36 characters plus the terminator, which fits the 40-character buffer.
std::string iidText(const IID& iid) {
    char text[40];
    std::snprintf(text, sizeof text, "%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  static_cast<unsigned long>(iid.Data1), iid.Data2, iid.Data3, iid.Data4[0], iid.Data4[1], iid.Data4[2],
                  iid.Data4[3], iid.Data4[4], iid.Data4[5], iid.Data4[6], iid.Data4[7]);
    return text;
}

// The method table slot of a virtual member function: the Itanium C++ ABI that g++ follows on Windows too keeps a
// pointer to a virtual member function as 1 + the entry's byte offset in the table.
template <class Method>
std::size_t slotOf(Method method) {
    // Such a pointer is two words: the function or table entry, then an adjustment of the object
    // pointer. Another layout would make the arithmetic below meaningless, so it stops the build.
    static_assert(sizeof(Method) == 2 * sizeof(std::uintptr_t));
    std::uintptr_t words[2];
    // The bytes are copied because a pointer to member cannot be cast to an integer.
    std::memcpy(words, &method, sizeof words);
    // The low bit tells the two forms apart: it is set for a virtual function, while a non-virtual
    // one holds a plain code address.
    EXPECT_EQ(words[0] & 1, 1u) << "not a virtual function";
    // With 8-byte table entries, a stored 25 means byte offset 24 and so slot 3, the first one
    // after the three methods of IUnknown.
    return static_cast<std::size_t>((words[0] - 1) / sizeof(void*));
}

// A parameter as the x64 calling convention sees it: what register or stack slot carries it and how much of it.
// A 1-byte bool where the runtime passes a 4-byte BOOL, or a pointer where it passes a RECT by value, compile and
// link fine and only go wrong at run time.
struct AbiClass {
    // describe() uses the first three kinds as indexes into its list of names, so their order has
    // to match that list, and pointer has to stay outside it.
    enum Kind { integer, floating, structure, pointer } kind;
    // In bytes. For a pointer it is the size of the pointer itself, so what it points to plays no
    // part in a comparison.
    std::size_t size;
    // Kind and size both have to agree: a 1-byte integer differs from a 4-byte one, and an 8-byte
    // integer from an 8-byte double.
    bool operator==(const AbiClass&) const = default;
};

// Words a class for the failure messages, for example "4-byte integer" for {integer, 4}. Pointers
// return early because the list of names has no entry for them.
std::string describe(const AbiClass& c) {
    if (c.kind == AbiClass::pointer) return "pointer";
    static const char* const kinds[] = {"integer", "floating point", "struct by value"};
    return std::to_string(c.size) + "-byte " + kinds[c.kind];
}

// Maps a C++ parameter type to its class at compile time. A reference counts as a pointer because
// an address is what gets passed.
template <class T>
AbiClass abiClassOf() {
    if constexpr (std::is_pointer_v<T> || std::is_reference_v<T>) {
        return {AbiClass::pointer, sizeof(void*)};
    } else if constexpr (std::is_floating_point_v<T>) {
        return {AbiClass::floating, sizeof(T)};
    } else if constexpr (std::is_integral_v<T> || std::is_enum_v<T>) {
        // Enums and integers share a class, so an enum declared in place of a UINT32 of the same
        // size is not told apart here. Signedness is not recorded either.
        return {AbiClass::integer, sizeof(T)};
    } else {
        // A type that fits no branch, such as a union, stops the build instead of being given a
        // wrong class.
        static_assert(std::is_class_v<T>, "a parameter type the x64 classes here do not cover");
        return {AbiClass::structure, sizeof(T)};
    }
}

// The parameters of a declared method, from the type of its member function pointer.
template <class Interface, class... Args>
std::vector<AbiClass> parametersOf(HRESULT (STDMETHODCALLTYPE Interface::*)(Args...)) {
    // The braces keep the order of the declaration, so index i here is parameter i of the method;
    // a method without parameters gives an empty list. Args is deduced from the member pointer, so
    // a method that does not return HRESULT or uses another calling convention does not compile
    // here.
    return {abiClassOf<Args>()...};
}

// What the compiler made of one method: its slot and parameter classes are measured from the
// declaration, not typed in by hand.
struct DeclaredMethod {
    std::string name;  // as declared, `unused_` placeholders included
    std::size_t slot;
    std::vector<AbiClass> parameters;
};

// One interface as declared, with the methods chosen for checking. The list need not be complete,
// but it has to include the interface's first and last method.
struct Declared {
    std::string name;
    IID iid;
    std::string parent;
    // The parent's name is only text made from a macro argument. This flag ties it to the real C++
    // inheritance, without which the inherited slots would not be there.
    bool derivesFromParent;
    std::vector<DeclaredMethod> methods;
};

// The name, the slot and the parameters all come from the same token, so an entry cannot name one
// method and measure another. The method must not be overloaded, or taking its address would be
// ambiguous.
#define KAVORA_METHOD(Interface, method)                                      \
    DeclaredMethod {                                                          \
        #method, slotOf(&Interface::method), parametersOf(&Interface::method) \
    }
// The method list is variadic because its entries are separated by commas. The interface needs a
// static iid member, and Parent has to be a type as well as a name, since it is also used for the
// inheritance check.
#define KAVORA_DECLARED(Interface, Parent, ...)                                      \
    Declared {                                                                       \
        #Interface, Interface::iid, #Parent, std::is_base_of_v<Parent, Interface>, { \
            __VA_ARGS__                                                              \
        }                                                                            \
    }
#define M(Interface, method) KAVORA_METHOD(Interface, method)

// The list both declaration tests walk. A method the host starts to call needs an entry here, or
// its slot and parameters go unchecked. Names have to be spelled as in the facts, apart from the
// "unused_" prefix. An interface with a single method, such as the handlers with Invoke, needs
// just that one entry, which is both first and last.
std::vector<Declared> declared() {
    // The order of the entries does not matter to the tests, because each one is looked up in the
    // facts by name.
    return {
        KAVORA_DECLARED(ICoreWebView2, IUnknown, M(ICoreWebView2, get_Settings), M(ICoreWebView2, get_Source),
                        M(ICoreWebView2, Navigate), M(ICoreWebView2, add_NavigationStarting),
                        M(ICoreWebView2, add_NavigationCompleted), M(ICoreWebView2, add_FrameNavigationStarting),
                        M(ICoreWebView2, add_PermissionRequested), M(ICoreWebView2, add_ProcessFailed),
                        M(ICoreWebView2, AddScriptToExecuteOnDocumentCreated), M(ICoreWebView2, ExecuteScript),
                        M(ICoreWebView2, Reload), M(ICoreWebView2, PostWebMessageAsString),
                        M(ICoreWebView2, add_WebMessageReceived), M(ICoreWebView2, add_NewWindowRequested),
                        M(ICoreWebView2, get_DocumentTitle), M(ICoreWebView2, add_WebResourceRequested),
                        M(ICoreWebView2, AddWebResourceRequestedFilter),
                        M(ICoreWebView2, unused_remove_WindowCloseRequested)),
        KAVORA_DECLARED(ICoreWebView2_2, ICoreWebView2, M(ICoreWebView2_2, unused_add_WebResourceResponseReceived),
                        M(ICoreWebView2_2, unused_get_Environment)),
        KAVORA_DECLARED(ICoreWebView2_3, ICoreWebView2_2, M(ICoreWebView2_3, unused_TrySuspend),
                        M(ICoreWebView2_3, unused_ClearVirtualHostNameToFolderMapping)),
        KAVORA_DECLARED(ICoreWebView2_4, ICoreWebView2_3, M(ICoreWebView2_4, unused_add_FrameCreated),
                        M(ICoreWebView2_4, add_DownloadStarting), M(ICoreWebView2_4, unused_remove_DownloadStarting)),
        KAVORA_DECLARED(ICoreWebView2Controller, IUnknown, M(ICoreWebView2Controller, unused_get_IsVisible),
                        M(ICoreWebView2Controller, put_IsVisible), M(ICoreWebView2Controller, put_Bounds),
                        M(ICoreWebView2Controller, MoveFocus),
                        M(ICoreWebView2Controller, NotifyParentWindowPositionChanged),
                        M(ICoreWebView2Controller, Close), M(ICoreWebView2Controller, get_CoreWebView2)),
        KAVORA_DECLARED(ICoreWebView2Controller2, ICoreWebView2Controller,
                        M(ICoreWebView2Controller2, unused_get_DefaultBackgroundColor),
                        M(ICoreWebView2Controller2, put_DefaultBackgroundColor)),
        KAVORA_DECLARED(ICoreWebView2Environment, IUnknown, M(ICoreWebView2Environment, CreateCoreWebView2Controller),
                        M(ICoreWebView2Environment, CreateWebResourceResponse),
                        M(ICoreWebView2Environment, unused_remove_NewBrowserVersionAvailable)),
        KAVORA_DECLARED(ICoreWebView2Settings, IUnknown, M(ICoreWebView2Settings, unused_get_IsScriptEnabled),
                        M(ICoreWebView2Settings, put_IsScriptEnabled),
                        M(ICoreWebView2Settings, put_IsWebMessageEnabled),
                        M(ICoreWebView2Settings, put_AreDefaultScriptDialogsEnabled),
                        M(ICoreWebView2Settings, put_AreDevToolsEnabled),
                        M(ICoreWebView2Settings, put_AreDefaultContextMenusEnabled),
                        M(ICoreWebView2Settings, put_IsZoomControlEnabled),
                        M(ICoreWebView2Settings, unused_put_IsBuiltInErrorPageEnabled)),
        KAVORA_DECLARED(ICoreWebView2Settings2, ICoreWebView2Settings, M(ICoreWebView2Settings2, unused_get_UserAgent),
                        M(ICoreWebView2Settings2, unused_put_UserAgent)),
        KAVORA_DECLARED(ICoreWebView2Settings3, ICoreWebView2Settings2,
                        M(ICoreWebView2Settings3, unused_get_AreBrowserAcceleratorKeysEnabled),
                        M(ICoreWebView2Settings3, unused_put_AreBrowserAcceleratorKeysEnabled)),
        KAVORA_DECLARED(ICoreWebView2Settings4, ICoreWebView2Settings3,
                        M(ICoreWebView2Settings4, unused_get_IsPasswordAutosaveEnabled),
                        M(ICoreWebView2Settings4, put_IsGeneralAutofillEnabled)),
        KAVORA_DECLARED(ICoreWebView2NavigationStartingEventArgs, IUnknown,
                        M(ICoreWebView2NavigationStartingEventArgs, get_Uri),
                        M(ICoreWebView2NavigationStartingEventArgs, get_IsUserInitiated),
                        M(ICoreWebView2NavigationStartingEventArgs, put_Cancel),
                        M(ICoreWebView2NavigationStartingEventArgs, get_NavigationId)),
        KAVORA_DECLARED(ICoreWebView2NavigationCompletedEventArgs, IUnknown,
                        M(ICoreWebView2NavigationCompletedEventArgs, get_IsSuccess),
                        M(ICoreWebView2NavigationCompletedEventArgs, get_WebErrorStatus),
                        M(ICoreWebView2NavigationCompletedEventArgs, get_NavigationId)),
        KAVORA_DECLARED(ICoreWebView2NewWindowRequestedEventArgs, IUnknown,
                        M(ICoreWebView2NewWindowRequestedEventArgs, get_Uri),
                        M(ICoreWebView2NewWindowRequestedEventArgs, put_Handled),
                        M(ICoreWebView2NewWindowRequestedEventArgs, unused_get_WindowFeatures)),
        KAVORA_DECLARED(ICoreWebView2WebMessageReceivedEventArgs, IUnknown,
                        M(ICoreWebView2WebMessageReceivedEventArgs, get_Source),
                        M(ICoreWebView2WebMessageReceivedEventArgs, TryGetWebMessageAsString)),
        KAVORA_DECLARED(ICoreWebView2PermissionRequestedEventArgs, IUnknown,
                        M(ICoreWebView2PermissionRequestedEventArgs, get_Uri),
                        M(ICoreWebView2PermissionRequestedEventArgs, get_PermissionKind),
                        M(ICoreWebView2PermissionRequestedEventArgs, put_State),
                        M(ICoreWebView2PermissionRequestedEventArgs, GetDeferral)),
        KAVORA_DECLARED(ICoreWebView2Deferral, IUnknown, M(ICoreWebView2Deferral, Complete)),
        KAVORA_DECLARED(ICoreWebView2ProcessFailedEventArgs, IUnknown,
                        M(ICoreWebView2ProcessFailedEventArgs, get_ProcessFailedKind)),
        KAVORA_DECLARED(ICoreWebView2WebResourceRequestedEventArgs, IUnknown,
                        M(ICoreWebView2WebResourceRequestedEventArgs, get_Request),
                        M(ICoreWebView2WebResourceRequestedEventArgs, put_Response),
                        M(ICoreWebView2WebResourceRequestedEventArgs, unused_get_ResourceContext)),
        KAVORA_DECLARED(ICoreWebView2WebResourceRequest, IUnknown, M(ICoreWebView2WebResourceRequest, get_Uri),
                        M(ICoreWebView2WebResourceRequest, unused_get_Headers)),
        KAVORA_DECLARED(ICoreWebView2WebResourceResponse, IUnknown,
                        M(ICoreWebView2WebResourceResponse, unused_get_Content),
                        M(ICoreWebView2WebResourceResponse, unused_put_ReasonPhrase)),
        KAVORA_DECLARED(ICoreWebView2DownloadStartingEventArgs, IUnknown,
                        M(ICoreWebView2DownloadStartingEventArgs, get_DownloadOperation),
                        M(ICoreWebView2DownloadStartingEventArgs, put_Cancel),
                        M(ICoreWebView2DownloadStartingEventArgs, unused_GetDeferral)),
        KAVORA_DECLARED(
            ICoreWebView2DownloadOperation, IUnknown,
            M(ICoreWebView2DownloadOperation, unused_add_BytesReceivedChanged),
            M(ICoreWebView2DownloadOperation, add_StateChanged), M(ICoreWebView2DownloadOperation, get_Uri),
            M(ICoreWebView2DownloadOperation, get_ResultFilePath), M(ICoreWebView2DownloadOperation, get_State),
            M(ICoreWebView2DownloadOperation, get_InterruptReason), M(ICoreWebView2DownloadOperation, Cancel),
            M(ICoreWebView2DownloadOperation, unused_get_CanResume)),
        KAVORA_DECLARED(ICoreWebView2EnvironmentOptions, IUnknown,
                        M(ICoreWebView2EnvironmentOptions, get_AdditionalBrowserArguments),
                        M(ICoreWebView2EnvironmentOptions, put_AdditionalBrowserArguments),
                        M(ICoreWebView2EnvironmentOptions, get_Language),
                        M(ICoreWebView2EnvironmentOptions, put_Language),
                        M(ICoreWebView2EnvironmentOptions, get_TargetCompatibleBrowserVersion),
                        M(ICoreWebView2EnvironmentOptions, put_TargetCompatibleBrowserVersion),
                        M(ICoreWebView2EnvironmentOptions, get_AllowSingleSignOnUsingOSPrimaryAccount),
                        M(ICoreWebView2EnvironmentOptions, put_AllowSingleSignOnUsingOSPrimaryAccount)),
        KAVORA_DECLARED(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, IUnknown,
                        M(ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, Invoke)),
        KAVORA_DECLARED(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, IUnknown,
                        M(ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, Invoke)),
        KAVORA_DECLARED(ICoreWebView2NavigationStartingEventHandler, IUnknown,
                        M(ICoreWebView2NavigationStartingEventHandler, Invoke)),
        KAVORA_DECLARED(ICoreWebView2NavigationCompletedEventHandler, IUnknown,
                        M(ICoreWebView2NavigationCompletedEventHandler, Invoke)),
        KAVORA_DECLARED(ICoreWebView2NewWindowRequestedEventHandler, IUnknown,
                        M(ICoreWebView2NewWindowRequestedEventHandler, Invoke)),
        KAVORA_DECLARED(ICoreWebView2WebMessageReceivedEventHandler, IUnknown,
                        M(ICoreWebView2WebMessageReceivedEventHandler, Invoke)),
        KAVORA_DECLARED(ICoreWebView2PermissionRequestedEventHandler, IUnknown,
                        M(ICoreWebView2PermissionRequestedEventHandler, Invoke)),
        KAVORA_DECLARED(ICoreWebView2ProcessFailedEventHandler, IUnknown,
                        M(ICoreWebView2ProcessFailedEventHandler, Invoke)),
        KAVORA_DECLARED(ICoreWebView2WebResourceRequestedEventHandler, IUnknown,
                        M(ICoreWebView2WebResourceRequestedEventHandler, Invoke)),
        KAVORA_DECLARED(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, IUnknown,
                        M(ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, Invoke)),
        KAVORA_DECLARED(ICoreWebView2ExecuteScriptCompletedHandler, IUnknown,
                        M(ICoreWebView2ExecuteScriptCompletedHandler, Invoke)),
        KAVORA_DECLARED(ICoreWebView2DownloadStartingEventHandler, IUnknown,
                        M(ICoreWebView2DownloadStartingEventHandler, Invoke)),
        KAVORA_DECLARED(ICoreWebView2StateChangedEventHandler, IUnknown,
                        M(ICoreWebView2StateChangedEventHandler, Invoke)),
    };
}

// Drops the 7 characters of "unused_", so "unused_get_Environment" is looked up as
// "get_Environment". The declared name keeps the prefix, which the parameter test needs to
// recognise placeholders.
std::string factNameOf(const std::string& declaredName) {
    return declaredName.starts_with("unused_") ? declaredName.substr(7) : declaredName;
}

// The class of a parameter type as the facts spell it (WebView2.h's spelling). Types of the Windows SDK that the
// facts use but do not describe are sized here: RECT is four LONGs, POINT two, and EventRegistrationToken one
// __int64 (the facts' conventions).
std::optional<AbiClass> factClassOf(std::string type, const json& table) {
    // Only a leading const is removed; it does not change how a value is passed.
    if (type.starts_with("const ")) type = type.substr(6);
    // The trailing star covers out parameters and interface pointers alike, so "BOOL*" is a
    // pointer and not a 4-byte integer. The names listed beside it are typedefs that hide their
    // pointer.
    if (type.ends_with("*") || type == "LPCWSTR" || type == "LPWSTR" || type == "PCWSTR" || type == "HWND")
        return AbiClass{AbiClass::pointer, sizeof(void*)};
    // The sizes are written out instead of taken with sizeof, so they do not depend on the
    // declarations being checked. The map is built once, on the first call that gets this far.
    static const std::map<std::string, AbiClass> windowsTypes = {
        {"BOOL", {AbiClass::integer, 4}},
        {"INT32", {AbiClass::integer, 4}},
        {"UINT32", {AbiClass::integer, 4}},
        {"UINT", {AbiClass::integer, 4}},
        {"int", {AbiClass::integer, 4}},
        {"DWORD", {AbiClass::integer, 4}},
        {"HRESULT", {AbiClass::integer, 4}},
        {"INT64", {AbiClass::integer, 8}},
        {"UINT64", {AbiClass::integer, 8}},
        {"double", {AbiClass::floating, 8}},
        {"RECT", {AbiClass::structure, 16}},
        {"POINT", {AbiClass::structure, 8}},
        {"EventRegistrationToken", {AbiClass::structure, 8}},
    };
    // The fixed Windows types are tried first, then the enums and structs that the facts
    // themselves describe.
    if (const auto known = windowsTypes.find(type); known != windowsTypes.end()) return known->second;
    // Every enum of the SDK is a 32-bit [v1_enum].
    for (const json& item : table["enums"])
        if (item["name"] == type) return AbiClass{AbiClass::integer, 4};
    // The size is the one the facts state, so a struct of ours with another size shows up as a
    // mismatch.
    for (const json& item : table["structs"])
        if (item["name"] == type) return AbiClass{AbiClass::structure, item["size"].get<std::size_t>()};
    // An unknown type is left for the caller to report; assuming a class for it could hide a wrong
    // parameter.
    return std::nullopt;
}

// Compares identity, parent and slots interface by interface. Failed ASSERT lines end the whole
// test, while EXPECT lines let it go on to the next check.
TEST(WebView2Declarations, FollowTheFactsOfTheirSdkLevel) {
    const json table = facts();
    // This has to come before any lookup by key, because the table is a null value, not an object,
    // when the facts file could not be opened.
    if (table.is_null()) KAVORA_OUTSIDE_DATA_MISSING("the WebView2 facts are not here (set KAVORA_WEBVIEW2_FACTS_DIR)");
    // Facts of another SDK level could differ for good reasons, so the comparison stops here
    // instead of listing misleading mismatches.
    ASSERT_EQ(table["sdk"], "1.0.1150.38");
    std::map<std::string, json> interfaces;
    // Indexes the interfaces by name so that the declared ones can be looked up directly.
    for (const json& item : table["interfaces"]) interfaces[item["name"]] = item;

    for (const Declared& d : declared()) {
        // Adds the interface's name to every failure inside this round; the checks of IID and
        // parent carry no message of their own.
        SCOPED_TRACE(d.name);
        // Needed before the lookup below, since operator[] on a map would insert a null entry for
        // an unknown name.
        ASSERT_TRUE(interfaces.contains(d.name));
        // Within the loop this name hides the function facts() and stands for the entry of the
        // current interface.
        const json& facts = interfaces[d.name];
        EXPECT_EQ(iidText(d.iid), facts["iid"].get<std::string>());
        EXPECT_EQ(d.parent, facts["parent"].get<std::string>());
        EXPECT_TRUE(d.derivesFromParent);
        std::map<std::string, int> slots;
        for (const json& method : facts["methods"]) slots[method["name"]] = method["slot"];
        // vtable_slots is a count, so the last index is one less. For a handler with only Invoke
        // after IUnknown's slots 0 to 2, the first slot is 3, the count 4 and the last slot 3 as
        // well.
        const int first = facts["first_slot"], last = facts["vtable_slots"].get<int>() - 1;
        bool sawFirst = false, sawLast = false;
        for (const DeclaredMethod& method : d.methods) {
            const std::string factName = factNameOf(method.name);
            // Without this check, operator[] would insert slot 0 for a name the facts do not have,
            // and the comparison would be against an invented value.
            ASSERT_TRUE(slots.contains(factName)) << method.name;
            EXPECT_EQ(method.slot, static_cast<std::size_t>(slots[factName])) << method.name;
            // Coverage is judged by the facts' slot, not by ours, so a misplaced first or last
            // method is reported once as a wrong slot and not also as a missing entry.
            sawFirst = sawFirst || slots[factName] == first;
            sawLast = sawLast || slots[factName] == last;
        }
        // The last method guards the ones in between: if one declaration were left out, every
        // later method would move down a slot and the last one would no longer match.
        EXPECT_TRUE(sawFirst && sawLast) << "check the first and the last method of every interface";
    }
}

// Each declared method takes as many parameters as the facts say, each of the class the runtime passes. A
// placeholder that declares no parameters is never called, so only its slot matters; once it declares them, they
// are checked as well.
TEST(WebView2Declarations, ParametersFollowTheFactsAsTheAbiSeesThem) {
    const json table = facts();
    if (table.is_null()) KAVORA_OUTSIDE_DATA_MISSING("the WebView2 facts are not here (set KAVORA_WEBVIEW2_FACTS_DIR)");
    // Interface name, then method name, then the JSON list of its parameters.
    std::map<std::string, std::map<std::string, json>> methods;
    for (const json& item : table["interfaces"])
        for (const json& method : item["methods"]) methods[item["name"]][method["name"]] = method["params"];

    // Counts compared parameters, so that a run which compared nothing cannot pass.
    std::size_t checked = 0;
    for (const Declared& d : declared()) {
        for (const DeclaredMethod& method : d.methods) {
            const std::string where = d.name + "::" + method.name;
            const std::string factName = factNameOf(method.name);
            // An unknown interface ends up here too: operator[] gives it an empty map, which
            // contains no method. The failure is recorded and the loop goes on, so that one run
            // lists every mismatch.
            if (!methods[d.name].contains(factName)) {
                ADD_FAILURE() << where << ": not in the facts";
                continue;
            }
            const json& params = methods[d.name][factName];
            // Both conditions are needed. A method such as Reload that really takes no parameters
            // is not skipped, and its empty list is compared with the facts.
            if (method.name.starts_with("unused_") && method.parameters.empty()) continue;
            // The counts have to agree before the loop below, which runs over the facts'
            // parameters and uses the same index into ours.
            if (method.parameters.size() != params.size()) {
                ADD_FAILURE() << where << ": ours takes " << method.parameters.size() << " parameters, the facts' "
                              << params.size();
                continue;
            }
            for (std::size_t i = 0; i < params.size(); ++i) {
                const std::string type = params[i]["type"], name = params[i]["name"];
                const std::optional<AbiClass> theirs = factClassOf(type, table);
                // A type that factClassOf() cannot place is a failure in itself; skipping it would
                // leave the parameter unchecked without notice.
                if (!theirs) {
                    ADD_FAILURE() << where << " parameter " << i << " (" << name << "): facts type '" << type
                                  << "' has no class here";
                } else if (method.parameters[i] != *theirs) {
                    // For a bool declared in place of a BOOL this reads "ours is a 1-byte integer,
                    // the facts' BOOL a 4-byte integer".
                    ADD_FAILURE() << where << " parameter " << i << " (" << name << "): ours is a "
                                  << describe(method.parameters[i]) << ", the facts' " << type << " a "
                                  << describe(*theirs);
                }
                // Mismatched parameters and those of unknown type count too, as they have been
                // looked at and reported.
                ++checked;
            }
        }
    }
    // Fails if every method was skipped or had no parameters, which would otherwise look like
    // success.
    EXPECT_GT(checked, 0u);
}

// The parameter test sees an enum only as an integer of some size, so a wrong value would pass
// there; this test compares the numbers themselves.
TEST(WebView2Declarations, EnumValuesFollowTheFacts) {
    const json table = facts();
    if (table.is_null()) KAVORA_OUTSIDE_DATA_MISSING("the WebView2 facts are not here (set KAVORA_WEBVIEW2_FACTS_DIR)");
    // One map serves all enums because the enumerator names carry the prefix of their enum and so
    // do not collide.
    std::map<std::string, long long> values;
    for (const json& item : table["enums"])
        for (const json& value : item["values"]) values[value["name"]] = value["value"];
// Takes the text and the value from the same token, so the name looked up is always that of the
// value compared. The cast to long long gives all enums one common type.
#define KAVORA_ENUM(name) std::pair<std::string, long long>(#name, static_cast<long long>(name))
    // Only the enumerators listed here are checked, so a newly declared one has to be added by
    // hand.
    const std::pair<std::string, long long> declaredValues[] = {
        KAVORA_ENUM(COREWEBVIEW2_MOVE_FOCUS_REASON_PROGRAMMATIC),
        KAVORA_ENUM(COREWEBVIEW2_MOVE_FOCUS_REASON_NEXT),
        KAVORA_ENUM(COREWEBVIEW2_MOVE_FOCUS_REASON_PREVIOUS),
        KAVORA_ENUM(COREWEBVIEW2_PERMISSION_KIND_UNKNOWN_PERMISSION),
        KAVORA_ENUM(COREWEBVIEW2_PERMISSION_KIND_MICROPHONE),
        KAVORA_ENUM(COREWEBVIEW2_PERMISSION_KIND_CAMERA),
        KAVORA_ENUM(COREWEBVIEW2_PERMISSION_KIND_GEOLOCATION),
        KAVORA_ENUM(COREWEBVIEW2_PERMISSION_KIND_NOTIFICATIONS),
        KAVORA_ENUM(COREWEBVIEW2_PERMISSION_KIND_OTHER_SENSORS),
        KAVORA_ENUM(COREWEBVIEW2_PERMISSION_KIND_CLIPBOARD_READ),
        KAVORA_ENUM(COREWEBVIEW2_PERMISSION_STATE_DEFAULT),
        KAVORA_ENUM(COREWEBVIEW2_PERMISSION_STATE_ALLOW),
        KAVORA_ENUM(COREWEBVIEW2_PERMISSION_STATE_DENY),
        KAVORA_ENUM(COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED),
        KAVORA_ENUM(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED),
        KAVORA_ENUM(COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE),
        KAVORA_ENUM(COREWEBVIEW2_PROCESS_FAILED_KIND_FRAME_RENDER_PROCESS_EXITED),
        KAVORA_ENUM(COREWEBVIEW2_PROCESS_FAILED_KIND_UTILITY_PROCESS_EXITED),
        KAVORA_ENUM(COREWEBVIEW2_PROCESS_FAILED_KIND_SANDBOX_HELPER_PROCESS_EXITED),
        KAVORA_ENUM(COREWEBVIEW2_PROCESS_FAILED_KIND_GPU_PROCESS_EXITED),
        KAVORA_ENUM(COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_PLUGIN_PROCESS_EXITED),
        KAVORA_ENUM(COREWEBVIEW2_PROCESS_FAILED_KIND_PPAPI_BROKER_PROCESS_EXITED),
        KAVORA_ENUM(COREWEBVIEW2_PROCESS_FAILED_KIND_UNKNOWN_PROCESS_EXITED),
        KAVORA_ENUM(COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL),
        KAVORA_ENUM(COREWEBVIEW2_DOWNLOAD_STATE_IN_PROGRESS),
        KAVORA_ENUM(COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED),
        KAVORA_ENUM(COREWEBVIEW2_DOWNLOAD_STATE_COMPLETED),
        KAVORA_ENUM(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_NONE),
        KAVORA_ENUM(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_NO_SPACE),
        KAVORA_ENUM(COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON_FILE_TOO_LARGE),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_UNKNOWN),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_COMMON_NAME_IS_INCORRECT),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_EXPIRED),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_CLIENT_CERTIFICATE_CONTAINS_ERRORS),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_REVOKED),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_CERTIFICATE_IS_INVALID),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_SERVER_UNREACHABLE),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_TIMEOUT),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_ERROR_HTTP_INVALID_SERVER_RESPONSE),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_ABORTED),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_CONNECTION_RESET),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_DISCONNECTED),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_CANNOT_CONNECT),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_HOST_NAME_NOT_RESOLVED),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_OPERATION_CANCELED),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_REDIRECT_FAILED),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_UNEXPECTED_ERROR),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_VALID_AUTHENTICATION_CREDENTIALS_REQUIRED),
        KAVORA_ENUM(COREWEBVIEW2_WEB_ERROR_STATUS_VALID_PROXY_AUTHENTICATION_REQUIRED),
    };
#undef KAVORA_ENUM
    for (const auto& [name, value] : declaredValues) {
        // The check matters most for enumerators with the value 0: operator[] would insert a 0 for
        // a missing name, and the comparison would then succeed.
        ASSERT_TRUE(values.contains(name)) << name;
        EXPECT_EQ(value, values[name]) << name;
    }
    // factClassOf() has this size written in as 8 bytes, so the declared type is held to the same
    // number.
    EXPECT_EQ(sizeof(EventRegistrationToken), 8u);
    for (const json& item : table["structs"])
        if (item["name"] == "COREWEBVIEW2_COLOR") {
            // The struct is described in the facts, so its size comes from there and not from a
            // number written here.
            EXPECT_EQ(sizeof(COREWEBVIEW2_COLOR), item["size"].get<std::size_t>());
            // The size alone would not notice fields in another order. A at byte 0 and B at byte 3
            // fix the two ends; swapped, they would still form a struct of the same size and pass
            // the parameter test.
            EXPECT_EQ(offsetof(COREWEBVIEW2_COLOR, A), 0u);
            EXPECT_EQ(offsetof(COREWEBVIEW2_COLOR, B), 3u);
        }
}

}  // namespace
}  // namespace kavora
