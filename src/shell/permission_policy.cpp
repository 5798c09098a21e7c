#include "shell/permission_policy.hpp"

namespace kavora::shell {
namespace {

// What the page wants to do, in words that finish "<origin> wants to ..."; empty when no prompt is shown.
std::string wish(PermissionKind kind) {
    switch (kind) {
        case PermissionKind::Camera:
            return "use your camera";
        case PermissionKind::Microphone:
            return "use your microphone";
        case PermissionKind::CameraAndMicrophone:
            return "use your camera and microphone";
        case PermissionKind::ScreenCapture:
            return "share your screen";
        case PermissionKind::Location:
            return "know your location";
        case PermissionKind::Notifications:
            return "show notifications";
        case PermissionKind::ClipboardRead:
            return "see text and images copied to the clipboard";
        case PermissionKind::SiteData:
            return "use its cookies and site data here";
        case PermissionKind::PointerLock:
        case PermissionKind::Other:
            return {};
    }
    return {};
}

}  // namespace

PermissionDecision decidePermission(const PermissionRequest& request) {
    // Pointer lock is given as a browser gives it: Escape takes the pointer back. Requests the shell has no
    // words for are refused.
    if (request.kind == PermissionKind::PointerLock) return {true, {}};
    const std::string what = wish(request.kind);
    if (what.empty()) return {false, {}};
    return {std::nullopt, Question{"Permission request", request.origin + " wants to " + what, "_Block", "_Allow"}};
}

std::optional<bool> PermissionAnswers::recall(const PermissionRequest& request) const {
    const auto it = answers_.find({request.origin, request.kind});
    return it == answers_.end() ? std::nullopt : std::optional<bool>(it->second);
}

void PermissionAnswers::remember(const PermissionRequest& request, bool allowed) {
    answers_[{request.origin, request.kind}] = allowed;
}

}  // namespace kavora::shell
