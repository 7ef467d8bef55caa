// The TCP listener under a socket stream (platform/line/byte_stream.h): "listen:HOST:PORT" and
// "telnet:HOST:PORT" wait here for one caller, who then has the line; the listener is closed.
#pragma once

namespace platform {

// HOST:PORT: HOST is a name or an address ("[::1]" for IPv6, nothing for every address); PORT a
// decimal number 1-65535.
struct ListenAddress {
  char host[256] = {};
  int port = 0;
};
// False when `text` is not HOST:PORT with such a port (a service name is not taken either).
bool ParseListenAddress(const char* text, ListenAddress* address);

// How often the wait for a caller looks for a signal that ends the program.
inline constexpr int kAcceptCheckMs = 200;

// Listens on HOST:PORT (`text`) and returns the first caller's connected socket, or -1 with a
// message on standard error naming QUIZLORD_COMn (`port_number`) when the address is no
// HOST:PORT or cannot be listened on. The wait goes through the wait point
// (WaitForDescriptor, platform/time/wait_point.h); a SIGTERM while nobody calls ends the program.
int AcceptOneCaller(const char* text, int port_number);

}  // namespace platform
