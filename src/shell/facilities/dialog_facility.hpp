#pragma once
// The dialog facility: native message and confirmation dialogs on request of pages. Its page script replaces
// the page's alert and confirm with bridge requests, which the access table of this build refuses.

#include <memory>

#include "shell/facility.hpp"

namespace kavora::shell {

std::unique_ptr<Facility> makeDialogFacility();

}  // namespace kavora::shell
