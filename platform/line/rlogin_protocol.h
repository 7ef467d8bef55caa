// The RLogin protocol (RFC 1282) over a caller's byte stream, once its handshake is done (the
// game server reads that before the door starts): the caller's keys pass as they are, except the
// client's window-size messages, which never reach the game. A window-size message is the
// cookie 0xFF 0xFF 's' 's' and eight bytes (rows, columns, x and y pixels, two bytes each); it is
// taken out whole, also when it comes split across reads. 0xFF bytes that do not begin a cookie
// are the caller's own and pass. Sent data goes out as it is: RLogin has no escapes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/line/line_layer.h"

namespace platform {

class RloginProtocol : public LineLayer {
 public:
  static constexpr std::uint8_t kCookie[4] = {0xFF, 0xFF, 's', 's'};
  static constexpr int kWindowSizeBytes = 8;

  // Back to a new connection.
  void Reset() {
    matched_ = 0;
    skipping_ = 0;
  }
  // Takes the window-size messages out of `count` received bytes, in place; returns how many
  // bytes are left at the front. The first bytes of a cookie at the end are held until the next
  // call shows whether they are one; when they are not, they come out then, before that call's
  // bytes: `bytes` must have room for HeldMax() bytes beyond `count`.
  std::size_t Receive(std::uint8_t* bytes, std::size_t count) override;
  int HeldMax() const override { return 3; }

 private:
  int matched_ = 0;   // bytes of the cookie seen so far, held
  int skipping_ = 0;  // bytes of a window size still to drop
};

}  // namespace platform
