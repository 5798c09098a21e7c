/*
 * Follows a page's request through the bridge: size and nesting are checked first, then form and
 * key, then the access table, and only a granted command reaches the dispatcher. A request that
 * fails the early checks gets no reply, just a log line, while one with the right key gets a reply
 * even when refused. The other tests look at the generated scripts, which give a page its invoke
 * function and carry the key of this run. Because the key is random, tests read it back from the
 * entry script before they build a request.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <regex>

#include "shell/bridge.hpp"

namespace kavora::shell {
namespace {

using nlohmann::json;

// The key is only in the entry script; tests read it from there as a page-side script would have it.
std::string keyOf(const Bridge& bridge) {
    std::smatch match;
    // The match refers into this string, so it must be a named variable that lives until the
    // captured key has been copied out by the return.
    const std::string script = bridge.entryScript({}, "channel");
    EXPECT_TRUE(std::regex_search(script, match, std::regex("const key = \"([0-9a-f]{64})\"")));
    return match[1];
}

std::string request(const std::string& key, const std::string& command, int id = 7) {
    return json{{"id", id}, {"key", key}, {"cmd", command}, {"args", {{"message", "hi"}}}}.dump();
}

struct BridgeTest : testing::Test {
    // Declared before the bridge that is built from it. A test may add grants later, and the
    // bridge sees them.
    permissions::PagePermissionTable table;  // grants nothing, like the built-in one
    std::vector<std::string> dispatched;
    Bridge bridge{table, "kavora://localhost", [this](std::string_view command, const std::string& args) {
                      dispatched.push_back(std::string(command) + " " + args);
                      // The dispatcher returns JSON text, hence the inner quotes; the reply
                      // carries it as the string "done".
                      return std::expected<std::string, std::string>("\"done\"");
                  }};
};

TEST_F(BridgeTest, FacilityCommandsAreRefusedByTheAccessTable) {
    for (const char* page : {"kavora://localhost/index.html", "https://kavora.example/app"}) {
        const auto reply = bridge.handle(request(keyOf(bridge), "dialog.message"), page, "main");
        ASSERT_TRUE(reply);
        EXPECT_FALSE(reply->ok);
        EXPECT_EQ(reply->payload, "Command dialog.message not allowed by ACL");
        // Comparing parsed values makes the order of the members irrelevant. The request's id, 7,
        // comes back so that the page can match reply and call.
        EXPECT_EQ(json::parse(reply->toJson()),
                  json({{"id", 7}, {"ok", false}, {"error", "Command dialog.message not allowed by ACL"}}));
    }
    EXPECT_TRUE(dispatched.empty());
}

TEST_F(BridgeTest, CommandsWithoutAFacilityAreNotFound) {
    // Without a dot the name has no facility part, so the answer is "not found" and not a refusal
    // by the access table.
    const auto reply = bridge.handle(request(keyOf(bridge), "greet"), "https://kavora.example/", "main");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, "Command greet not found");
}

TEST_F(BridgeTest, GrantedCommandsRunWithTheirOriginClassified) {
    permissions::Grant localPages;
    localPages.origin.kind = permissions::OriginKind::Local;
    localPages.windowPatterns = localPages.webviewPatterns = {"main"};
    table.granted["opener.open_url"].push_back(localPages);
    const auto local =
        bridge.handle(request(keyOf(bridge), "opener.open_url", 42), "kavora://localhost/index.html", "main");
    ASSERT_TRUE(local && local->ok) << (local ? local->payload : "dropped");
    // The id and the dispatcher's text are placed into the reply as they are: 42 stays a number,
    // and "done" is not quoted a second time.
    EXPECT_EQ(local->toJson(), R"({"id":42,"ok":true,"value":"done"})");
    EXPECT_EQ(dispatched, std::vector<std::string>{R"(opener.open_url {"message":"hi"})"});
    // A remote page, even one whose address begins like the local origin, is not local.
    for (const char* page : {"https://kavora.example/", "kavora://localhost.evil.test/"}) {
        // The second address starts with the same characters as the local origin but continues the
        // host name, so comparing the beginning alone would take it for local.
        const auto remote = bridge.handle(request(keyOf(bridge), "opener.open_url"), page, "main");
        ASSERT_TRUE(remote);
        EXPECT_EQ(remote->payload, "Command opener.open_url not allowed by ACL") << page;
    }
}

TEST_F(BridgeTest, RequestsWithoutThisRunsKeyAreDroppedAndLogged) {
    const auto notOurs = [](const std::string& key) {
        std::string otherKey = key;  // one hex digit off
        // Replaces the first digit with another valid one: a key starting with "3" now starts with
        // "0". Length and form stay right, so nothing but the value can give it away.
        otherKey[0] = otherKey[0] == '0' ? '1' : '0';
        // Besides wrong and missing keys, the list has malformed requests: a numeric key, a
        // missing id, an id given as text, and JSON that is no object. Those with the right key
        // but a bad id are dropped with the same message.
        return std::vector<std::string>{request(otherKey, "dialog.message"),
                                        request("", "dialog.message"),
                                        std::string("not json"),
                                        json{{"cmd", "dialog.message"}}.dump(),
                                        json{{"id", 1}, {"key", 7}, {"cmd", "x.y"}}.dump(),
                                        json{{"key", key}, {"cmd", "x.y"}}.dump(),
                                        json{{"id", "1"}, {"key", key}, {"cmd", "x.y"}}.dump(),
                                        std::string("\"string\"")};
    };
    // This call only supplies the number of cases; the real texts are made below with the key of
    // each fresh bridge.
    for (std::size_t i = 0; i < notOurs("k").size(); ++i) {
        Bridge fresh{table, "kavora://localhost", {}};  // each with a log of its own (see the next test)
        const std::string key = keyOf(fresh);
        const std::string text = notOurs(key)[i];
        testing::internal::CaptureStderr();
        EXPECT_FALSE(fresh.handle(text, "https://evil.test/", "main")) << text;
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(log,
                  "[kavora] page bridge: dropped a request from https://evil.test/ whose key does not match this "
                  "run's key\n");
        EXPECT_EQ(log.find(key), std::string::npos) << "the expected key must never be shown";
    }
}

TEST_F(BridgeTest, APageSendingInALoopFillsNoLog) {
    testing::internal::CaptureStderr();
    for (int i = 0; i < 1000; ++i) {
        // The address contains a line break, which the log must write as \x0a, or the rest would
        // look like a line of its own. Of the 2000 requests sent here, only the first is logged.
        EXPECT_FALSE(bridge.handle(request("guess", "dialog.message"), "https://evil.test/\n[kavora] forged", "main"));
        EXPECT_FALSE(bridge.handle(std::string(100, '['), "https://evil.test/", "main"));
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[kavora] page bridge: dropped a request from https://evil.test/\\x0a[kavora] forged whose key does not "
              "match this run's key\n")
        << "one line for the whole run of the loop, and the page's address cannot start another";
}

TEST_F(BridgeTest, OversizedOrDeeplyNestedRequestsAreDroppedUnread) {
    const std::string key = keyOf(bridge);
    // Apart from its 100,000 nested arrays this is a well-formed request.
    const std::string deep = R"({"id":1,"key":")" + key + R"(","cmd":"x.y","args":)" + std::string(100000, '[') +
                             std::string(100000, ']') + "}";
    // The command name alone has the maximum size, so the whole request exceeds it.
    const std::string large = request(key, std::string(Bridge::maxRequestBytes, 'a') + ".b");
    // Brackets inside strings are text, not nesting.
    const std::string bracketsInText = request(key, "x." + std::string(1000, '['));
    for (const std::string* text : {&deep, &large}) {
        // This bridge has a key of its own, so the one in the text is wrong for it. The message
        // still speaks of size and nesting, which shows that this check comes before the key is
        // compared.
        Bridge fresh{table, "kavora://localhost", {}};
        testing::internal::CaptureStderr();
        EXPECT_FALSE(fresh.handle(*text, "https://evil.test/", "main"));
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[kavora] page bridge: dropped a request from https://evil.test/ that is too large or too deeply "
                  "nested\n");
    }
    // This request reaches the access table, so the nesting count must skip brackets within
    // quotes.
    const auto reply = bridge.handle(bracketsInText, "https://evil.test/", "main");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->payload, "Command x." + std::string(1000, '[') + " not allowed by ACL");
    EXPECT_TRUE(dispatched.empty());
}

TEST_F(BridgeTest, EachRunHasItsOwnKey) {
    Bridge other{table, "kavora://localhost", {}};
    EXPECT_NE(keyOf(bridge), keyOf(other));
    EXPECT_FALSE(other.handle(request(keyOf(bridge), "dialog.message"), "https://kavora.example/", "main"));
}

TEST_F(BridgeTest, EntryScriptRunsEachFacilityScriptWithInvokeAndDefinesNoGlobals) {
    const std::string script =
        bridge.entryScript({"(invoke) => { first(invoke); }", "", "(invoke) => second()"}, "window.__channel");
    EXPECT_TRUE(script.starts_with("(() => {\n  const channel = window.__channel;\n"));
    EXPECT_TRUE(script.ends_with("})();\n"));
    // The two wrapped functions follow each other directly: the empty script between them produces
    // no call.
    EXPECT_NE(script.find("  ((invoke) => { first(invoke); })(invoke);\n  ((invoke) => second())(invoke);\n"),
              std::string::npos);
    EXPECT_EQ(script.find("window."), script.find("window.__channel")) << "reads nothing else of the page's globals";
}

TEST_F(BridgeTest, IsolatedHalvesKeepTheKeyOutOfThePagesWorld) {
    // Here the entry is split: the page's half offers invoke but must not contain the key, and the
    // sender's half adds it on the way to the native channel.
    const std::string key = keyOf(bridge);
    const std::string page = bridge.pageEntryScript({"(invoke) => { first(invoke); }"});
    const std::string sender = bridge.senderScript("window.__channel");
    EXPECT_EQ(page.find(key), std::string::npos);
    EXPECT_FALSE(std::regex_search(page, std::regex("[0-9a-f]{64}")));
    EXPECT_NE(page.find("  ((invoke) => { first(invoke); })(invoke);\n"), std::string::npos);
    EXPECT_NE(page.find("channel.post('{\"id\":' + id + ',\"cmd\":'"), std::string::npos) << page;
    EXPECT_NE(page.find("\"kavora-bridge-request\""), std::string::npos);
    // The sender puts this run's key in front of the members of a request in the page entry's form.
    EXPECT_TRUE(sender.starts_with("(() => {\n  const channel = window.__channel;\n"));
    EXPECT_NE(sender.find("request.startsWith('{\"id\":')"), std::string::npos) << sender;
    // slice(1) removes the opening brace, and the new text supplies it again with the key behind
    // it: {"id":3,...} becomes {"key":"...","id":3,...}. This relies on the page's half writing an
    // object that starts with the id, which the sender tests for first.
    EXPECT_NE(sender.find("channel.post('{\"key\":\"" + key + "\",' + request.slice(1));"), std::string::npos)
        << sender;
    const auto reply = bridge.handle(R"({"key":")" + key + R"(","id":3,"cmd":"dialog.message","args":{}})",
                                     "https://kavora.example/", "main");
    ASSERT_TRUE(reply) << "the request as the sender makes it";
    // A refusal by the access table is the proof wanted here: a request with a wrong key would
    // have had no reply.
    EXPECT_EQ(reply->toJson(), R"({"id":3,"ok":false,"error":"Command dialog.message not allowed by ACL"})");
}

}  // namespace
}  // namespace kavora::shell
