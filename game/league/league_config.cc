/*
 * Parses league.cfg into a LeagueConfig and works out which outbound folder serves an address.
 * ReadLeagueConfig reads the file line by line, and ReadConfigLine looks up each key in kKeys and
 * hands the value to that key's reader, which fills the config or reports an error. The first
 * error ends the reading and is the one the caller gets. What depends on several lines together,
 * such as required keys, outbound against filebox and whose a secret is, waits until CheckWhole
 * runs after the last line. The readers and checks share one ConfigReader, which holds the line
 * number for messages, the hash index of members and the secrets not yet assigned.
 */
#include "game/league/league_config.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>

#include "platform/files/dos_file.h"
#include "platform/text/base64.h"
#include "platform/text/upper_case.h"

namespace {

// The error texts of ReadName and ReadMember spell this limit out as "1-40", so the two must
// change together.
constexpr int kMaxBoardName = 40;
// 365 days of 24 hours. ReadGrace writes the number out in its message, so a new limit has to be
// put there too.
constexpr std::int32_t kMaxGraceHours = 8760;
// Seven days of 1440 minutes, also written out in the message of ReadInterval.
constexpr std::int32_t kMaxSnapshotMinutes = 10080;

// The member lines read so far, by a hash of the address and of the board id, so that a line
// given twice is found without comparing it with every earlier one.
struct MemberIndex {
  // Being a power of two lets `& (kSlots - 1)` stand for the remainder. Being over twice the
  // member limit keeps more than half of the slots empty, and the probing loops below need an
  // empty slot to stop at.
  static constexpr std::size_t kSlots = 2048;  // a power of two, over twice kMaxLeagueMembers
  static_assert(kSlots > 2 * kMaxLeagueMembers);
  // A slot holds an index into config.Members, or -1 when it is empty.
  std::int16_t by_address[kSlots];
  std::int16_t by_board[kSlots];
  MemberIndex() {
    std::fill(std::begin(by_address), std::end(by_address), std::int16_t{-1});
    std::fill(std::begin(by_board), std::end(by_board), std::int16_t{-1});
  }
  // An address with any domain or none hashes alike: a domain left out matches every one.
  static std::size_t Hash(const FtnAddress& address) {
    // Zone 1, net 2, node 3, point 0 gives ((1 * 31 + 2) * 31 + 3) * 31 + 0 = 31806, which the
    // mask turns into slot 1086. The domain must stay out of the sum, or an address with a domain
    // and the same one without would be looked for in different chains.
    return ((std::size_t{address.zone} * 31 + address.net) * 31 + address.node) * 31 + address.point;
  }
  static std::size_t Hash(std::string_view board) {
    std::size_t hash = 0;
    for (char ch : board) hash = hash * 31 + static_cast<unsigned char>(ch);
    return hash;
  }
  // The first member line (by its index) that `same` finds in the chain of `hash`; -1 none.
  template <typename Same>
  static int First(const std::int16_t (&slots)[kSlots], std::size_t hash, Same same) {
    // The walk goes on to the empty slot that ends the chain instead of stopping at the first
    // match, because several members can match one address that has no domain. Other hashes can
    // share the chain, so `same` has to compare the real values.
    int first = -1;
    for (std::size_t at = hash & (kSlots - 1); slots[at] >= 0; at = (at + 1) & (kSlots - 1)) {
      if (same(slots[at]) && (first < 0 || slots[at] < first)) first = slots[at];
    }
    return first;
  }
  // Does not look for duplicates, so callers call First before it. Entries are never removed, so
  // no gap can open in a chain and hide the entries behind it.
  static void Add(std::int16_t (&slots)[kSlots], std::size_t hash, int index) {
    std::size_t at = hash & (kSlots - 1);
    while (slots[at] >= 0) at = (at + 1) & (kSlots - 1);
    // The index fits in 16 bits because kMaxLeagueMembers is less than half of kSlots, so below
    // 1024.
    slots[at] = static_cast<std::int16_t>(index);
  }
};

// A `secret` line as read: which board it names (none: a board's own) and the key. Whose it is
// is known once the whole file is read (CheckSecrets).
struct SecretLine {
  // Kept because the checks of secrets run after the last line, when the reader's own line number
  // has moved on.
  int line = 0;
  FixedString<8> board;
  platform::MacKey key;
};

// The parse of one file: the config filled in, and on the first error the message.
struct ConfigReader {
  // Both references are the caller's objects, so a config that fails halfway is left partly
  // filled. It is to be used only with the status kOn.
  LeagueConfig& config;
  String& message;
  // Counted from 1 while reading. The checks at the end set it back to a remembered line before
  // they call Error.
  int line = 0;
  // Stops the reading loop and keeps CheckWhole from running. A second Error would replace the
  // message of the first, so a reader returns right after reporting.
  bool wrong = false;
  MemberIndex members;
  SecretLine* secrets;  // room for kMaxLeagueMembers + 1
  int secret_count = 0;

