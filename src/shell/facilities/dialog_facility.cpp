#include "shell/facilities/dialog_facility.hpp"

#include <nlohmann/json.hpp>

#include "shell/application.hpp"

namespace kavora::shell {
namespace {

class DialogFacility final : public Facility {
public:
    // No page script: a page's alert, confirm and prompt stay the webview's own, which show a modal dialog owned
    // by the window and give the page the person's answer synchronously. Replacing them with bridge requests
    // (which the access table refuses) would make confirm() return a promise, a truthy "yes" nobody gave.
    std::string_view name() const override { return "dialog"; }
    std::expected<void, std::string> onRegister(Application& app) override {
        app_ = &app;
        return {};
    }

    // Reached only through a grant of the access table; this build grants none.
    std::expected<std::string, std::string> invoke(std::string_view command, const std::string& argsJson) override {
        const auto args = nlohmann::json::parse(argsJson, nullptr, false);
        const std::string message = args.is_object() && args.contains("message") && args["message"].is_string()
                                        ? args["message"].get<std::string>()
                                        : "";
        if (command == "dialog.message") {
            app_->backend().showMessage(app_->config().productName, message, MessageLevel::Info);
            return "null";
        }
        return std::unexpected("Command " + std::string(command) + " not found");
    }

private:
    Application* app_ = nullptr;
};

}  // namespace

std::unique_ptr<Facility> makeDialogFacility() {
    return std::make_unique<DialogFacility>();
}

}  // namespace kavora::shell
