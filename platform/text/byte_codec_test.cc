/*
 * Checks the byte encoding against literal hex, so that a change of byte order or layout shows
 * even when writing and reading change together. The fixed-offset functions and the sequential
 * writer and reader are run on the same values and read each other's output. The remaining tests
 * drive the writer and reader into their failures and check that these last.
 */
#include "platform/text/byte_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// Two lower-case digits for each byte, the high half first, in memory order: 0x1234 stored lowest
// byte first shows as "3412".
std::string Hex(std::span<const std::uint8_t> bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    text += "0123456789abcdef"[byte >> 4];
    text += "0123456789abcdef"[byte & 15];
  }
  return text;
}

// The fields of a record at fixed offsets and the same fields in sequence are one encoding: the
// bytes are the same, lowest first, and each reads back what the other wrote.
TEST(ByteCodecTest, FixedOffsetsAndSequenceWriteTheSameLittleEndianBytes) {
  struct Case {
    std::uint16_t u16;
    std::int32_t i32;
    std::uint32_t u32;
    const char* bytes;
  };
  const Case cases[] = {
      {0, 0, 0, "00000000000000000000"},
      {0x1234, 0x01020304, 0xA1B2C3D4, "341204030201d4c3b2a1"},
      {0xFFFF, -1, 0xFFFFFFFF, "ffffffffffffffffffff"},
      {0x8000, std::numeric_limits<std::int32_t>::min(), 0x80000000, "00800000008000000080"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    std::uint8_t fixed[10] = {};
    PutU16(fixed, c.u16);
    // The offsets 0, 2 and 6 leave no gap between the fields, which is why the sequence can match
    // byte for byte.
    PutI32(fixed + 2, c.i32);
    PutU32(fixed + 6, c.u32);
    std::uint8_t sequence[10] = {};
    ByteWriter writer(sequence);
    writer.U16(c.u16);
    writer.I32(c.i32);
    writer.U32(c.u32);
    ASSERT_TRUE(writer.ok());
    EXPECT_EQ(Hex(fixed), c.bytes);
    EXPECT_EQ(Hex(sequence), c.bytes);

    // Each side reads the other's bytes: the reader takes the fixed record, the Get functions take
    // the sequence.
    ByteReader reader(fixed);
    EXPECT_EQ(reader.U16(), c.u16);
    EXPECT_EQ(reader.I32(), c.i32);
    EXPECT_EQ(reader.U32(), c.u32);
    EXPECT_EQ(reader.left(), 0u);
    EXPECT_EQ(GetU16(sequence), c.u16);
    EXPECT_EQ(GetI32(sequence + 2), c.i32);
    EXPECT_EQ(GetU32(sequence + 6), c.u32);
  }
}

TEST(ByteCodecTest, SixtyFourBitValuesRoundTripInSequence) {
  std::uint8_t bytes[16];
  ByteWriter writer(bytes);
  writer.U64(0x0102030405060708u);
  // The lowest value has only its top bit set, so its 80 comes last of the eight bytes.
  writer.I64(std::numeric_limits<std::int64_t>::min());
  ASSERT_TRUE(writer.ok());
  EXPECT_EQ(Hex(bytes), "08070605040302010000000000000080");
  ByteReader reader(bytes);
  EXPECT_EQ(reader.U64(), 0x0102030405060708u);
  EXPECT_EQ(reader.I64(), std::numeric_limits<std::int64_t>::min());
}

// A string field keeps N bytes whatever its length, zero after the text; a damaged length byte
// never reads past the field.
TEST(ByteCodecTest, AStringFieldIsALengthByteAndItsBytesZeroPadded) {
  std::uint8_t field[1 + 5];
  // Filled with a value other than zero, so that the zeros after "ab" must come from PutString.
  std::fill(std::begin(field), std::end(field), 0xEE);
  PutString(field, FixedString<5>("ab"));
  EXPECT_EQ(Hex(field), "026162000000");
  EXPECT_EQ(GetString<5>(field), "ab");
  EXPECT_TRUE(HoldsString(field, FixedString<5>("ab")));
  EXPECT_FALSE(HoldsString(field, FixedString<5>("abc")));
  // A length of 200 is clamped to the field's 5 bytes.
  field[0] = 200;
  EXPECT_EQ(GetString<5>(field).size(), 5u);
  // With the clamped length the zero padding counts as text, so the match needs all five bytes;
  // the explicit 5 keeps the view from ending at the first zero.
  EXPECT_TRUE(HoldsString(field, FixedString<5>(std::string_view("ab\0\0\0", 5))));
}

TEST(ByteCodecTest, AWriteThatDoesNotFitWritesNothingAndEveryLaterOneToo) {
  std::uint8_t bytes[6] = {};
  ByteWriter writer(bytes);
  writer.U32(0x11111111);
  writer.U32(0x22222222);  // 4 bytes into 2 left
  EXPECT_FALSE(writer.ok());
  writer.U8(0x33);  // would fit, but the writer has failed
  EXPECT_EQ(writer.size(), 4u);
  EXPECT_EQ(Hex(bytes), "111111110000");

  std::uint8_t text[300];
  ByteWriter strings(text);
  strings.String8("abc");
  EXPECT_TRUE(strings.ok());
  EXPECT_EQ(Hex(strings.written()), "03616263");
  // The patch replaces the length byte along with the text and leaves the size at 4.
  strings.PatchU32(0, 0x64636261);
  EXPECT_EQ(Hex(strings.written()), "61626364");
  // 296 bytes are still free, so it is the 255-byte limit that refuses this text and not the room.
  strings.String8(std::string(256, 'x'));
  EXPECT_FALSE(strings.ok()) << "a String8 holds at most 255 bytes";
  EXPECT_EQ(strings.size(), 4u);
}

TEST(ByteCodecTest, AReadPastTheEndFailsOnceAndEveryLaterReadGivesNothing) {
  const std::uint8_t bytes[] = {0x05, 'a', 'b', 'c', 0x07};
  ByteReader reader(bytes);
  EXPECT_EQ(reader.String8(), "");  // 5 bytes claimed, 4 there
  EXPECT_FALSE(reader.ok());
  EXPECT_EQ(reader.reason(), "cut short");
  reader.Fail("something else");
  EXPECT_EQ(reader.reason(), "cut short") << "the first failure is kept";
  EXPECT_EQ(reader.U8(), 0u);

  ByteReader named(bytes);
  // The cut-short read gives empty text, which passes the length check, so the first reason
  // stands.
  EXPECT_EQ(named.String8<3>("a name"), "");
  EXPECT_EQ(named.reason(), "cut short");
  const std::uint8_t long_name[] = {0x04, 'a', 'b', 'c', 'd'};
  ByteReader too_long(long_name);
  EXPECT_EQ(too_long.String8<3>("a name"), "");
  EXPECT_EQ(too_long.reason(), "a name longer than 3 bytes");
  ByteReader counted(long_name);
  // The largest 64-bit value shows that the number is joined in full, all 20 digits.
  counted.Fail("a MAC of ", 18446744073709551615u, " bytes");
  EXPECT_EQ(counted.reason(), "a MAC of 18446744073709551615 bytes");
}

}  // namespace