  // `format` with the line's number and the key in front of it.
  template <typename... Args>
  void Error(std::string_view key, const char* format, Args... args) {
    char text[512];
    // The key is one of the short names in kKeys, not the word in the file, so this prefix cannot
    // fill the buffer and `length` is a valid offset into it.
    int length = std::snprintf(text, sizeof text, "league.cfg line %d: %.*s: ", line, static_cast<int>(key.size()),
                               key.data());
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    // Cuts off what does not fit. `format` must be a literal of this code, and text from the file
    // goes in only as an argument, since a '%' in it would otherwise be read as a conversion.
    std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), format, args...);
#pragma GCC diagnostic pop
    message = text;
    wrong = true;
  }
};

bool Blank(char ch) { return ch == ' ' || ch == '\t'; }

// Returns a view into the same characters, so the result lives only as long as the line it came
// from.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && Blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && Blank(text.back())) text.remove_suffix(1);
  return text;
}

// The first word of `text` (up to a blank); `text` keeps the rest, trimmed.
std::string_view TakeWord(std::string_view& text) {
  // The caller passes text already trimmed at the front: with a leading blank the word would come
  // out empty. From "target 500" this returns "target" and leaves "500"; from "monthly" it leaves
  // an empty rest.
  std::size_t end = 0;
  while (end < text.size() && !Blank(text[end])) ++end;
  std::string_view word = text.substr(0, end);
  text = Trimmed(text.substr(end));
  return word;
}

// The int that "%.*s" wants as its precision, for views that have no terminating zero.
int Shown(std::string_view text) { return static_cast<int>(text.size()); }

// A value quoted back in a message: its first 60 bytes, "..." when there are more.
struct Quoted {
  static constexpr std::size_t kShown = 60;
  // Room for 60 bytes, three dots and the terminating zero. The array starts zeroed, so a shorter
  // value is terminated as well. A temporary Quoted lives until the end of the full expression,
  // long enough for the Error call that gets its text.
  char text[kShown + 4] = {};
  explicit Quoted(std::string_view value) {
    std::size_t length = value.size() < kShown ? value.size() : kShown;
    std::memcpy(text, value.data(), length);
    if (length < value.size()) std::memcpy(text + length, "...", 3);
  }
};

