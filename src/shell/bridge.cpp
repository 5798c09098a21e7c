#include "shell/bridge.hpp"

#include <nlohmann/json.hpp>

#include "log/log.hpp"
#include "shell/random_key.hpp"

namespace kavora::shell {
namespace {

// The JSON reader recurses once per level of nesting; a page decides the nesting, so it is measured first,
// without recursion.
bool nestedDeeperThan(std::string_view text, int limit) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > limit) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace

std::string BridgeReply::toJson() const {
    const std::string head = R"({"id":)" + std::to_string(id);
    if (ok) return head + R"(,"ok":true,"value":)" + (payload.empty() ? std::string("null") : payload) + "}";
    return head + R"(,"ok":false,"error":)" + nlohmann::json(payload).dump() + "}";
}

Bridge::Bridge(const permissions::PagePermissionTable& table, std::string localOrigin, Dispatcher dispatch)
    : table_(table), localOrigin_(std::move(localOrigin)), key_(randomKey()), dispatch_(std::move(dispatch)) {}

std::string Bridge::entryScript(const std::vector<std::string>& facilityScripts,
                                std::string_view transportExpression) const {
    return entry(facilityScripts, transportExpression, true);
}

std::string Bridge::pageEntryScript(const std::vector<std::string>& facilityScripts) const {
    // The relay to the sender's world. What it uses is taken before any page script runs; a page that replaced
    // CustomEvent or dispatchEvent afterwards could only disturb its own requests, which carry no secret.
    const std::string relay =
        "(() => {\n"
        "    const doc = document, apply = Reflect.apply, Custom = CustomEvent;\n"
        "    const dispatch = EventTarget.prototype.dispatchEvent, listen = EventTarget.prototype.addEventListener;\n"
        "    const detailOf = Object.getOwnPropertyDescriptor(CustomEvent.prototype, \"detail\").get;\n"
        "    let deliver = () => {};\n"
        "    apply(listen, doc, [\"kavora-bridge-reply\", (event) => {\n"
        "      const reply = apply(detailOf, event, []);\n"
        "      if (typeof reply === \"string\") deliver(reply);\n"
        "    }]);\n"
        "    return {\n"
        "      post: (text) => {\n"
        "        apply(dispatch, doc, [new Custom(\"kavora-bridge-request\", { __proto__: null, detail: text })]);\n"
        "      },\n"
        "      listen: (callback) => { deliver = callback; },\n"
        "    };\n"
        "  })()";
    return entry(facilityScripts, relay, false);
}

std::string Bridge::senderScript(std::string_view transportExpression) const {
    // Page scripts never run in this world, so nothing here can be replaced under it. A request text is relayed
    // only in the form the page's entry writes it; the key goes in front of its members.
    return "(() => {\n"
           "  const channel = " +
           std::string(transportExpression) +
           ";\n"
           "  if (!channel) return;\n"
           "  const doc = document;\n"
           "  channel.listen((reply) => {\n"
           "    doc.dispatchEvent(new CustomEvent(\"kavora-bridge-reply\", { detail: reply }));\n"
           "  });\n"
           "  doc.addEventListener(\"kavora-bridge-request\", (event) => {\n"
           "    const request = event.detail;\n"
           "    if (typeof request !== \"string\" || !request.startsWith('{\"id\":')) return;\n"
           "    channel.post('{\"key\":\"" +
           key_ +
           "\",' + request.slice(1));\n"
           "  });\n"
           "})();\n";
}

std::string Bridge::entry(const std::vector<std::string>& facilityScripts, std::string_view transportExpression,
                          bool keyed) const {
    // Everything the closure uses is taken before any page script runs. The request text is put together here,
    // not by JSON.stringify of an object holding the key: a page may have replaced Object.prototype.toJSON.
    std::string script =
        "(() => {\n"
        "  const channel = " +
        std::string(transportExpression) +
        ";\n"
        "  if (!channel) return;\n"
        "  const stringify = JSON.stringify, parse = JSON.parse, text = String, NativePromise = Promise;\n";
    if (keyed) script += "  const key = \"" + key_ + "\";\n";
    script +=
        "  const pending = Object.create(null);\n"
        "  let lastId = 0;\n"
        "  channel.listen((replyText) => {\n"
        "    let reply;\n"
        "    try { reply = parse(replyText); } catch (_) { return; }\n"
        "    const waiting = reply !== null && typeof reply === \"object\" ? pending[reply.id] : undefined;\n"
        "    if (!waiting) return;\n"
        "    delete pending[reply.id];\n"
        "    if (reply.ok) waiting[0](reply.value); else waiting[1](reply.error);\n"
        "  });\n"
        "  const invoke = (cmd, args) => new NativePromise((resolve, reject) => {\n"
        "    const id = ++lastId;\n"
        "    pending[id] = [resolve, reject];\n"
        "    const argsText = stringify(args === undefined ? {} : args);\n"
        "    channel.post('{\"id\":' + id + " +
        std::string(keyed ? "',\"key\":\"' + key + '\"' + " : "") +
        "',\"cmd\":' + stringify(text(cmd)) +\n"
        "                 ',\"args\":' + (argsText === undefined ? 'null' : argsText) + '}');\n"
        "  });\n";
    for (const std::string& facility : facilityScripts)
        if (!facility.empty()) script += "  (" + facility + ")(invoke);\n";
    return script + "})();\n";
}

void Bridge::logDropped(std::string_view pageUrl, std::string_view why) {
    const auto held = droppedLines_.admit(RepeatLimit::Clock::now());
    if (!held) return;
    std::string line = "page bridge: dropped a request from " + std::string(pageUrl) + " " + std::string(why);
    if (*held > 0) line += " (" + std::to_string(*held) + " more dropped requests were not reported)";
    logLine(line);
}

std::optional<BridgeReply> Bridge::handle(std::string_view requestText, std::string_view pageUrl,
                                          std::string_view windowLabel) {
    if (requestText.size() > maxRequestBytes || nestedDeeperThan(requestText, maxRequestDepth)) {
        logDropped(pageUrl, "that is too large or too deeply nested");
        return std::nullopt;
    }
    const auto request = nlohmann::json::parse(requestText, nullptr, false);
    const bool wellFormed = request.is_object() && request.contains("key") && request["key"].is_string() &&
                            request.contains("cmd") && request["cmd"].is_string() && request.contains("id") &&
                            request["id"].is_number_integer();
    if (!wellFormed || request["key"].get_ref<const std::string&>() != key_) {
        // Never show the expected key.
        logDropped(pageUrl, "whose key does not match this run's key");
        return std::nullopt;
    }
    const auto id = request["id"].get<std::int64_t>();
    const std::string& command = request["cmd"].get_ref<const std::string&>();

    if (command.find('.') == std::string::npos || command.front() == '.') {
        // Commands of the shell itself: it defines none.
        return BridgeReply{id, false, "Command " + command + " not found"};
    }
    permissions::RequestOrigin origin;
    if (pageUrl.starts_with(localOrigin_) &&
        (pageUrl.size() == localOrigin_.size() || pageUrl[localOrigin_.size()] == '/'))
        origin.kind = permissions::OriginKind::Local;
    else
        origin = {permissions::OriginKind::Remote, std::string(pageUrl)};
    const auto decision = permissions::checkAccess(table_, {command, origin, windowLabel, windowLabel});
    // The page reads this text: its words ("ACL" for the access table) are kept for the pages that match on them.
    if (!decision.allowed) return BridgeReply{id, false, "Command " + command + " not allowed by ACL"};
    // The arguments are looked at only once the command is allowed.
    const std::string args = request.contains("args") ? request["args"].dump() : "{}";
    auto answer = dispatch_(command, args);
    if (!answer) return BridgeReply{id, false, answer.error()};
    return BridgeReply{id, true, *answer};
}

}  // namespace kavora::shell
