// The bottom of the caller's line: a byte stream on file descriptors, one kind per kind of
// descriptor. Each moves bytes without waiting and tells whether the line is still there; the
// layers above it (platform/line/line_layer.h) and the wire that stacks them
// (platform/line/serial_wire.h) never touch a descriptor themselves.
//
//   SocketStream  a connected socket (a TCP caller, a BBS's socket): its end is a read of nothing
//                 or a peek that sees the peer gone.
//   DeviceStream  a terminal device (a serial port, a BBS's pseudo-terminal): put in raw mode at
//                 the UART's speed and frame; a serial port's carrier and CTS are its modem lines.
//   PipeStream    a pipe, or any other descriptor (a FIFO, a file): its end is the writer gone,
//                 once the bytes still in it are read.
// An inherited descriptor (standard input/output, one the BBS handed over) is a stream of the
// kind it turns out to be (StreamKindOf).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

class ByteStream {
 public:
  virtual ~ByteStream();
  ByteStream() = default;
  ByteStream(const ByteStream&) = delete;
  ByteStream& operator=(const ByteStream&) = delete;

  // Takes over the descriptors: their flags (and a terminal's modes) are kept for the program's
  // end (platform/line/caller_line.h), then the stream sets them up for its kind.
  void Open(int in_fd, int out_fd);
  // Closes the descriptors above 2 and forgets what was kept for them; a stream not open is left.
  void Close();
  bool is_open() const { return in_fd_ >= 0; }

  // Up to `max` bytes that have arrived, without waiting; 0 when none are there or the line is
  // gone. A read that shows the end of the line drops the carrier.
  std::size_t Read(std::uint8_t* bytes, std::size_t max);
  // True when a look at the line in the coarse millisecond `now_ms` (a read, or the check of
  // Carrier) found nothing to read, and nothing has been read since.
  bool NothingToReadAt(std::uint64_t now_ms) const;
  // Hands over up to `count` bytes without waiting; returns how many the line took. A line found
  // gone takes (and drops) them all.
  std::size_t Write(const std::uint8_t* bytes, std::size_t count);
  bool Carrier();
  virtual bool ClearToSend() { return true; }
  virtual void SetModemControl(bool, bool) {}
  // The UART's divisor latch (115200 / divisor bits per second) and line control register.
  virtual void SetDivisor(std::uint16_t) {}
  virtual void SetLineControl(std::uint8_t) {}
  // The descriptors to wait on, or -1 once the line is gone.
  int InputFd() const { return hung_up_ ? -1 : in_fd_; }
  int OutputFd() const { return hung_up_ ? -1 : out_fd_; }
  bool hung_up() const { return hung_up_; }
  // False when a drop of the carrier is only seen by asking the modem lines.
  virtual bool CarrierDropWakes() const { return true; }

 protected:
  virtual void SetUp() = 0;  // at Open, after the descriptors' state was kept
  virtual std::ptrdiff_t ReadSome(std::uint8_t* bytes, std::size_t max);
  virtual std::ptrdiff_t WriteSome(const std::uint8_t* bytes, std::size_t count);
  // Whether a read that finds bytes or none tells all CheckLine would (false where the carrier
  // is a modem line).
  virtual bool ReadsShowTheLine() const { return true; }
  // Whether a read of 0 bytes is the end of the line (on a raw terminal it is no byte yet).
  virtual bool EmptyReadEnds() const { return true; }
  // Asks the kernel whether the line is still there (and a serial port for its modem lines);
  // a look that sees nothing to read says so (NoteNothingToRead).
  virtual void CheckLine() = 0;
  void NoteNothingToRead();
  // A descriptor polled as hung up ends the line; a pipe's bytes still in it (`data_left`
  // counts) keep it until they are read.
  void CheckHangUp(bool data_left_counts);
  void HangUp();

  int in_fd_ = -1;
  int out_fd_ = -1;
  bool carrier_ = false;

 private:
  // The line's state is known as of now, and whether it had anything to read.
  void NoteLineChecked(bool nothing_to_read);

  bool hung_up_ = false;
  bool checked_ = false;
  std::uint64_t checked_ms_ = 0;
  bool nothing_to_read_ = false;  // at checked_ms_
};

class SocketStream : public ByteStream {
 protected:
  void SetUp() override;
  std::ptrdiff_t ReadSome(std::uint8_t* bytes, std::size_t max) override;
  std::ptrdiff_t WriteSome(const std::uint8_t* bytes, std::size_t count) override;
  void CheckLine() override { NoticeEnd(); }

 private:
  void NoticeEnd();  // the peer has gone: carrier down
};

class PipeStream : public ByteStream {
 protected:
  void SetUp() override;
  void CheckLine() override { CheckHangUp(true); }
};

class DeviceStream : public ByteStream {
 public:
  bool ClearToSend() override;
  void SetModemControl(bool dtr, bool rts) override;
  void SetDivisor(std::uint16_t divisor) override;
  void SetLineControl(std::uint8_t line_control) override;
  bool CarrierDropWakes() const override { return !modem_lines_ || hung_up(); }

 protected:
  void SetUp() override;
  bool ReadsShowTheLine() const override { return !modem_lines_; }
  bool EmptyReadEnds() const override { return false; }
  void CheckLine() override;

 private:
  void ApplyTermios();

  bool modem_lines_ = false;  // TIOCMGET works (a real serial port, not a pty)
  bool cts_ = true;
  std::uint16_t divisor_ = 12;
  std::uint8_t line_control_ = 0x03;
};

enum class StreamKind { kSocket, kDevice, kPipe };
// What kind of stream descriptor `fd` is.
StreamKind StreamKindOf(int fd);

}  // namespace platform
