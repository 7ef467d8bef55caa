/*
 * Runs RecordWriter and RecordReader against a fake file system whose log, read counts and
 * injected write failures show how many file operations a stream makes, not only which bytes come
 * out. The fixture owns two blocks of three records, and each open stream borrows one until it is
 * closed or destroyed. A file with a header is written and read header first, and the reader needs
 * BeginRecords between the header and its first record. Expected contents come from Record(), so a
 * record out of place shows in its text.
 */
#include "platform/files/record_stream.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/fake_file_system.h"

namespace platform {
namespace {

using testing_support::FakeFileSystem;

// Records of 5 bytes through a block of three, so that a few records cross block edges; a header
// of 7 bytes, not a whole record, so that records after it are found by bytes.
constexpr std::size_t kRecordSize = 5;
constexpr std::size_t kHeaderSize = 7;
const std::string kHeader = "HEADER!";

// The digit is the index modulo 10 and the letters are the index modulo 26, so Record(3) is
// "3dddd" and Record(12) is "2mmmm". Two records have the same text only when their indexes differ
// by a multiple of 130.
std::string Record(int index) {
  std::string record(kRecordSize, static_cast<char>('a' + index % 26));
  record[0] = static_cast<char>('0' + index % 10);
  return record;
}

std::string Records(int count) {
  std::string bytes;
  for (int i = 0; i < count; ++i) bytes += Record(i);
  return bytes;
}

// The pointer goes into the string's own storage. Bytes(Record(i)) is therefore good only inside
// the call it is passed to, because the temporary string ends with the full expression.
const std::uint8_t* Bytes(const std::string& text) { return reinterpret_cast<const std::uint8_t*>(text.data()); }
std::string Text(const std::uint8_t* bytes, std::size_t size) { return std::string(reinterpret_cast<const char*>(bytes), size); }

class RecordStreamTest : public ::testing::Test {
 protected:
  FakeFileSystem fs_;
  StaticRecordBlock<3 * kRecordSize> block_;
  // For tests that need a second stream open while block_ is lent out.
  StaticRecordBlock<3 * kRecordSize> other_block_;
};

TEST_F(RecordStreamTest, ReadsBackWhatItWroteABlockAtATimeWithOrWithoutAHeader) {
  for (bool header : {false, true}) {
    // No records, a part of a block, exactly one block, one record over, and two full blocks with
    // one over.
    for (int count : {0, 1, 2, 3, 4, 7}) {
      SCOPED_TRACE(testing::Message() << "header " << header << ", " << count << " records");
      // The twelve rounds share one file system, so writes logged by an earlier round would
      // otherwise be counted in this one.
      fs_.log.clear();
      {
        RecordWriter writer;
        ASSERT_EQ(header ? writer.CreateWithHeader("f.dat", kRecordSize, block_)
                         : writer.Create("f.dat", kRecordSize, block_),
                  kDosOk);
        if (header) {
          ASSERT_EQ(writer.WriteHeader(Bytes(kHeader), kHeaderSize), kDosOk);
        }
        for (int i = 0; i < count; ++i) {
          // Half of them encoded in place, half copied in.
          if (i % 2 == 0) {
            ASSERT_EQ(writer.Add(Bytes(Record(i))), kDosOk);
          } else {
            std::uint8_t* place = writer.Next();
            ASSERT_NE(place, nullptr);
            Record(i).copy(reinterpret_cast<char*>(place), kRecordSize);
          }
        }
        ASSERT_EQ(writer.Flush(), kDosOk);
        ASSERT_EQ(writer.Sync(), kDosOk);
        ASSERT_EQ(writer.Close(), kDosOk);
      }
      EXPECT_EQ(fs_.Get("f.dat"), (header ? kHeader : "") + Records(count));
      // A write for each full block, then one for the rest (empty or not), then the sync.
      std::vector<std::string> expected;
      if (header) expected.push_back("write f.dat 7");
      // A full block is written only when another record needs room, so the last block, even a
      // full one, is left to Flush. Hence the loop runs while more than 3 are left: 7 records give
      // two writes of 15 bytes here, 3 records give none.
      for (int left = count; left > 3; left -= 3) expected.push_back("write f.dat 15");
      // What Flush writes: 3 records leave (2 % 3 + 1) * 5 = 15 bytes, 4 leave 5, and an empty
      // file still gets a write of 0 bytes.
      expected.push_back("write f.dat " + std::to_string(count == 0 ? 0 : ((count - 1) % 3 + 1) * 5));
      EXPECT_EQ(fs_.Logged("write "), expected);
      EXPECT_EQ(fs_.Logged("sync "), std::vector<std::string>{"sync f.dat"});

      // A partial record at the end is not read.
      fs_.Put("f.dat", fs_.Get("f.dat") + "xy");
      const int reads_before = fs_.reads("f.dat");
      RecordReader reader;
      ASSERT_EQ(header ? reader.OpenWithHeader("f.dat", kRecordSize, block_)
                       : reader.Open("f.dat", kRecordSize, block_),
                kDosOk);
      if (header) {
        std::uint8_t read_header[kHeaderSize];
        std::size_t got = 0;
        ASSERT_EQ(reader.ReadHeader(read_header, kHeaderSize, got), kDosOk);
        EXPECT_EQ(Text(read_header, got), kHeader);
        reader.BeginRecords();
      }
      // With the header and 7 records the file has 7 + 35 + 2 = 44 bytes; the 37 after the header
      // make 7 whole records, and the two odd bytes are dropped.
      EXPECT_EQ(reader.record_count(), count);
      int error = kDosOk;
      for (int i = 0; i < count; ++i) {
        const std::uint8_t* record = reader.NextBytes(error);
        ASSERT_NE(record, nullptr) << i;
        EXPECT_EQ(Text(record, kRecordSize), Record(i));
        EXPECT_EQ(reader.IndexOf(record), i);
      }
      EXPECT_TRUE(reader.at_end());
      // The end and a failure both give a null pointer; only the error tells them apart.
      EXPECT_EQ(reader.NextBytes(error), nullptr);
      EXPECT_EQ(error, kDosOk);
      // The division rounds up: 0 records need no read, 3 need one, 4 need two and 7 need three.
      // The header takes one read of its own, and finding the end takes none.
      EXPECT_EQ(fs_.reads("f.dat") - reads_before, (header ? 1 : 0) + (count + 2) / 3) << "a read a block";
      fs_.Put("f.dat", "");
    }
  }
}

TEST_F(RecordStreamTest, NextBlockAndSeekWalkTheRecordsAfterTheHeader) {
  fs_.Put("f.dat", kHeader + Records(8));
  RecordReader reader;
  ASSERT_EQ(reader.OpenWithHeader("f.dat", kRecordSize, block_), kDosOk);
  std::uint8_t header[kHeaderSize];
  std::size_t got = 0;
  ASSERT_EQ(reader.ReadHeader(header, kHeaderSize, got), kDosOk);
  reader.BeginRecords();
  ASSERT_EQ(reader.record_count(), 8);

  int error = kDosOk;
  // Record 4 starts at byte 7 + 4 * 5 = 27. The block is filled from the record sought, not from a
  // multiple of three, so it holds records 4 to 6.
  ASSERT_EQ(reader.Seek(4), kDosOk);
  std::int32_t count = 0;
  const std::uint8_t* records = reader.NextBlock(count, error);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(Text(records, 3 * kRecordSize), Record(4) + Record(5) + Record(6));
  EXPECT_EQ(reader.IndexOf(records + kRecordSize), 5);
  // The rest of a block, then the next one.
  ASSERT_EQ(reader.Seek(2), kDosOk);
  EXPECT_EQ(Text(reader.NextBytes(error), kRecordSize), Record(2));
  // NextBytes filled the block with records 2 to 4 and gave out the first, so two are left before
  // the next block has to be read.
  records = reader.NextBlock(count, error);
  ASSERT_EQ(count, 2);
  EXPECT_EQ(Text(records, 2 * kRecordSize), Record(3) + Record(4));
  records = reader.NextBlock(count, error);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(Text(records, 3 * kRecordSize), Record(5) + Record(6) + Record(7));
  EXPECT_EQ(reader.NextBlock(count, error), nullptr);
  EXPECT_EQ(count, 0);
  // Past the end is the end.
  ASSERT_EQ(reader.Seek(20), kDosOk);
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(error, kDosOk);
}

TEST_F(RecordStreamTest, AFileCutShortWhileReadIsAFailedReadNeverAShorterWalk) {
  fs_.Put("f.dat", Records(7));
  RecordReader reader;
  ASSERT_EQ(reader.Open("f.dat", kRecordSize, block_), kDosOk);
  int error = kDosOk;
  // Brings records 0 to 2 into the block while the file still has its full length.
  ASSERT_NE(reader.NextBytes(error), nullptr);
  fs_.Put("f.dat", Records(5));  // the same file, shorter than its length at the open
  const FileFailure before = LastFileFailure();
  // Records 1 and 2 are already in the block, so the shorter file does not matter to them yet.
  for (int i = 1; i < 3; ++i) ASSERT_NE(reader.NextBytes(error), nullptr) << i;
  // The next block should be records 3 to 5, 15 bytes, but only 10 remain. Records 3 and 4 are
  // still in the file, yet the whole block fails.
  EXPECT_EQ(reader.NextBytes(error), nullptr);
  EXPECT_EQ(error, kDosReadPastEnd);
  EXPECT_TRUE(reader.cut_short());
  // The caller says which file it was: the stream notes nothing of its own.
  EXPECT_EQ(LastFileFailure().error, before.error);
  EXPECT_STREQ(LastFileFailure().text, before.text);
  // Nothing more is given after a failure.
  error = kDosOk;
  EXPECT_TRUE(reader.at_end());
  EXPECT_EQ(reader.NextBytes(error), nullptr);
  EXPECT_EQ(error, kDosOk);
}

TEST_F(RecordStreamTest, ABlockIsLentToOneOpenStreamAtATime) {
  fs_.Put("f.dat", Records(2));
  RecordReader first;
  ASSERT_EQ(first.Open("f.dat", kRecordSize, block_), kDosOk);
  RecordReader second;
  EXPECT_EQ(second.Open("f.dat", kRecordSize, block_), kDosTooManyOpenFiles);
  RecordWriter writer;
  EXPECT_EQ(writer.Create("g.dat", kRecordSize, block_), kDosTooManyOpenFiles);
  EXPECT_FALSE(fs_.Has("g.dat")) << "nothing is created without a block";
  EXPECT_EQ(second.Open("f.dat", kRecordSize, other_block_), kDosOk);
  EXPECT_EQ(first.Close(), kDosOk);
  // The reader is still open on other_block_. Opening it again gives that block back, which is why
  // the writer below can borrow it.
  EXPECT_EQ(second.Open("f.dat", kRecordSize, block_), kDosOk) << "given back at Close";
  {
    RecordWriter ended;
    ASSERT_EQ(ended.Create("g.dat", kRecordSize, other_block_), kDosOk);
  }
  EXPECT_EQ(writer.Create("g.dat", kRecordSize, other_block_), kDosOk) << "given back when a writer ends";
  // A file that does not open keeps nothing lent.
  RecordReader missing;
  // The block is checked before the file is looked for, so a missing file is not reported while
  // the block is lent out.
  EXPECT_EQ(missing.Open("none.dat", kRecordSize, block_), kDosTooManyOpenFiles);
  EXPECT_EQ(second.Close(), kDosOk);
  EXPECT_EQ(missing.Open("none.dat", kRecordSize, block_), kDosFileNotFound);
  EXPECT_EQ(first.Open("f.dat", kRecordSize, block_), kDosOk);
}

TEST_F(RecordStreamTest, AfterAFailedWriteEveryCallGivesThatFailure) {
  // Writes count from 1, and the header is the first.
  fs_.FailWrite(2);  // the first full block
  RecordWriter writer;
  ASSERT_EQ(writer.CreateWithHeader("f.dat", kRecordSize, block_), kDosOk);
  ASSERT_EQ(writer.WriteHeader(Bytes(kHeader), kHeaderSize), kDosOk);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(writer.Add(Bytes(Record(i))), kDosOk);
  // The first three records only fill the block. The fourth needs room, which causes the write
  // that fails.
  EXPECT_EQ(writer.Add(Bytes(Record(3))), kDosDiskWrite);
  EXPECT_EQ(writer.Next(), nullptr);
  EXPECT_EQ(writer.Flush(), kDosDiskWrite);
  EXPECT_EQ(writer.Sync(), kDosDiskWrite);
  EXPECT_TRUE(fs_.Logged("sync").empty()) << "a failed file is not synced";
  // Close reports its own result, not the earlier failure. That one stays in error(), which can
  // still be asked after the file is closed.
  EXPECT_EQ(writer.Close(), kDosOk);
  EXPECT_FALSE(writer.is_open());
  EXPECT_EQ(writer.error(), kDosDiskWrite);
  EXPECT_EQ(fs_.Logged("write f.dat"), (std::vector<std::string>{"write f.dat 7", "write f.dat 15 failed"}));
}

}  // namespace
}  // namespace platform
