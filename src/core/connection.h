// Binding the server: zel_connect and zel_disconnect.
#pragma once

#include <cstdint>

#include "middleware/middleware.h"

namespace zel_dotnet {
namespace core {

// The prefix of every server name: the remote interface's class.
extern const char* const kServerClassPrefix;  // "com.sarvel.zel.ZELServer:"

// Binds the service named by `address`, with the class prefix put in front
// unless it already starts with it. Only a service is taken, and only then
// does `server` change (releasing what it held). Answers whether this bind
// took a server.
bool bind_server(mw::AutoRefBase& server, const mw::AString& address);

// 0 when the server "zel_server" at host:port is now bound; -1 when it could
// not be bound or a text is null (an earlier binding then stays in use and
// the connected flag keeps its value).
int32_t connect(const char* host, const char* port);
// Drops the binding; 0.
int32_t disconnect();

}  // namespace core
}  // namespace zel_dotnet
