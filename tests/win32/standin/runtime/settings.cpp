#include "settings.hpp"

#include "binder.hpp"
#include "text.hpp"

namespace kavora::standin {
namespace {

struct BoolSetting {
    std::string_view iface;
    std::string_view name;
    BOOL Settings::* field;
};

constexpr BoolSetting boolSettings[] = {
    {"ICoreWebView2Settings", "IsScriptEnabled", &Settings::isScriptEnabled},
    {"ICoreWebView2Settings", "IsWebMessageEnabled", &Settings::isWebMessageEnabled},
    {"ICoreWebView2Settings", "AreDefaultScriptDialogsEnabled", &Settings::areDefaultScriptDialogsEnabled},
    {"ICoreWebView2Settings", "IsStatusBarEnabled", &Settings::isStatusBarEnabled},
    {"ICoreWebView2Settings", "AreDevToolsEnabled", &Settings::areDevToolsEnabled},
    {"ICoreWebView2Settings", "AreDefaultContextMenusEnabled", &Settings::areDefaultContextMenusEnabled},
    {"ICoreWebView2Settings", "AreHostObjectsAllowed", &Settings::areHostObjectsAllowed},
    {"ICoreWebView2Settings", "IsZoomControlEnabled", &Settings::isZoomControlEnabled},
    {"ICoreWebView2Settings", "IsBuiltInErrorPageEnabled", &Settings::isBuiltInErrorPageEnabled},
    {"ICoreWebView2Settings3", "AreBrowserAcceleratorKeysEnabled", &Settings::areBrowserAcceleratorKeysEnabled},
    {"ICoreWebView2Settings4", "IsPasswordAutosaveEnabled", &Settings::isPasswordAutosaveEnabled},
    {"ICoreWebView2Settings4", "IsGeneralAutofillEnabled", &Settings::isGeneralAutofillEnabled},
    {"ICoreWebView2Settings5", "IsPinchZoomEnabled", &Settings::isPinchZoomEnabled},
    {"ICoreWebView2Settings6", "IsSwipeNavigationEnabled", &Settings::isSwipeNavigationEnabled},
};

}  // namespace

Settings::Settings() : ComObject("Settings", table()) {}

const MethodTable& Settings::table() {
    static const MethodTable table = [] {
        MethodTable t(abi::Interface::ICoreWebView2Settings6);
        Binder<Settings> binder(t, "ICoreWebView2Settings");
        for (const auto& setting : boolSettings) binder.in(setting.iface).property(setting.name, setting.field);
        binder.in("ICoreWebView2Settings2").property("UserAgent", &Settings::userAgent);
        return t;
    }();
    return table;
}

std::string Settings::text() const {
    std::string text;
    for (const auto& setting : boolSettings)
        text += "setting " + std::string(setting.name) + " " + (this->*setting.field ? "1" : "0") + "\n";
    text += "setting UserAgent " + utf8(userAgent) + "\n";
    return text;
}

}  // namespace kavora::standin
