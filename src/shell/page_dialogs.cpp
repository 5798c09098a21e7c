#include "shell/page_dialogs.hpp"

namespace kavora::shell {

std::string pageDialogScript(std::string_view tagKey) {
    // The replacements are own properties of the window, as the originals are. A bare call (this undefined)
    // and a call on the window both reach the original with this document's window. The activation getter is
    // taken from the prototype now: a page could later redefine it to say "active".
    std::string script = R"JS((() => {
  "use strict";
  const global = self, apply = Reflect.apply, text = String, define = Object.defineProperty;
  const replace = (name, make) => {
    const original = global[name];
    if (typeof original !== "function") return;
    const replacement = { [name](...args) { return make(original, args); } }[name];
    define(global, name, { value: replacement, writable: true, enumerable: true, configurable: true });
  };
)JS";
    if (!tagKey.empty()) {
        script += "  const prefix = \"" + std::string(tagKey) + "\" + global.origin + \"\\n\";\n";
        script += R"JS(  for (const name of ["alert", "confirm", "prompt"])
    replace(name, (original, args) => apply(original, global,
      args.length > 1 ? [prefix + text(args[0]), args[1]] : [prefix + (args.length ? text(args[0]) : "")]));
)JS";
    }
    script += R"JS(  if (global !== global.top) {
    const activation = global.navigator.userActivation;
    const active = activation && Object.getOwnPropertyDescriptor(Object.getPrototypeOf(activation), "isActive");
    const isActive = active && active.get;
    replace("print", (original) => {
      if (isActive && apply(isActive, activation, [])) apply(original, global, []);
    });
  }
})();
)JS";
    return script;
}

DialogText untagDialogText(std::string_view text, std::string_view key) {
    if (key.empty() || !text.starts_with(key)) return {std::nullopt, std::string(text)};
    const std::string_view rest = text.substr(key.size());
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return {std::nullopt, std::string(text)};
    std::string origin(rest.substr(0, end));
    // An opaque origin (a sandboxed frame, a data: document) names nobody.
    if (origin.empty() || origin == "null") return {std::nullopt, std::string(rest.substr(end + 1))};
    return {std::move(origin), std::string(rest.substr(end + 1))};
}

std::string PageDialogs::keyOf(const std::optional<std::string>& origin) {
    // Documents that cannot be told apart share one account: stopping one stops them all.
    return origin ? *origin : std::string();
}

PageDialogs::Opening PageDialogs::opening(const std::optional<std::string>& origin, Clock::time_point now) const {
    const std::string key = keyOf(origin);
    Opening result;
    result.title = origin ? *origin : std::string(unknownTitle);
    if (stopped_.contains(key)) {
        result.show = false;
        return result;
    }
    const auto last = lastClosed_.find(key);
    result.offerToStop = last != lastClosed_.end() && now - last->second < repeatWindow;
    return result;
}

void PageDialogs::closed(const std::optional<std::string>& origin, bool stopMore, Clock::time_point now) {
    const std::string key = keyOf(origin);
    lastClosed_[key] = now;
    if (stopMore) stopped_.insert(key);
}

void PageDialogs::documentChanged() {
    lastClosed_.clear();
    stopped_.clear();
}

}  // namespace kavora::shell
