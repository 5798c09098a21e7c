#include "commands.hpp"

#include <optional>
#include <vector>

#include "com_object.hpp"
#include "controller.hpp"
#include "runtime.hpp"
#include "text.hpp"
#include "webview.hpp"

namespace kavora::standin {
namespace {

// How long a command waits for a deferral the host took.
constexpr DWORD deferralWaitMs = 10000;

// The parsed arguments of one command. When text is left for the last argument, it stands both in
// rest and as the final element of words, so words.size() tells how many arguments were really
// given.
struct Arguments {
    // Holds the last argument too, so callers can check counts and flags here without looking at
    // rest.
    std::vector<std::string> words;
    std::string rest;  // the last argument, which may hold spaces
};

// Splits `text` into `count` arguments; the last takes the rest of the line. Fewer are fine.
Arguments split(std::string_view text, std::size_t count) {
    // With count 3, "a b c d" gives words "a", "b", "c d" and rest "c d". With count 2, "a" alone
    // gives one word and an empty rest.
    Arguments arguments;
    // Stops one short of count so that the remainder stays unsplit. Each single space ends a word,
    // so two spaces in a row yield an empty word between them.
    while (!text.empty() && arguments.words.size() + 1 < count) {
        const std::size_t space = text.find(' ');
        // When no space is left, find returns npos and substr takes the whole text; the next line
        // then empties text, which ends the loop.
        arguments.words.emplace_back(text.substr(0, space));
        text = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
    }
    arguments.rest = std::string(text);
    // An empty remainder is not counted as an argument, so a trailing space after a URI does not
    // turn one argument into two.
    if (!arguments.rest.empty()) arguments.words.push_back(arguments.rest);
    return arguments;
}

// Folds only A to Z, independent of the locale. That is enough for the ASCII names of enumeration
// values it compares.
std::string lower(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// A value of the facts' enumeration `enumName`, by its full name or the part after "<enumName>_", any case.
std::optional<INT32> enumValue(std::string_view enumName, std::string_view text) {
    // An enumeration missing from the facts gives the same empty result as an unknown value, so
    // callers report both as an unknown name.
    const auto* info = abi::findEnum(enumName);
    if (info == nullptr) return std::nullopt;
    const std::string wanted = lower(std::string(text));
    for (int i = 0; i < info->count; ++i) {
        const std::string_view full = info->values[i].name;
        // Skips the enumeration's name and the underscore after it: with
        // COREWEBVIEW2_PERMISSION_KIND, the value COREWEBVIEW2_PERMISSION_KIND_MICROPHONE can be
        // written as "microphone". Numbers are not accepted as text.
        const std::string_view shortName = full.substr(enumName.size() + 1);
        if (lower(std::string(full)) == wanted || lower(std::string(shortName)) == wanted) return info->values[i].value;
    }
    return std::nullopt;
}

// Shared by the permission and permission-state commands, so a decision reads the same whether it
// was taken at once or later.
std::string permissionState(abi::COREWEBVIEW2_PERMISSION_STATE state) {
    switch (state) {
        case abi::COREWEBVIEW2_PERMISSION_STATE_ALLOW:
            return "state allow";
        case abi::COREWEBVIEW2_PERMISSION_STATE_DENY:
            return "state deny";
        case abi::COREWEBVIEW2_PERMISSION_STATE_DEFAULT:
            return "state default";
    }
    // The host can store a number outside the enumeration; it is shown as it is, so a test sees
    // the odd value instead of a default.
    return "state " + std::to_string(static_cast<int>(state));
}

// A JSON string literal of `text` (RFC 8259).
std::wstring jsonString(const std::wstring& text) {
    // Starts with the opening quote; the closing one is added on return, so an empty text becomes
    // a pair of quotes.
    std::wstring json = L"\"";
    for (wchar_t c : text) {
        switch (c) {
            case L'"':
                json += L"\\\"";
                break;
            case L'\\':
                json += L"\\\\";
                break;
            case L'\n':
                json += L"\\n";
                break;
            case L'\r':
                json += L"\\r";
                break;
            case L'\t':
                json += L"\\t";
                break;
            default:
                if (c < 0x20) {
                    // The escape takes six characters and the terminating null, seven in all.
                    wchar_t escape[8];
                    wsprintfW(escape, L"\\u%04x", static_cast<unsigned>(c));
                    json += escape;
                } else {
                    json += c;
                }
        }
    }
    return json + L"\"";
}

// Puts line breaks between the lines but not after the last one. An empty list reads "none", which
// lets a test tell "nothing recorded" from a blank reply.
std::string joined(const std::vector<std::string>& lines) {
    if (lines.empty()) return "none";
    std::string text;
    for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
    return text;
}

// Removes one line break at most. The state builders end each of their lines with one, which lets
// them be concatenated; the reply as a whole should not end in one.
std::string withoutFinalNewline(std::string text) {
    if (!text.empty() && text.back() == '\n') text.pop_back();
    return text;
}

// Reports how the host created the environment, one "key value" line per setting. The record
// belongs to Runtime, not to a webview, and state appends it after the webview's and controller's
// own lines.
std::string creationText() {
    const CreationRecord& c = Runtime::get().creation;
    std::string text;
    text += "browser-arguments " + shown(c.additionalBrowserArguments) + "\n";
    text += "language " + shown(c.language) + "\n";
    text += "target-version " + shown(c.targetCompatibleBrowserVersion) + "\n";
    text += "allow-single-sign-on " + std::string(c.allowSingleSignOnUsingOSPrimaryAccount ? "1" : "0") + "\n";
    text += "user-data-folder " + shown(c.userDataFolder) + "\n";
    text += "runtime-type " + std::to_string(c.runtimeType) + "\n";
    text += "first-argument " + std::string(c.firstArgument ? "1" : "0") + "\n";
    text += "options-object " + std::string(c.hadOptions ? "set" : "null") + "\n";
    return text;
}

// The order of the tests matters: each flag has meaning only when the one before it is set, and
// the document is read only after all three hold. A full answer is the status line, then the
// headers, then the body.
std::string resourceReply(const ResourceOutcome& outcome) {
    if (!outcome.matched) return "unmatched";
    if (!outcome.completed) return "deferred-timeout";
    if (!outcome.answered) return "unanswered";
    const Document& d = outcome.document;
    return "status " + std::to_string(d.status) + " " + d.reason + "\n" + d.headers + "\n" + d.body;
}

// Executes one command whose name and arguments are already separated. Bad input is answered with
// an "error" text; exceptions from conversions are left to runCommand.
std::string run(std::string_view name, std::string_view argumentText) {
    Runtime& runtime = Runtime::get();
    // This first group is tested before the webview is looked up, so a test can read the log or
    // the leak report when no webview exists.
    if (name == "log") return joined(runtime.logLines());
    if (name == "failures") return joined(runtime.failures());
    if (name == "objects") return joined(liveObjectReport());
    // Takes the messages out of the runtime while replying, so each query shows only what was
    // posted since the previous one. A second query straight after reads "none".
    if (name == "posted") return joined(std::exchange(runtime.posted, {}));
    if (name == "script-result") {
        // An empty text is not valid JSON, so it is refused here. Other text is stored without a
        // check of its syntax.
        if (argumentText.empty()) return "error script-result needs a JSON text";
        runtime.scriptResult = utf16(argumentText);
        return "ok";
    }

    // Read afresh for each command because the current webview can change between commands.
    // Everything below relies on it not being null.
    WebView* view = runtime.current;
    if (view == nullptr) return "error no webview";
    if (name == "state") {
        // A webview may have no controller, in which case the controller's lines are simply left
        // out.
        return withoutFinalNewline(view->stateText() +
                                   (view->controller() != nullptr ? view->controller()->stateText() : "") +
                                   creationText());
    }
    if (name == "scripts") {
        const std::string text = view->scriptsText();
        return text.empty() ? "none" : withoutFinalNewline(text);
    }
    if (name == "document") return view->document().body;
    if (name == "wait-idle") {
        // The optional argument is a limit in milliseconds, with 10000 as the default. Text that
        // is not a number makes std::stoul throw, and runCommand turns that into an "error" reply.
        const DWORD limit = argumentText.empty() ? 10000 : static_cast<DWORD>(std::stoul(std::string(argumentText)));
        // Both conditions are needed: a page may have finished loading while queued tasks still
        // wait to run.
        const bool idle = runtime.pumpUntil([&] { return !view->loading() && runtime.pendingTasks() == 0; }, limit);
        return idle ? "idle" : "busy";
    }
    if (name == "navigate-starting" || name == "frame-navigate-starting") {
        const bool frame = name == "frame-navigate-starting";
        // One URI and at most two flags. With more words the third argument keeps its spaces, as
        // in "redirect extra", and is refused as an unknown flag.
        const Arguments a = split(argumentText, 3);
        if (a.words.empty()) return "error " + std::string(name) + " needs a URI";
        bool user = false, redirect = false;
        // Starts at 1 because word 0 is the URI. The flags may come in either order.
        for (std::size_t i = 1; i < a.words.size(); ++i) {
            if (a.words[i] == "user")
                user = true;
            else if (a.words[i] == "redirect")
                redirect = true;
            else
                return "error unknown flag " + a.words[i];
        }
        const std::wstring uri = utf16(a.words[0]);
        const bool cancelled =
            frame ? view->frameNavigation(uri, user, redirect) : view->pageNavigation(uri, user, redirect);
        return cancelled ? "cancelled" : "allowed";
    }
    if (name == "download") {
        const Arguments a = split(argumentText, 2);
        if (a.words.empty()) return "error download needs a URI";
        // The second argument is passed from rest, so it may contain spaces; left out, it becomes
        // an empty string.
        auto args = view->download(utf16(a.words[0]), a.words.size() == 2 ? utf16(a.rest) : std::wstring());
        // The host may take a deferral and decide later, so cancel, handled and the result path
        // are read only once nothing is pending.
        if (!runtime.pumpUntil([&] { return !args->pending(); }, deferralWaitMs)) return "deferred-timeout";
        if (args->cancel) return "cancelled";
        return "started handled=" + std::string(args->handled ? "1" : "0") +
               " path=" + utf8(args->operation->resultFilePath);
    }
    if (name == "download-interrupt") {
        // A cancelled download has nothing left to interrupt, so it is treated like a missing one.
        if (!view->lastDownload || view->lastDownload->cancel) return "error no download in progress";
        const auto reason = enumValue("COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON", argumentText);
        if (!reason) return "error unknown download interrupt reason " + std::string(argumentText);
        // Set up before the state change so that what the host does in response is part of the
        // reply. The same order is kept wherever a recording is used.
        ActionRecording recording;
        view->lastDownload->operation->change(abi::COREWEBVIEW2_DOWNLOAD_STATE_INTERRUPTED,
                                              static_cast<abi::COREWEBVIEW2_DOWNLOAD_INTERRUPT_REASON>(*reason));
        return recording.text();
    }
    if (name == "download-state") {
        if (!view->lastDownload) return "error no download yet";
        const DownloadOperation& d = *view->lastDownload->operation;
        return "state " + std::to_string(static_cast<int>(d.state)) + " reason " +
               std::to_string(static_cast<int>(d.interruptReason)) + " can-resume " + (d.canResume ? "1" : "0") +
               " cancelled " + (d.cancelled ? "1" : "0");
    }
    if (name == "web-message" || name == "web-message-json") {
        const Arguments a = split(argumentText, 2);
        // Both parts are required, and an empty message counts as missing. The message is the last
        // argument and keeps its spaces.
        if (a.words.size() != 2) return "error " + std::string(name) + " needs a source URI and a message";
        if (!view->webMessagesEnabled()) return "disabled";
        const std::wstring message = utf16(a.rest);
        ActionRecording recording;
        // Plain text is delivered in two forms, as a JSON literal and as the string itself: hi is
        // passed as "hi" with quotes and as hi. The JSON variant passes its text through unquoted
        // and has no string form.
        if (name == "web-message")
            view->webMessage(utf16(a.words[0]), jsonString(message), message);
        else
            view->webMessage(utf16(a.words[0]), message, std::nullopt);
        return recording.text();
    }
    if (name == "new-window") {
        const Arguments a = split(argumentText, 2);
        // The second word must be exactly "user"; "user x" arrives as one argument and is refused.
        if (a.words.empty() || (a.words.size() == 2 && a.words[1] != "user"))
            return "error new-window needs a URI and optionally \"user\"";
        ActionRecording recording;
        auto args = view->newWindow(utf16(a.words[0]), a.words.size() == 2);
        if (!runtime.pumpUntil([&] { return !args->pending(); }, deferralWaitMs)) return "deferred-timeout";
        // Read after the wait, so actions the host takes while its deferral is open are included.
        // They are added to the reply only when there are some.
        const std::string actions = recording.text();
        return "handled=" + std::string(args->handled ? "1" : "0") +
               " new-window=" + (args->newWindow != nullptr ? "set" : "null") +
               (actions == "none" ? "" : "\n" + actions);
    }
    if (name == "resource") {
        const Arguments a = split(argumentText, 2);
        if (a.words.empty()) return "error resource needs a URI";
        // Without a second argument the request counts as one for a document.
        auto context = abi::COREWEBVIEW2_WEB_RESOURCE_CONTEXT_DOCUMENT;
        if (a.words.size() == 2) {
            const auto value = enumValue("COREWEBVIEW2_WEB_RESOURCE_CONTEXT", a.words[1]);
            if (!value) return "error unknown resource context " + a.words[1];
            context = static_cast<abi::COREWEBVIEW2_WEB_RESOURCE_CONTEXT>(*value);
        }
        std::optional<ResourceOutcome> outcome;
        view->requestResource(utf16(a.words[0]), context, [&outcome](ResourceOutcome o) { outcome = std::move(o); });
        if (!runtime.pumpUntil([&] { return outcome.has_value(); }, deferralWaitMs)) {
            // The host may still complete later; the answer then goes nowhere.
            ResourceOutcome late;
            // resourceReply tests matched first, so it has to be set here for the reply to read
            // "deferred-timeout" and not "unmatched".
            late.matched = true;
            late.completed = false;
            return resourceReply(late);
        }
        return resourceReply(*outcome);
    }
    if (name == "permission") {
        const Arguments a = split(argumentText, 3);
        if (a.words.size() < 2 || (a.words.size() == 3 && a.words[2] != "user"))
            return "error permission needs a URI, a kind and optionally \"user\"";
        const auto kind = enumValue("COREWEBVIEW2_PERMISSION_KIND", a.words[1]);
        if (!kind) return "error unknown permission kind " + a.words[1];
        auto args = view->permission(utf16(a.words[0]), static_cast<abi::COREWEBVIEW2_PERMISSION_KIND>(*kind),
                                     a.words.size() == 3);
        // Does not wait for a deferral, unlike download and new-window. The test gets "deferred"
        // at once and can ask for the decision later with permission-state.
        return args->pending() ? "deferred" : permissionState(args->state);
    }
    if (name == "permission-state") {
        if (!view->lastPermission) return "error no permission request yet";
        return view->lastPermission->pending() ? "pending" : permissionState(view->lastPermission->state);
    }
    if (name == "crash") {
        const Arguments a = split(argumentText, 2);
        if (a.words.empty()) return "error crash needs a process-failed kind";
        const auto kind = enumValue("COREWEBVIEW2_PROCESS_FAILED_KIND", a.words[0]);
        if (!kind) return "error unknown process-failed kind " + a.words[0];
        // The reason is optional; a crash command with only a kind reports CRASHED.
        auto reason = abi::COREWEBVIEW2_PROCESS_FAILED_REASON_CRASHED;
        if (a.words.size() == 2) {
            const auto value = enumValue("COREWEBVIEW2_PROCESS_FAILED_REASON", a.words[1]);
            if (!value) return "error unknown process-failed reason " + a.words[1];
            reason = static_cast<abi::COREWEBVIEW2_PROCESS_FAILED_REASON>(*value);
        }
        ActionRecording recording;
        view->processFailed(static_cast<abi::COREWEBVIEW2_PROCESS_FAILED_KIND>(*kind), reason);
        return recording.text();
    }
    if (name == "close-requested") {
        ActionRecording recording;
        view->closeRequested();
        return recording.text();
    }
    if (name == "unreachable") {
        // The word "none" on its own clears what was set, so it cannot serve as a pattern.
        if (argumentText == "none") {
            view->clearUnreachable();
            return "ok";
        }
        const Arguments a = split(argumentText, 2);
        if (a.words.size() != 2) return "error unreachable needs a pattern and a web error status, or none";
        const auto status = enumValue("COREWEBVIEW2_WEB_ERROR_STATUS", a.words[1]);
        if (!status) return "error unknown web error status " + a.words[1];
        view->unreachable(utf16(a.words[0]), static_cast<abi::COREWEBVIEW2_WEB_ERROR_STATUS>(*status));
        return "ok";
    }
    if (name == "hold") {
        if (argumentText == "none") {
            view->releaseHeld();
            return "ok";
        }
        // A space would mean a second argument, which this command does not have, so such text is
        // refused instead of becoming part of the pattern.
        if (argumentText.empty() || argumentText.find(' ') != std::string::npos)
            return "error hold needs a pattern, or none";
        view->hold(utf16(argumentText));
        return "ok";
    }
    if (name == "fullscreen") {
        if (argumentText != "on" && argumentText != "off") return "error fullscreen needs on or off";
        view->fullScreen(argumentText == "on");
        return "ok";
    }
    return "error unknown command " + std::string(name);
}

}  // namespace

// Everything up to the first space is the name; "state" alone has no space and leaves the
// arguments empty. Names are matched exactly, including case.
std::string runCommand(std::string_view command) {
    const std::size_t space = command.find(' ');
    const std::string_view name = command.substr(0, space);
    const std::string_view arguments = space == std::string_view::npos ? std::string_view() : command.substr(space + 1);
    // Logged before the command runs, so its line precedes whatever the command causes, and the
    // log command shows its own line as well.
    Runtime::get().log("command " + oneLine(std::string(command)));
    // An exception must not leave the hook: the caller expects a reply, so the message is returned
    // as an "error" text.
    try {
        return run(name, arguments);
    } catch (const std::exception& error) {
        return std::string("error ") + error.what();
    }
}

}  // namespace kavora::standin
