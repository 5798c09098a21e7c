#include "shell/bridge.hpp"

#include <nlohmann/json.hpp>

#include <random>

#include "log/log.hpp"

namespace kavora::shell {
namespace {

std::string randomKey() {
    // std::random_device reads the system's CSPRNG on the platforms we build for.
    std::random_device device;
    std::string key;
    constexpr char hex[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        const unsigned word = device();
        for (int nibble = 0; nibble < 8; ++nibble) key += hex[(word >> (4 * nibble)) & 15];
    }
    return key;
}

}  // namespace

std::string BridgeReply::toJson() const {
    if (ok) return R"({"ok":true,"value":)" + (payload.empty() ? std::string("null") : payload) + "}";
    return nlohmann::json{{"ok", false}, {"error", payload}}.dump();
}

Bridge::Bridge(const permissions::PagePermissionTable& table, std::string localOrigin, Dispatcher dispatch)
    : table_(table), localOrigin_(std::move(localOrigin)), key_(randomKey()), dispatch_(std::move(dispatch)) {}

std::string Bridge::entryScript(const std::vector<std::string>& facilityScripts) const {
    std::string script =
        "(() => {\n"
        "  const handlers = window.webkit && window.webkit.messageHandlers;\n"
        "  const channel = handlers && handlers." + std::string(channelName) + ";\n"
        "  if (!channel) return;\n"
        "  const post = channel.postMessage.bind(channel);\n"
        "  const stringify = JSON.stringify, parse = JSON.parse;\n"
        "  const key = \"" + key_ + "\";\n"
        "  const invoke = (cmd, args) => post(stringify({ key, cmd, args: args === undefined ? {} : args }))\n"
        "    .then((text) => { const reply = parse(text); if (reply.ok) return reply.value; throw reply.error; });\n";
    for (const std::string& facility : facilityScripts)
        if (!facility.empty()) script += "  (" + facility + ")(invoke);\n";
    return script + "})();\n";
}

std::optional<BridgeReply> Bridge::handle(std::string_view requestText, std::string_view pageUrl,
                                          std::string_view windowLabel) const {
    const auto request = nlohmann::json::parse(requestText, nullptr, false);
    const bool wellFormed = request.is_object() && request.contains("key") && request["key"].is_string() &&
                            request.contains("cmd") && request["cmd"].is_string();
    if (!wellFormed || request["key"].get_ref<const std::string&>() != key_) {
        // Never show the expected key.
        logLine("page bridge: dropped a request from " + std::string(pageUrl) +
                " whose key does not match this run's key");
        return std::nullopt;
    }
    const std::string& command = request["cmd"].get_ref<const std::string&>();
    const std::string args = request.contains("args") ? request["args"].dump() : "{}";

    if (command.find('.') == std::string::npos || command.front() == '.') {
        // Commands of the shell itself: it defines none.
        return BridgeReply{false, "Command " + command + " not found"};
    }
    permissions::RequestOrigin origin;
    if (pageUrl.starts_with(localOrigin_) &&
        (pageUrl.size() == localOrigin_.size() || pageUrl[localOrigin_.size()] == '/'))
        origin.kind = permissions::OriginKind::Local;
    else
        origin = {permissions::OriginKind::Remote, std::string(pageUrl)};
    const auto decision = permissions::checkAccess(table_, {command, origin, windowLabel, windowLabel});
    if (!decision.allowed) return BridgeReply{false, "Command " + command + " not allowed by ACL"};
    auto answer = dispatch_(command, args);
    if (!answer) return BridgeReply{false, answer.error()};
    return BridgeReply{true, *answer};
}

}  // namespace kavora::shell
