#pragma once
// An owner for a Winsock socket. Winsock's header must come before windows.h, hence a header of its own.

#include <winsock2.h>
#include <ws2tcpip.h>

#include "support/unique_handle.hpp"

namespace kavora::support {

using Socket = UniqueHandle<SOCKET, closesocket, INVALID_SOCKET>;
using AddressList = UniquePtr<ADDRINFOW, FreeAddrInfoW>;

}  // namespace kavora::support
