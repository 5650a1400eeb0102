#pragma once
// Internal to the engine editor channel: the few socket settings both ends share.

#include <string>

namespace qel::engine {

// Flags for every send(): a peer that has gone must give EPIPE, never a
// SIGPIPE that ends the process.
int SocketSendFlags();
// Non-blocking, closed on exec, no SIGPIPE where the platform has only the
// socket option for it. False with errno set when a setting failed.
bool PrepareSocket(int fd);
std::string ErrorText(int error);  // thread-safe text of an errno value
void CloseSocket(int& fd);         // closes and sets -1; ignores -1

}  // namespace qel::engine
