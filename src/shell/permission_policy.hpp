#pragma once
// What the shell does when a page asks for a capability of the person's machine. Backends translate their
// webview's request into a PermissionRequest, and apply the answer; the decision and the words of the prompt are
// the same on every system.

#include <map>
#include <optional>
#include <string>
#include <utility>

namespace kavora::shell {

enum class PermissionKind {
    Camera,
    Microphone,
    CameraAndMicrophone,
    ScreenCapture,
    Location,
    Notifications,
    ClipboardRead,
    SiteData,     // cookies and storage of another site embedded in the page
    PointerLock,  // the page keeps the pointer until Escape
    Other,        // anything else the webview may ask (devices, media keys, plug-ins, ...)
};

struct PermissionRequest {
    PermissionKind kind = PermissionKind::Other;
    std::string origin;  // of the page that asks, e.g. "https://app.kavora.example"
};

// A question for the person: a modal dialog owned by the window with a refusing and an accepting button.
// Dismissing it refuses.
struct Question {
    std::string title;
    std::string text;
    std::string refuseLabel;  // with a mnemonic underscore, e.g. "_Block"
    std::string acceptLabel;
};

// Either an answer given at once (nothing is shown), or the question to ask.
struct PermissionDecision {
    std::optional<bool> immediate;  // true: allow, false: deny
    Question question;              // when `immediate` is empty
};

PermissionDecision decidePermission(const PermissionRequest& request);

// The person's answers of this session, by origin and kind of request; kept in memory only.
class PermissionAnswers {
public:
    // The answer given for the same origin and kind, if any.
    std::optional<bool> recall(const PermissionRequest& request) const;
    // A later answer replaces an earlier one.
    void remember(const PermissionRequest& request, bool allowed);

private:
    std::map<std::pair<std::string, PermissionKind>, bool> answers_;
};

}  // namespace kavora::shell
