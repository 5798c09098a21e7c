#include "shell/facilities/opener_facility.hpp"

#include "platform/open_url.hpp"
#include "shell/application.hpp"

namespace kavora::shell {
namespace {

// Runs after the page's own capture listeners (it is a bubble listener on window). A click with the primary
// button, without Meta or Alt, on a link with target "_blank" or with Ctrl or Shift held, to a web, mail or
// telephone address, is taken over and sent to the host to be opened outside.
constexpr const char* clickScript = R"js((invoke) => {
    window.addEventListener("click", (event) => {
      if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
      const anchor = event.composedPath().find((node) => node instanceof Element && node.nodeName === "A");
      if (!anchor || !anchor.href) return;
      if (anchor.target !== "_blank" && !event.ctrlKey && !event.shiftKey) return;
      let address;
      try { address = new URL(anchor.href); } catch (_) { return; }
      if (!["http:", "https:", "mailto:", "tel:"].includes(address.protocol)) return;
      event.preventDefault();
      invoke("opener.open_url", { url: address.href });
    });
  })js";

class OpenerFacility final : public Facility {
public:
    explicit OpenerFacility(ExternalOpener opener) : opener_(std::move(opener)) {
        if (!opener_.open) opener_.open = platform::openWithDefaultHandler;
    }
    std::string_view name() const override { return "opener"; }
    std::string pageScript() const override { return clickScript; }
    std::expected<void, std::string> onRegister(Application& app) override {
        app.manage(std::make_shared<const ExternalOpener>(opener_));
        return {};
    }

private:
    ExternalOpener opener_;
};

}  // namespace

std::unique_ptr<Facility> makeOpenerFacility(ExternalOpener opener) {
    return std::make_unique<OpenerFacility>(std::move(opener));
}

std::string openerPageScript() {
    return clickScript;
}

}  // namespace kavora::shell
