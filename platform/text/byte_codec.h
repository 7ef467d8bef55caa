// Little-endian integers and length-prefixed strings in binary records and packets, one encoding
// for both uses: at fixed offsets of a record (Put*/Get*, beside each record's layout) and in
// sequence through a buffer (ByteWriter, ByteReader). A record or a packet is read and written
// field by field, never by copying a struct.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "platform/text/fixed_string.h"

// ---------------------------------------------------------------------------------------------
// At fixed offsets

// The sizeof(T) bytes of `value`, lowest first.
template <std::unsigned_integral T>
void PutLittleEndian(std::uint8_t* out, T value) {
  for (std::size_t i = 0; i < sizeof(T); ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
template <std::unsigned_integral T>
T GetLittleEndian(const std::uint8_t* in) {
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<T>(value | static_cast<T>(in[i]) << (8 * i));
  return value;
}

inline void PutU16(std::uint8_t* out, std::uint16_t value) { PutLittleEndian(out, value); }
inline void PutU32(std::uint8_t* out, std::uint32_t value) { PutLittleEndian(out, value); }
inline void PutI32(std::uint8_t* out, std::int32_t value) { PutU32(out, static_cast<std::uint32_t>(value)); }
inline std::uint16_t GetU16(const std::uint8_t* in) { return GetLittleEndian<std::uint16_t>(in); }
inline std::uint32_t GetU32(const std::uint8_t* in) { return GetLittleEndian<std::uint32_t>(in); }
inline std::int32_t GetI32(const std::uint8_t* in) { return static_cast<std::int32_t>(GetU32(in)); }

// A string field of a record: one length byte, then N text bytes (zero after the used length).
template <std::size_t N>
void PutString(std::uint8_t* out, const FixedString<N>& text) {
  out[0] = static_cast<std::uint8_t>(text.size());
  std::memset(out + 1, 0, N);
  std::memcpy(out + 1, text.data(), text.size());
}

// A corrupt length byte is clamped to the field, so the read never leaves it.
template <std::size_t N>
FixedString<N> GetString(const std::uint8_t* in) {
  std::size_t length = in[0] < N ? in[0] : N;
  FixedString<N> text;
  text.Assign(std::string_view(reinterpret_cast<const char*>(in + 1), length));
  return text;
}

// Whether the field GetString<N> reads holds `text`, compared where it stands (a scan looks at the
// names of many records without decoding them).
template <std::size_t N>
bool HoldsString(const std::uint8_t* in, const FixedString<N>& text) {
  const std::size_t length = in[0] < N ? in[0] : N;
  return length == text.size() && std::memcmp(in + 1, text.data(), length) == 0;
}

// The 32-bit FNV-1a hash of `size` bytes: the check small records carry against torn writes.
inline std::uint32_t Fnv1a(const std::uint8_t* bytes, std::size_t size) {
  std::uint32_t hash = 2166136261u;
  for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
  return hash;
}

// ---------------------------------------------------------------------------------------------
// In sequence

// Why a read in sequence failed: "cut short", or the reason a decoder gave.
using DecodeReason = FixedString<80>;

// Appends to a caller's buffer; once something does not fit, nothing more is written and ok()
// stays false.
class ByteWriter {
 public:
  explicit ByteWriter(std::span<std::uint8_t> buffer) : buffer_(buffer) {}

  void U8(std::uint8_t value);
  void U16(std::uint16_t value) { Put(value); }
  void U32(std::uint32_t value) { Put(value); }
  void U64(std::uint64_t value) { Put(value); }
  void I16(std::int16_t value) { U16(static_cast<std::uint16_t>(value)); }
  void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
  void I64(std::int64_t value) { U64(static_cast<std::uint64_t>(value)); }
  void Bytes(std::string_view bytes);
  void String8(std::string_view text);  // a length byte and the text; longer than 255 bytes: not ok
  // Counts the next `count` bytes of the buffer, already in place, as written.
  void Keep(std::size_t count);
  // Overwrites the 4 bytes at `offset` (already written).
  void PatchU32(std::size_t offset, std::uint32_t value);

  bool ok() const { return ok_; }
  std::size_t size() const { return size_; }
  std::size_t room() const { return buffer_.size() - size_; }
  std::span<const std::uint8_t> written() const { return buffer_.first(size_); }

 private:
  template <std::unsigned_integral T>
  void Put(T value) {
    if (std::uint8_t* at = Take(sizeof(T))) PutLittleEndian(at, value);
  }
  std::uint8_t* Take(std::size_t count);  // nullptr when it does not fit

  std::span<std::uint8_t> buffer_;
  std::size_t size_ = 0;
  bool ok_ = true;
};

// Reads from bytes held by the caller; the first failure is kept (reason()) and every later
// read fails too, giving zeros and empty text.
class ByteReader {
 public:
  explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  std::uint8_t U8() { return Get<std::uint8_t>(); }
  std::uint16_t U16() { return Get<std::uint16_t>(); }
  std::uint32_t U32() { return Get<std::uint32_t>(); }
  std::uint64_t U64() { return Get<std::uint64_t>(); }
  std::int16_t I16() { return static_cast<std::int16_t>(U16()); }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
  // `count` bytes as they stand (valid while the bytes are).
  std::string_view Bytes(std::size_t count);
  // A String8 as it stands in the bytes (valid while they are).
  std::string_view String8();
  // A String8 into a field: longer than N fails with "`what` longer than N bytes".
  template <std::size_t N>
  FixedString<N> String8(const char* what) {
    std::string_view text = String8();
    if (text.size() > N) Fail(what, " longer than ", N, " bytes");
    return ok() ? FixedString<N>(text) : FixedString<N>();
  }

  // Keeps the first failure only. The parts are joined, the number in decimal.
  void Fail(std::string_view reason);
  void Fail(std::string_view a, std::string_view b, std::uint64_t number, std::string_view c = {});
  void Fail(std::string_view a, std::uint64_t number, std::string_view c) { Fail(a, {}, number, c); }

  bool ok() const { return reason_.empty(); }
  const DecodeReason& reason() const { return reason_; }
  std::size_t left() const { return bytes_.size() - at_; }
  std::size_t at() const { return at_; }

 private:
  template <std::unsigned_integral T>
  T Get() {
    const std::uint8_t* at = Take(sizeof(T));
    return at != nullptr ? GetLittleEndian<T>(at) : T{0};
  }
  const std::uint8_t* Take(std::size_t count);  // nullptr (and "cut short") past the end

  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
  DecodeReason reason_;
};