bool LettersOrDigits(std::string_view text, std::size_t max) {
  if (text.empty() || text.size() > max) return false;
  for (char ch : text) {
    // Compared with ASCII ranges, so the answer does not change with the locale and accented
    // letters are refused.
    bool letter = (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
    if (!letter && !(ch >= '0' && ch <= '9')) return false;
  }
  return true;
}

bool PrintableText(std::string_view text, std::size_t max) {
  if (text.empty() || text.size() > max) return false;
  for (char ch : text) {
    // Unsigned, because with a signed char the bytes from 0x80 up would be negative and fail the
    // test against 0x20. Bytes 0x80 to 0xFE pass, so names may hold characters beyond ASCII.
    auto byte = static_cast<std::uint8_t>(ch);
    if (byte < 0x20 || byte == 0x7F || byte == 0xFF) return false;
  }
  return true;
}

bool ParseCount(std::string_view text, std::int32_t min, std::int32_t max, std::int32_t& number) {
  // Ten digits are enough for 2147483647 and can never overflow the 64-bit sum. Leading zeros
  // count towards the ten. A sign or an inner blank is refused by the digit test, and `number` is
  // left alone on every failure.
  if (text.empty() || text.size() > 10) return false;
  std::int64_t value = 0;
  for (char ch : text) {
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + (ch - '0');
  }
  if (value < min || value > max) return false;
  number = static_cast<std::int32_t>(value);
  return true;
}

bool EndsWith(std::string_view text, std::string_view end) {
  // The size is tested first because substr would otherwise get a start position that wrapped
  // around.
  return text.size() >= end.size() && platform::SameIgnoringCase(text.substr(text.size() - end.size()), end);
}

// ---------------------------------------------------------------------------------------------
// One function a key, each given the trimmed value.

void ReadTag(ConfigReader& reader, std::string_view key, std::string_view value, FixedString<8>& tag) {
  if (!LettersOrDigits(value, 8)) {
    reader.Error(key, "expected 1-8 letters or digits, got '%s'", Quoted(value).text);
    return;
  }
  // Kept in upper case, as ReadMember and ReadSecret keep board ids, so that later comparisons
  // with == ignore how the file wrote them.
  tag = platform::UpperCase(value).view();
}

void ReadLeague(ConfigReader& reader, std::string_view key, std::string_view value) {
  ReadTag(reader, key, value, reader.config.Tag);
}

void ReadBoard(ConfigReader& reader, std::string_view key, std::string_view value) {
  ReadTag(reader, key, value, reader.config.Board);
}

void ReadName(ConfigReader& reader, std::string_view key, std::string_view value) {
  if (!PrintableText(value, kMaxBoardName)) {
    reader.Error(key, "expected 1-40 printable characters, got '%s'", Quoted(value).text);
    return;
  }
  reader.config.Name = value;
}

void ReadAddress(ConfigReader& reader, std::string_view key, std::string_view value) {
  if (!ParseFtnAddress(value, reader.config.Address)) {
    reader.Error(key, "expected Z:N/F[.P][@domain], got '%s'", Quoted(value).text);
  }
}

void ReadHub(ConfigReader& reader, std::string_view key, std::string_view value) {
  FtnAddress hub;
  // A hub address with a point is refused. Parsing goes into a local, so config.Hub is set only by
  // a valid line.
  if (!ParseFtnAddress(value, hub) || hub.point != 0) {
    reader.Error(key, "expected Z:N/F[@domain], got '%s'", Quoted(value).text);
    return;
  }
  reader.config.Hub = hub;
}

void ReadDirectory(ConfigReader& reader, std::string_view key, std::string_view value, String& directory) {
  // The test for an empty value has to come before value[0] is read.
  if (value.empty() || value[0] != '/' || value.size() > kMaxLeagueDirectory) {
    reader.Error(key, "expected an absolute path of at most %d characters, got '%s'",
                 static_cast<int>(kMaxLeagueDirectory), Quoted(value).text);
    return;
  }
  directory = value;
}

void ReadOutbound(ConfigReader& reader, std::string_view key, std::string_view value) {
  ReadDirectory(reader, key, value, reader.config.Outbound);
}
void ReadFilebox(ConfigReader& reader, std::string_view key, std::string_view value) {
  ReadDirectory(reader, key, value, reader.config.Filebox);
}
void ReadInbound(ConfigReader& reader, std::string_view key, std::string_view value) {
  ReadDirectory(reader, key, value, reader.config.Inbound);
}
void ReadSpool(ConfigReader& reader, std::string_view key, std::string_view value) {
  ReadDirectory(reader, key, value, reader.config.Spool);
}

void ReadFlavour(ConfigReader& reader, std::string_view key, std::string_view value) {
  struct Named {
    const char* name;
    Flavour flavour;
  };
  static constexpr Named kFlavours[] = {
      {"crash", Flavour::kCrash}, {"normal", Flavour::kNormal}, {"hold", Flavour::kHold}, {"direct", Flavour::kDirect}};
  for (const Named& named : kFlavours) {
    if (platform::SameIgnoringCase(value, named.name)) {
      reader.config.FlowFlavour = named.flavour;
      return;
    }
  }
  reader.Error(key, "expected crash, normal, hold or direct, got '%s'", Quoted(value).text);
}

void ReadDomain(ConfigReader& reader, std::string_view key, std::string_view value) {
  LeagueConfig& config = reader.config;
  if (config.DomainCount == kMaxLeagueDomains) {
    reader.Error(key, "more than %d domains", kMaxLeagueDomains);
    return;
  }
  std::string_view rest = value;
  const std::string_view name = TakeWord(rest);
  const std::string_view folder = TakeWord(rest);
  LeagueDomain domain;
  std::int32_t zone = 0;
  // After two words are taken, `rest` must be just the zone number. "net /out 2" gives the zone 2,
  // while "net /out 2 x" leaves "2 x", which ParseCount refuses. The upper limit also makes the
  // cast to 16 bits below lossless.
  if (!ParseFtnDomain(name, domain.Name) || folder.empty() || folder[0] != '/' ||
      folder.size() > kMaxLeagueDirectory || !ParseCount(rest, 1, 32767, zone)) {
    reader.Error(key,
                 "expected NAME DIR ZONE as binkd's domain line (DIR an absolute path of at most %d characters), "
                 "got '%s'",
                 static_cast<int>(kMaxLeagueDirectory), Quoted(value).text);
    return;
  }
  for (int i = 0; i < config.DomainCount; ++i) {
    if (config.Domains[i].Name == domain.Name) {
      reader.Error(key, "domain '%.*s' is given twice", Shown(domain.Name), domain.Name.data());
      return;
    }
  }
  domain.Outbound = folder;
  domain.Zone = static_cast<std::uint16_t>(zone);
  config.Domains[config.DomainCount++] = domain;
}

void ReadMember(ConfigReader& reader, std::string_view key, std::string_view value) {
  LeagueConfig& config = reader.config;
  if (config.MemberCount == kMaxLeagueMembers) {
    reader.Error(key, "more than %d members", kMaxLeagueMembers);
    return;
  }
  std::string_view rest = value;
  // Two words are taken and what remains is the name, so the name may hold blanks: "1:2/3 ABC The
  // Old Mill" gives the board ABC and the name "The Old Mill".
  std::string_view address_text = TakeWord(rest);
  std::string_view board = TakeWord(rest);
  LeagueMemberLine member;
  if (!ParseFtnAddress(address_text, member.Address)) {
    reader.Error(key, "expected Z:N/F[.P][@domain] BOARD NAME, got '%s'", Quoted(value).text);
    return;
  }
  if (!LettersOrDigits(board, 8)) {
    reader.Error(key, "board id: expected 1-8 letters or digits, got '%s'", Quoted(board).text);
    return;
  }
  if (!PrintableText(rest, kMaxBoardName)) {
    reader.Error(key, "name: expected 1-40 printable characters, got '%s'", Quoted(rest).text);
    return;
  }
  member.Board = platform::UpperCase(board).view();
  member.Name = rest;
  // The earliest line that repeats the address or the board id is named; the address first.
  const int same_address = MemberIndex::First(reader.members.by_address, MemberIndex::Hash(member.Address), [&](int i) {
    return SameFtnAddress(config.Members[i].Address, member.Address);
  });
  const int same_board = MemberIndex::First(reader.members.by_board, MemberIndex::Hash(member.Board.view()),
                                            [&](int i) { return config.Members[i].Board == member.Board; });
  // If the address repeats member 4 and the board id repeats member 2, the board id is reported,
  // since that line came first. When both repeat the same member, the address is reported.
  if (same_address >= 0 && (same_board < 0 || same_address <= same_board)) {
    reader.Error(key, "%.*s is listed twice", Shown(address_text), address_text.data());
    return;
  }
  if (same_board >= 0) {
    reader.Error(key, "board id '%.*s' is listed twice", Shown(member.Board), member.Board.data());
    return;
  }
  // Both indexes get the position the member is about to take, so they must be filled before
  // MemberCount goes up. CheckMemberSecrets uses by_board again later.
  MemberIndex::Add(reader.members.by_address, MemberIndex::Hash(member.Address), config.MemberCount);
  MemberIndex::Add(reader.members.by_board, MemberIndex::Hash(member.Board.view()), config.MemberCount);
  config.Members[config.MemberCount++] = member;
}

void ReadSeason(ConfigReader& reader, std::string_view key, std::string_view value) {
  std::string_view rest = value;
  std::string_view rule = TakeWord(rest);
  // The rest must be empty, so "monthly 5" is an error and the 5 is not silently ignored.
  if (platform::SameIgnoringCase(rule, "monthly") && rest.empty()) {
    reader.config.Rule = SeasonRule::kMonthly;
    return;
  }
  if (platform::SameIgnoringCase(rule, "target") && ParseCount(rest, 1, 2147483647, reader.config.Target)) {
    reader.config.Rule = SeasonRule::kTarget;
    return;
  }
  reader.Error(key, "expected monthly or target N (N 1-2147483647), got '%s'", Quoted(value).text);
}

void ReadGrace(ConfigReader& reader, std::string_view key, std::string_view value) {
  if (!ParseCount(value, 0, kMaxGraceHours, reader.config.GraceHours)) {
    reader.Error(key, "expected hours 0-8760, got '%s'", Quoted(value).text);
  }
}

void ReadInterval(ConfigReader& reader, std::string_view key, std::string_view value) {
  if (!ParseCount(value, 0, kMaxSnapshotMinutes, reader.config.SnapshotMinutes)) {
    reader.Error(key, "expected minutes 0-10080, got '%s'", Quoted(value).text);
  }
}

void ReadBulletin(ConfigReader& reader, std::string_view key, std::string_view value) {
  LeagueConfig& config = reader.config;
  if (config.BulletinCount == kMaxLeagueBulletins) {
    reader.Error(key, "more than %d bulletins", kMaxLeagueBulletins);
    return;
  }
  struct Ending {
    const char* end;
    BulletinFormat format;
  };
  static constexpr Ending kEndings[] = {
      {".ans", BulletinFormat::kAnsi}, {".asc", BulletinFormat::kPlain}, {".bbs", BulletinFormat::kAtCodes}};
  for (const Ending& ending : kEndings) {
    // The size test refuses a bare ".ans" that has no name in front of the ending.
    if (value.size() > 4 && EndsWith(value, ending.end)) {
      config.Bulletins[config.BulletinCount++] = {String(value), ending.format};
      return;
    }
  }
  reader.Error(key, "expected a file name ending .ans, .asc or .bbs, got '%s'", Quoted(value).text);
}

// `secret SECRET` (a board's) or `secret BOARD SECRET` (the hub's), kept until the whole file
// tells which this is. The words are never quoted back: one of them is a secret.
void ReadSecret(ConfigReader& reader, std::string_view key, std::string_view value) {
  // Keeps the index below within the array of kMaxLeagueMembers + 1 entries that ReadLeagueConfig
  // supplies.
  if (reader.secret_count == kMaxLeagueMembers + 1) {
    reader.Error(key, "more than %d secrets", kMaxLeagueMembers);
    return;
  }
  std::string_view rest = value;
  std::string_view first = TakeWord(rest);
  std::string_view second = TakeWord(rest);
  SecretLine& secret = reader.secrets[reader.secret_count];
  // The array is static and may hold entries of an earlier read, so the slot is reset before it is
  // filled. It counts only once secret_count goes up at the end of this function.
  secret = SecretLine{reader.line, {}, {}};
  if (first.empty() || !rest.empty()) {
    reader.Error(key, "expected SECRET on a board, BOARD SECRET on the hub");
    return;
  }
  // Two words are a board id and its key; one word is the key alone and leaves `board` empty.
  // CheckBoardSecret and CheckMemberSecrets tell the two forms apart by that.
  if (!second.empty()) {
    if (!LettersOrDigits(first, 8)) {
      reader.Error(key, "board id: expected 1-8 letters or digits");
      return;
    }
    secret.board = platform::UpperCase(first).view();
    first = second;
  }
  if (!platform::DecodeBase64(first, secret.key.bytes, secret.key.size)) {
    reader.Error(key, "expected base64 of %d-%d bytes (head -c 32 /dev/urandom | base64 makes one)",
                 static_cast<int>(platform::kMinMacKeyBytes), static_cast<int>(platform::kMaxMacKeyBytes));
    return;
  }
  // Apart from the decoding error above, so that a valid but short key is reported with its
  // length. Only the length is shown, not the key.
  if (secret.key.size < platform::kMinMacKeyBytes) {
    reader.Error(key, "%d bytes, expected %d-%d (head -c 32 /dev/urandom | base64 makes one)",
                 static_cast<int>(secret.key.size), static_cast<int>(platform::kMinMacKeyBytes),
                 static_cast<int>(platform::kMaxMacKeyBytes));
    return;
  }
  ++reader.secret_count;
}

bool SameKey(const platform::MacKey& a, const platform::MacKey& b) {
  // The sizes are compared first, so memcmp looks only at bytes that belong to both keys.
  return a.size == b.size && std::memcmp(a.bytes, b.bytes, a.size) == 0;
}

// The order must be that of kKeys: ReadConfigLine stores line numbers by position in the table,
// and CheckWhole looks them up by these names.
enum KeyIndex {
  kLeague, kName, kBoard, kAddress, kHub, kOutbound, kFilebox, kSpool, kInbound, kFlavour, kDomain,
  kMember, kSeason, kGrace, kInterval, kBulletin, kSecret, kKeyCount
};

struct Key {
  const char* name;
  void (*read)(ConfigReader&, std::string_view key, std::string_view value);
  bool repeats;   // may be given on several lines
  bool hub_only;  // a board's league.cfg has no such line
};

constexpr Key kKeys[kKeyCount] = {
    {"league", ReadLeague, false, false},     {"name", ReadName, false, false},
    {"board", ReadBoard, false, false},       {"address", ReadAddress, false, false},
    {"hub", ReadHub, false, false},           {"outbound", ReadOutbound, false, false},
    {"filebox", ReadFilebox, false, false},   {"spool", ReadSpool, false, false},
    {"inbound", ReadInbound, false, false},   {"flavour", ReadFlavour, false, false},
    {"domain", ReadDomain, true, true},
    {"member", ReadMember, true, true},       {"season", ReadSeason, false, true},
    {"grace", ReadGrace, false, true},        {"interval", ReadInterval, false, true},
    {"bulletin", ReadBulletin, true, false},  {"secret", ReadSecret, true, false},
};

// One line: comment dropped, key looked up, value read. `first_lines` keeps where each key
// was first given.
void ReadConfigLine(ConfigReader& reader, std::string_view text, int (&first_lines)[kKeyCount]) {
  // Cuts at the first ';' wherever it stands, so no value can contain one: "name A;B" sets the
  // name to "A".
  if (std::size_t comment = text.find(';'); comment != std::string_view::npos) text = text.substr(0, comment);
  text = Trimmed(text);
  if (text.empty()) return;
  std::string_view word = TakeWord(text);
  for (int k = 0; k < kKeyCount; ++k) {
    if (!platform::SameIgnoringCase(word, kKeys[k].name)) continue;
    // Lines are counted from 1, so 0 in first_lines means that the key has not been given.
    if (first_lines[k] != 0 && !kKeys[k].repeats) {
      reader.Error(kKeys[k].name, "given twice (first on line %d)", first_lines[k]);
      return;
    }
    // For a key that repeats, the first line is kept. CheckWhole points its messages at that line.
    if (first_lines[k] == 0) first_lines[k] = reader.line;
    kKeys[k].read(reader, kKeys[k].name, text);
    return;
  }
  char shown[300];
  // Formatted here and not through Error, which would put a known key's name in front of the text.
  std::snprintf(shown, sizeof shown, "league.cfg line %d: unknown key '%s'", reader.line, Quoted(word).text);
  reader.message = shown;
  reader.wrong = true;
}

// For a line that is not there, so the message has no line number, unlike those of Error.
bool Missing(ConfigReader& reader, const char* what) {
  char text[160];
  std::snprintf(text, sizeof text, "league.cfg: no %s", what);
  reader.message = text;
  reader.wrong = true;
  return true;
}

// A board's one secret line: its own secret.
void CheckBoardSecret(ConfigReader& reader) {
  if (reader.secret_count == 0) {
    Missing(reader, "'secret' line");
    return;
  }
  for (int i = 0; i < reader.secret_count; ++i) {
    const SecretLine& secret = reader.secrets[i];
    reader.line = secret.line;
    // Tested before the count, so a line in the hub's form is reported as such even when it is the
    // second secret line.
    if (!secret.board.empty()) return reader.Error("secret", "expected SECRET alone on a board");
    if (i > 0) return reader.Error("secret", "given twice (first on line %d)", reader.secrets[0].line);
  }
  reader.config.Secret = reader.secrets[0].key;
}

// The hub's secret lines: one for each member, each member's its own. True when they are right.
bool CheckMemberSecrets(ConfigReader& reader) {
  LeagueConfig& config = reader.config;
  // The line that gave each member its secret, 0 for none. It serves both the message about a
  // repeat and the search for members left without one.
  int given_on[kMaxLeagueMembers] = {};
  std::int16_t by_key[MemberIndex::kSlots];  // the members given a secret so far, by its hash
  std::fill(std::begin(by_key), std::end(by_key), std::int16_t{-1});
  for (int i = 0; i < reader.secret_count; ++i) {
    const SecretLine& secret = reader.secrets[i];
    reader.line = secret.line;
    if (secret.board.empty()) {
      reader.Error("secret", "expected BOARD SECRET on the hub");
      return false;
    }
    const int member = MemberIndex::First(reader.members.by_board, MemberIndex::Hash(secret.board.view()),
                                          [&](int i) { return config.Members[i].Board == secret.board; });
    if (member < 0) {
      reader.Error("secret", "board id '%.*s' has no member line", Shown(secret.board), secret.board.data());
      return false;
    }
    if (given_on[member] != 0) {
      reader.Error("secret", "board id '%.*s' given twice (first on line %d)", Shown(secret.board),
                   secret.board.data(), given_on[member]);
      return false;
    }
    // A member that knew another's secret could seal packets as that board.
    const std::size_t key_hash = MemberIndex::Hash(
        std::string_view(reinterpret_cast<const char*>(secret.key.bytes), secret.key.size));
    // by_key holds only members whose Secret was set in an earlier round of this loop, so the
    // comparison never meets a key that is not filled in yet.
    const int other = MemberIndex::First(
        by_key, key_hash, [&](int i) { return SameKey(config.Members[i].Secret, secret.key); });
    if (other >= 0) {
      const FixedString<8>& owner = config.Members[other].Board;
      reader.Error("secret", "board '%.*s' has the secret of board '%.*s': each board needs its own",
                   Shown(secret.board), secret.board.data(), Shown(owner), owner.data());
      return false;
    }
    MemberIndex::Add(by_key, key_hash, member);
    given_on[member] = secret.line;
    config.Members[member].Secret = secret.key;
  }
  // Runs after all the secret lines, so their order need not follow that of the member lines. The
  // first member without a secret is the one named.
  for (int member = 0; member < config.MemberCount; ++member) {
    if (given_on[member] != 0) continue;
    char what[80];
    const FixedString<8>& board = config.Members[member].Board;
    std::snprintf(what, sizeof what, "'secret %.*s' line", Shown(board), board.data());
    Missing(reader, what);
    return false;
  }
  return true;
}

// What the lines left out or combined wrongly, once the whole file is read.
void CheckWhole(ConfigReader& reader, const int (&first_lines)[kKeyCount]) {
  LeagueConfig& config = reader.config;
  auto wrong_on = [&](int key, const char* format) {
    reader.line = first_lines[key];
    reader.Error(kKeys[key].name, "%s", format);
  };
  // 'board' is not among these because a hub may leave it out; a board without it is refused
  // further down.
  static constexpr int kRequired[] = {kLeague, kName, kAddress, kHub, kInbound};
  for (int key : kRequired) {
    if (first_lines[key] != 0) continue;
    char what[32];
    std::snprintf(what, sizeof what, "'%s' line", kKeys[key].name);
    Missing(reader, what);
    return;
  }
  const bool outbound = first_lines[kOutbound] != 0;
  const bool filebox = first_lines[kFilebox] != 0;
  if (!outbound && !filebox) {
    Missing(reader, "'outbound' or 'filebox' line");
    return;
  }
  if (outbound && filebox) {
    wrong_on(first_lines[kOutbound] > first_lines[kFilebox] ? kOutbound : kFilebox,
             "give either outbound or filebox, not both");
    return;
  }
  if (outbound && first_lines[kSpool] == 0) {
    Missing(reader, "'spool' line (needed with outbound)");
    return;
  }
  for (int key : {kSpool, kFlavour, kDomain}) {
    if (filebox && first_lines[key] != 0) {
      wrong_on(key, "only used with outbound");
      return;
    }
  }
  if (!config.IsHub()) {
    // Walks the hub_only column of kKeys, so a new key for hubs needs only its flag set there to
    // be refused on a board.
    for (int key = 0; key < kKeyCount; ++key) {
      if (kKeys[key].hub_only && first_lines[key] != 0) {
        wrong_on(key, "only the hub's league.cfg has this line");
        return;
      }
    }
    if (first_lines[kBoard] == 0) {
      Missing(reader, "'board' line");
      return;
    }
    CheckBoardSecret(reader);
    return;
  }
  if (config.MemberCount == 0) {
    Missing(reader, "'member' line");
    return;
  }
  // `outbound` in the condition skips the whole loop when a filebox is used, as members then need
  // no folder of their own.
  for (int i = 0; outbound && i < config.MemberCount; ++i) {
    const FtnAddress& member = config.Members[i].Address;
    // The hub's own address needs no outbound. For another member an empty folder means that no
    // line says where its files go, which is reported here and not at the first send.
    if (SameFtnAddress(member, config.Address) || OutboundFor(config, member).Folder.size() > 0) continue;
    const std::string_view domain = member.domain.empty() ? config.Hub.domain.view() : member.domain.view();
    const FtnAddressText shown = FormatFtnAddress(member);
    char what[96];
    std::snprintf(what, sizeof what, "'domain %.*s' line (the outbound of member %.*s)", Shown(domain), domain.data(),
                  Shown(shown), shown.data());
    Missing(reader, what);
    return;
  }
  // A hub that plays too is its own member: its board id and its secret are that line's.
  int own = 0;
  while (own < config.MemberCount && !SameFtnAddress(config.Members[own].Address, config.Address)) ++own;
  if (own < config.MemberCount && first_lines[kBoard] != 0 && !(config.Board == config.Members[own].Board)) {
    wrong_on(kBoard, "not the board id of the hub's own member line");
    return;
  }
  if (own == config.MemberCount && first_lines[kBoard] != 0) {
    wrong_on(kBoard, "the hub has no member line of its own address");
    return;
  }
  // CheckMemberSecrets fills in Members[].Secret, so it has to succeed before the hub's own secret
  // is copied from its member line. A hub without such a line keeps the default Board and Secret.
  if (!CheckMemberSecrets(reader) || own == config.MemberCount) return;
  config.Board = config.Members[own].Board;
  config.Secret = config.Members[own].Secret;
}

}  // namespace

