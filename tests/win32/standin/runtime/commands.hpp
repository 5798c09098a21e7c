#pragma once
// The test hooks' command language (see README.md): one command in, one reply out, run on the UI thread.

#include <string>
#include <string_view>

namespace kavora::standin {

std::string runCommand(std::string_view command);

}  // namespace kavora::standin
