/*
 * Turns a board's state into text lines and back through one table of keys, so reading and writing
 * agree on key names and number forms. ReadBoardState parses the text first and then, when asked,
 * lays the binary record over it, since that record is judged against the incarnation and queued
 * number just read. WriteBoardState replaces the text whole; WriteQueuedPacket overwrites the
 * binary record alone. ForgetQueuedPacket has to precede a state whose queued number goes down, or
 * the old record would win at the next read.
 */
#include "game/league/board/board_state.h"

#include <cstring>
#include <iterator>
#include <string_view>

#include "game/league/league_files.h"
#include "game/league/league_text.h"
#include "game/league/wire/crc32.h"
#include "platform/files/dos_file.h"
#include "platform/text/byte_codec.h"
#include "platform/text/decimal_text.h"
#include "platform/text/upper_case.h"

namespace {

// A field of the file: its key and where its number is kept.
struct Field {
  const char* key;
  // Each row of kFields sets one of these three pointers; which one decides the number's text
  // form: 16 hex digits, signed decimal or unsigned decimal.
  std::uint64_t BoardState::*unsigned64;
  std::int64_t BoardState::*signed64;
  std::uint32_t BoardState::*unsigned32;
};

// Lines are written in this order. A key without a row here makes the whole file damaged on
// reading, so removing a row rejects files that still carry its line.
constexpr Field kFields[] = {
    {"incarnation", &BoardState::Incarnation, nullptr, nullptr},
    {"joined", nullptr, &BoardState::Joined, nullptr},
    {"sequence", nullptr, nullptr, &BoardState::Sequence},
    {"queued", nullptr, nullptr, &BoardState::Queued},
    {"content", nullptr, nullptr, &BoardState::QueuedContent},
    {"hubsequence", nullptr, nullptr, &BoardState::HubSequence},
    {"season", nullptr, nullptr, &BoardState::Season},
    {"arrival", nullptr, &BoardState::Arrival, nullptr},
    {"hubincarnation", &BoardState::HubIncarnation, nullptr, nullptr},
    {"hubbegun", nullptr, &BoardState::HubBegun, nullptr},
    {"seasonstart", nullptr, &BoardState::SeasonStart, nullptr},
    {"hubrestart", nullptr, &BoardState::HubRestart, nullptr},
};

// Takes digits and lower-case a to f only, with no sign or blank. `value` may hold a partial
// number after a failure.
bool ParseUnsigned(std::string_view text, int base, std::uint64_t limit, std::uint64_t& value) {
  if (text.empty() || text.size() > 20) return false;
  value = 0;
  for (char ch : text) {
    int digit = ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : 99;
    if (digit >= base) return false;
    // Tested before multiplying, so nothing wraps. With limit 4294967295 and value 429496729,
    // digit 5 passes (4294967290 / 10 = 429496729), while digit 6 gives 429496728 and is refused.
    if (value > (limit - static_cast<std::uint64_t>(digit)) / static_cast<std::uint64_t>(base)) return false;
    value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
  }
  return true;
}

bool SetField(const Field& field, std::string_view value, BoardState& state) {
  std::uint64_t number = 0;
  if (field.unsigned64 != nullptr) {
    if (value.size() != 16 || !ParseUnsigned(value, 16, UINT64_MAX, number)) return false;
    state.*field.unsigned64 = number;
  } else if (field.signed64 != nullptr) {
    const bool negative = !value.empty() && value[0] == '-';
    // The limit is INT64_MAX for both signs, so the negation below cannot overflow. A lone "-"
    // leaves an empty text, which is refused.
    if (!ParseUnsigned(negative ? value.substr(1) : value, 10, INT64_MAX, number)) return false;
    state.*field.signed64 = negative ? -static_cast<std::int64_t>(number) : static_cast<std::int64_t>(number);
  } else {
    if (!ParseUnsigned(value, 10, UINT32_MAX, number)) return false;
    state.*field.unsigned32 = static_cast<std::uint32_t>(number);
  }
  return true;
}

void Damaged(String& message, int line_number, std::string_view line) {
  message = kBoardStateFile;
  message.Append(" line ");
  message.Append(DecimalText(line_number));
  message.Append(": not a setting of a board: '");
  message.Append(line.substr(0, 60));
  message.Append("'");
}

// queued.dat's layout.
constexpr char kQueuedMagic[4] = {'Q', 'L', 'Q', '1'};
constexpr std::size_t kQueuedIncarnationAt = 4;
constexpr std::size_t kQueuedSequenceAt = 12;
constexpr std::size_t kQueuedContentAt = 16;
// Also the length of what the CRC covers, so a new field belongs before it: 4 + 8 + 4 + 4 = 20.
constexpr std::size_t kQueuedCheckAt = 20;
constexpr std::size_t kQueuedSize = 24;

// queued.dat over what state.dat holds, when it is whole and belongs to it.
void ReadQueuedPacket(const GameFiles& files, BoardState& state) {
  std::uint8_t record[kQueuedSize];
  FailureNoteKeeper keep;  // a record missing or unreadable is no failure of the read
  if (platform::ReadFileBytes(files.Path(kQueuedPacketFile), 0, record, sizeof record) != platform::kDosOk) return;
  const std::uint64_t incarnation = GetLittleEndian<std::uint64_t>(record + kQueuedIncarnationAt);
  const std::uint32_t sequence = GetU32(record + kQueuedSequenceAt);
  // An equal sequence is accepted, a lower one is stale: with `queued` 7 in state.dat, a record of
  // 7 or 8 counts and one of 6 does not.
  if (std::memcmp(record, kQueuedMagic, 4) != 0 ||
      GetU32(record + kQueuedCheckAt) != Crc32(std::span<const std::uint8_t>(record, kQueuedCheckAt)) ||
      incarnation != state.Incarnation || sequence < state.Queued) {
    return;
  }
  state.Queued = sequence;
  state.QueuedContent = GetU32(record + kQueuedContentAt);
  // The sequence may have been taken in board.dat alone, leaving state.dat's number behind. It is
  // only ever raised here: 9 stays 9 under a record of 8.
  if (sequence > state.Sequence) state.Sequence = sequence;
}

}  // namespace