AddressOutbound OutboundFor(const LeagueConfig& config, const FtnAddress& address) {
  AddressOutbound found;
  const FtnAddress& hub = config.Hub;
  // A domain left out on either side counts as the hub's domain.
  const bool hub_domain = address.domain.empty() || hub.domain.empty() || address.domain == hub.domain;
  if (hub_domain && address.zone == hub.zone) {
    found.Folder = HostPath(config.Outbound.view());
    return found;
  }
  const FixedString<8>& domain = address.domain.empty() ? hub.domain : address.domain;
  // Domain lines are tried before `outbound` is used for another zone, so a line for the hub's own
  // domain decides its other zones.
  for (int i = 0; i < config.DomainCount; ++i) {
    const LeagueDomain& line = config.Domains[i];
    if (!(line.Name == domain)) continue;
    found.Folder = ZoneOutbound(line.Outbound.view(), line.Zone, address.zone);
    // False when the address is in the zone the line names, since that zone uses the line's folder
    // itself.
    found.ZoneFolder = address.zone != line.Zone;
    return found;
  }
  // Another domain without a domain line: the folder stays empty, and CheckWhole turns that into a
  // message about the missing line.
  if (!hub_domain) return found;
  // `outbound` is taken for the folder of the domain's default zone, unless it is a zone's
  // folder itself: then which zone is the default only a domain line tells.
  char own_zone[8];
  // The zone as at least three hex digits: zone 2 gives ".002" and zone 21 gives ".015".
  std::snprintf(own_zone, sizeof own_zone, ".%03x", static_cast<unsigned>(hub.zone));
  std::string_view outbound = config.Outbound.view();
  while (outbound.size() > 1 && outbound.back() == '/') outbound.remove_suffix(1);
  // The slashes are stripped first so that "/ftn/out.002/" is recognised too. With the hub in zone
  // 2 that path gives an empty folder for a member in zone 3, whereas "/ftn/out" goes on to
  // ZoneOutbound with the zones 2 and 3.
  if (outbound.ends_with(own_zone)) return found;
  found.Folder = ZoneOutbound(outbound, hub.zone, address.zone);
  // True without a test, because an address in the hub's own zone and domain has returned at the
  // top.
  found.ZoneFolder = true;
  return found;
}

