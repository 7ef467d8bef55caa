/*
 * Both classes move through their bytes by Take, which checks the space left and advances the
 * position in one step. A failure is remembered, in ok_ for the writer and in a non-empty reason_
 * for the reader, and Take then refuses every later call, so a caller can check once after a whole
 * run of fields.
 */
#include "platform/text/byte_codec.h"

#include "platform/text/decimal_text.h"

std::uint8_t* ByteWriter::Take(std::size_t count) {
  if (!ok_ || count > room()) {
    ok_ = false;
    return nullptr;
  }
  std::uint8_t* at = buffer_.data() + size_;
  size_ += count;
  return at;
}

void ByteWriter::U8(std::uint8_t value) {
  if (std::uint8_t* at = Take(1)) *at = value;
}

void ByteWriter::Bytes(std::string_view bytes) {
  // An empty view may have a null pointer, which memcpy must not be given even for 0 bytes.
  if (std::uint8_t* at = Take(bytes.size()); at != nullptr && !bytes.empty()) {
    std::memcpy(at, bytes.data(), bytes.size());
  }
}

void ByteWriter::Keep(std::size_t count) { Take(count); }

void ByteWriter::String8(std::string_view text) {
  if (text.size() > 255) {
    ok_ = false;
    return;
  }
  U8(static_cast<std::uint8_t>(text.size()));
  Bytes(text);
}

void ByteWriter::PatchU32(std::size_t offset, std::uint32_t value) {
  if (!ok_ || offset + 4 > size_) return;
  PutU32(buffer_.data() + offset, value);
}

const std::uint8_t* ByteReader::Take(std::size_t count) {
  if (!ok()) return nullptr;
  if (count > left()) {
    Fail("cut short");
    return nullptr;
  }
  const std::uint8_t* at = bytes_.data() + at_;
  at_ += count;
  return at;
}

std::string_view ByteReader::Bytes(std::size_t count) {
  const std::uint8_t* at = Take(count);
  return at != nullptr ? std::string_view(reinterpret_cast<const char*>(at), count) : std::string_view();
}

// When the length byte itself is missing, U8 gives 0 and Bytes still returns empty text, because
// Take refuses after a failure.
std::string_view ByteReader::String8() {
  std::uint8_t length = U8();
  return Bytes(length);
}

void ByteReader::Fail(std::string_view reason) {
  if (ok()) reason_ = reason;
}

void ByteReader::Fail(std::string_view a, std::string_view b, std::uint64_t number, std::string_view c) {
  if (!ok()) return;
  // The joined text is cut at the 80 bytes of DecodeReason.
  reason_ = a;
  reason_.Append(b);
  reason_.Append(DecimalText(number));
  reason_.Append(c);
}
