#include "shell/facilities/dialog_facility.hpp"

#include <nlohmann/json.hpp>

#include "shell/application.hpp"

namespace kavora::shell {
namespace {

// alert() sends its request and leaves a refusal unhandled; confirm() returns the request's promise.
constexpr const char* dialogScript = R"js((invoke) => {
    window.alert = function alert(message) {
      invoke("dialog.message", { message: String(message), kind: "info" });
    };
    window.confirm = function confirm(message) {
      return invoke("dialog.confirm", { message: String(message), kind: "info" });
    };
  })js";

class DialogFacility final : public Facility {
public:
    std::string_view name() const override { return "dialog"; }
    std::string pageScript() const override { return dialogScript; }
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

std::unique_ptr<Facility> makeDialogFacility() { return std::make_unique<DialogFacility>(); }

}  // namespace kavora::shell
