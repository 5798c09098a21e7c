#pragma once
// An owner for a POSIX file descriptor.

#include <unistd.h>

#include "support/unique_handle.hpp"

namespace kavora::support {

// Closes the descriptor when it goes; -1 is "none".
using FileDescriptor = UniqueHandle<int, ::close, -1>;

}  // namespace kavora::support
