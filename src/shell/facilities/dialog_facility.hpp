#pragma once
// The dialog facility: native message and confirmation dialogs on request of the shell's bridge commands, which
// the access table of this build refuses to pages. It leaves the page's alert, confirm and prompt alone: those
// are the webview's own modal dialogs.

#include <memory>

#include "shell/facility.hpp"

namespace kavora::shell {

std::unique_ptr<Facility> makeDialogFacility();

}  // namespace kavora::shell
