/*
 * Turns a HOST:PORT text into a listening socket, waits there for one connection and returns its
 * descriptor, which the caller then owns. The addresses getaddrinfo finds are tried in turn until
 * one can be bound and listened on. The wait is cut into short slices with a look at the signals
 * after each, and the listener is closed once a connection is accepted.
 */
#include "platform/line/listener.h"

#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/process/exit.h"
#include "platform/time/wait_point.h"

namespace platform {

bool ParseListenAddress(const char* text, ListenAddress* address) {
  // The last colon divides host from port, since an IPv6 address has colons of its own.
  const char* colon = std::strrchr(text, ':');
  if (colon == nullptr) return false;
  const char* digits = colon + 1;
  long port = 0;
  for (const char* d = digits; *d != '\0'; ++d) {
    // Testing the bound before adding a digit keeps port at 655359 or less, so a long run of
    // digits cannot overflow it.
    if (*d < '0' || *d > '9' || port > 65535) return false;
    port = port * 10 + (*d - '0');
  }
  if (*digits == '\0' || port < 1 || port > 65535) return false;
  const char* host = text;
  std::size_t length = static_cast<std::size_t>(colon - text);
  if (length >= 2 && host[0] == '[' && host[length - 1] == ']') {  // [::1]:PORT
    ++host;
    length -= 2;
  }
  if (length >= sizeof address->host) return false;
  std::memcpy(address->host, host, length);
  address->host[length] = '\0';
  address->port = static_cast<int>(port);
  return true;
}

int AcceptOneCaller(const char* text, int port_number) {
  ListenAddress address;
  if (!ParseListenAddress(text, &address)) {
    std::fprintf(stderr, "QUIZLORD_COM%d: expected HOST:PORT with a port 1-65535, got '%s'\n", port_number,
                 text);
    return -1;
  }
  const char* name = address.host;
  char service[8];
  std::snprintf(service, sizeof service, "%d", address.port);
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE;
  addrinfo* found = nullptr;
  // A null host together with AI_PASSIVE gives the wildcard address, which is how ":2323" listens
  // on every interface.
  int rc = getaddrinfo(name[0] ? name : nullptr, service, &hints, &found);
  if (rc != 0) {
    std::fprintf(stderr, "QUIZLORD_COM%d: %s: %s\n", port_number, text, gai_strerror(rc));
    return -1;
  }
  int listener = -1;
  int error = 0;
  for (addrinfo* ai = found; ai != nullptr && listener < 0; ai = ai->ai_next) {
    // Non-blocking, so that a wait that ends early for no reason never blocks in accept.
    listener = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, ai->ai_protocol);
    if (listener < 0) continue;
    int one = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (bind(listener, ai->ai_addr, ai->ai_addrlen) != 0 || listen(listener, 1) != 0) {
      error = errno;
      close(listener);
      listener = -1;
    }
  }
  freeaddrinfo(found);
  if (listener < 0) {
    std::fprintf(stderr, "QUIZLORD_COM%d: cannot listen on %s: %s\n", port_number, text,
                 std::strerror(error));
    return -1;
  }
  int caller = -1;
  // A failed accept leaves caller negative, so the loop simply waits again.
  while (caller < 0) {
    // The caller's socket does not inherit the listener's O_NONBLOCK.
    if (WaitForDescriptor(listener, false, kAcceptCheckMs)) caller = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    CheckSignals();  // SIGTERM while nobody calls ends the program
  }
  close(listener);
  return caller;
}

}  // namespace platform