LeagueConfigStatus ReadLeagueConfig(const GameFiles& files, LeagueConfig& config, String& message) {
  message.Clear();
  // Starts from the defaults, so keys the file leaves out do not keep values from an earlier read.
  config = LeagueConfig{};
  platform::TextFile file;
  int error = file.OpenRead(files.Path(kLeagueConfigFile));
  // No file is an ordinary answer and leaves the message empty. Other open errors skip the reading
  // loop and are reported after it.
  if (error == platform::kDosFileNotFound || error == platform::kDosPathNotFound) return LeagueConfigStatus::kAbsent;
  // Tested before the first line is read, so a file that others may open gives no settings at all.
  if (error == platform::kDosOk && platform::DosFileOpenToOthers(files.Path(kLeagueConfigFile))) {
    message = "league.cfg: others may read it, and it holds the league's secrets: chmod o-rwx league.cfg";
    return LeagueConfigStatus::kWrong;
  }
  // Static: the secret lines of many members are more than a stack should hold.
  static SecretLine secret_lines[kMaxLeagueMembers + 1];
  ConfigReader reader{config, message, 0, false, {}, secret_lines, 0};
  int first_lines[kKeyCount] = {};
  while (error == platform::kDosOk && !reader.wrong && !file.Eof()) {
    String line;
    error = file.ReadLine(line);
    // Counted before the line is parsed, so the first line is 1, as the 0 in first_lines requires.
    ++reader.line;
    if (error == platform::kDosOk) ReadConfigLine(reader, line.view(), first_lines);
  }
  if (error != platform::kDosOk) {
    char text[64];
    std::snprintf(text, sizeof text, "league.cfg: reading failed (error %d)", error);
    message = text;
    return LeagueConfigStatus::kWrong;
  }
  // Skipped after an error in a line, since its checks would replace that message with one about
  // keys the reading never reached.
  if (!reader.wrong) CheckWhole(reader, first_lines);
  return reader.wrong ? LeagueConfigStatus::kWrong : LeagueConfigStatus::kOn;
}