BoardStateStatus ReadBoardState(const GameFiles& files, BoardState& state, String& message, bool with_queued) {
  state = BoardState{};
  platform::TextFile file;
  int error = file.OpenRead(files.Path(kBoardStateFile));
  if (error == platform::kDosFileNotFound) return BoardStateStatus::kMissing;
  if (error != platform::kDosOk) return BoardStateStatus::kFailed;
  bool has_incarnation = false;
  for (int line_number = 1; !file.Eof(); ++line_number) {
    String line;
    if (file.ReadLine(line) != platform::kDosOk) return BoardStateStatus::kFailed;
    std::string_view text = line.view();
    if (text.empty()) continue;
    const std::size_t blank = text.find(' ');
    const std::string_view key = text.substr(0, blank);
    // Splits at the first blank. A key alone gets an empty value, and a second blank stays in the
    // value; both are refused as numbers.
    const std::string_view value = blank == std::string_view::npos ? std::string_view() : text.substr(blank + 1);
    const Field* found = nullptr;
    for (const Field& field : kFields) {
      if (platform::SameIgnoringCase(key, field.key)) found = &field;
    }
    if (found == nullptr || !SetField(*found, value, state)) {
      Damaged(message, line_number, text);
      return BoardStateStatus::kDamaged;
    }
    // Notes that the line is there, whatever its number. When a key is repeated, its last line
    // wins.
    if (found->unsigned64 == &BoardState::Incarnation) has_incarnation = true;
  }
  if (!has_incarnation) {
    message = kBoardStateFile;
    message.Append(": no 'incarnation' line");
    return BoardStateStatus::kDamaged;
  }
  if (with_queued) ReadQueuedPacket(files, state);
  return BoardStateStatus::kRead;
}

int WriteBoardState(const GameFiles& files, const BoardState& state) {
  constexpr std::size_t kLineMax = 48;  // the longest key, a blank, 20 digits and a sign
  // Room for every line at its longest: "seasonstart", a blank, 20 characters and the line end
  // make 33 of the 48. The text has no closing zero; `size` gives its length.
  char text[std::size(kFields) * kLineMax];
  std::size_t size = 0;
  for (const Field& field : kFields) {
    FixedString<kLineMax> line;
    line.Append(field.key);
    line.Append(' ');
    if (field.unsigned64 != nullptr) {
      AppendHex(line, state.*field.unsigned64, 16);
    } else if (field.signed64 != nullptr) {
      line.Append(DecimalText(state.*field.signed64));
    } else {
      line.Append(DecimalText(state.*field.unsigned32));
    }
    line.Append('\n');
    std::memcpy(text + size, line.data(), line.size());
    size += line.size();
  }
  return WriteLeagueFile(files, kNewBoardStateFile, kBoardStateFile, {reinterpret_cast<const std::uint8_t*>(text), size});
}

int WriteQueuedPacket(const GameFiles& files, const BoardState& state) {
  std::uint8_t record[kQueuedSize];
  std::memcpy(record, kQueuedMagic, 4);
  PutLittleEndian(record + kQueuedIncarnationAt, state.Incarnation);
  PutU32(record + kQueuedSequenceAt, state.Queued);
  PutU32(record + kQueuedContentAt, state.QueuedContent);
  PutU32(record + kQueuedCheckAt, Crc32(std::span<const std::uint8_t>(record, kQueuedCheckAt)));
  // In place: one write, no temporary file, no rename and no sync.
  const String name = files.Path(kQueuedPacketFile);
  platform::RecordFile file;
  int error = file.Open(name, 1, platform::RecordFile::Mode::kReadWrite);
  // Created only when absent; an existing record is overwritten where it lies. With records of one
  // byte, the count written is the size.
  if (error == platform::kDosFileNotFound) error = file.Create(name, 1);
  if (error == platform::kDosOk) error = file.WriteRecords(record, static_cast<std::int32_t>(kQueuedSize));
  if (file.is_open()) {
    FailureNoteKeeper keep;
    const int closed = file.Close();
    if (error == platform::kDosOk) error = closed;
  }
  return error;
}

int ForgetQueuedPacket(const GameFiles& files) {
  // A file already gone still goes on to the sync, as an earlier removal may not have reached the
  // disk.
  const int error = platform::DeleteDosFile(files.Path(kQueuedPacketFile));
  if (error != platform::kDosOk && error != platform::kDosFileNotFound) return error;
  return platform::SyncDosDirectory(files.Path(kQueuedPacketFile));
}
