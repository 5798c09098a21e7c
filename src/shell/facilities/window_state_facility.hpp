#pragma once
// The window-state facility: restores each window's size, position and flags when it is ready, follows its
// moves and resizes, and saves them all when the application exits normally.

#include <memory>

#include "shell/facility.hpp"

namespace kavora::shell {

std::unique_ptr<Facility> makeWindowStateFacility();

}  // namespace kavora::shell
