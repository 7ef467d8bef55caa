/*
 * Checks how league.cfg text becomes a LeagueConfig, or a message for the sysop, and which
 * outbound folder OutboundFor picks from the result. The tests put text into a fake file system,
 * call ReadLeagueConfig and compare the fields or the whole message. Three valid line lists, for a
 * board and two kinds of hub, serve as bases, and most cases change or add lines in one of them.
 * Line numbers in the expected messages therefore hang on the order and length of those lists. One
 * config object is read into repeatedly within a test, so a read has to start from defaults, not
 * from what the last one left.
 */
#include "game/league/league_config.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/support/fake_file_system.h"
#include "tests/support/league_secret.h"

namespace {

using testing_support::FakeFileSystem;

// Holds the message as a std::string, so that it can be compared, searched and printed by the test
// macros.
struct Outcome {
  LeagueConfigStatus status;
  std::string message;
};

// Fixture that gives each test its own fake file system and config; within a test both carry over
// from one Read to the next.
class LeagueConfigTest : public ::testing::Test {
 protected:
  // Replaces league.cfg with `text` and reads it into the shared `config`. Fields checked after a
  // second Read therefore belong to the second text.
  Outcome Read(const std::string& text) {
    files.Put("league.cfg", text);
    String message;
    LeagueConfigStatus status = ReadLeagueConfig(GameFiles(), *config, message);
    return {status, std::string(message.view())};
  }
  // The lines joined with CR LF, line `at` (from 1) replaced by `line`, or `line` added at the
  // end when `at` is 0.
  static std::string Edited(std::vector<std::string> lines, int at, const std::string& line) {
    if (at == 0) {
      lines.push_back(line);
    } else {
      // `at` is not range-checked and must lie between 1 and the list's length. Replacing with ""
      // takes a key away but leaves a blank line, so the lines after it keep their numbers.
      lines[static_cast<std::size_t>(at - 1)] = line;
    }
    std::string text;
    // An entry may hold CR LF itself and then counts as several lines of the file. Such an entry
    // needs no line end of its own after its last line, as one is added here.
    for (const std::string& each : lines) text += each + "\r\n";
    return text;
  }

  // The tests hand ReadLeagueConfig a plain GameFiles() that does not name this object, yet what
  // is Put here is what gets read. It has to outlive the reads, which a fixture member does.
  FakeFileSystem files;
  // On the heap because LeagueConfig holds its arrays in place, with room for kMaxLeagueMembers
  // members however few are listed.
  std::unique_ptr<LeagueConfig> config = std::make_unique<LeagueConfig>();
};

// Secrets of 32 bytes in base64, and one of 14.
const std::string kSecretOne = "dGjxWKDpT9DdmXSbIoYjp2QxSMZmilKkEWDiCOB9pNJ=";
const std::string kSecretTwo = "dGbkNTXsM9SvkPGjZkFrn8ZlGDN2e23jSKHkJSY6mET=";
const std::string kSecretHub = "dGsuLFMeF6FmsQSqCaG0zKNtmUOgQUMdMzHobYEptmE=";
// Valid base64, so that it gets past the decoding and fails on its length alone: 14 bytes against
// the least of 32.
const std::string kShortSecret = "YSQakD5eiHBrJTUzTGG=";

// A valid board's file. The cases address its lines by number (4 is the address, 6 the outbound, 9
// the secret), so a line inserted or moved here shifts both the replaced lines and the expected
// messages.
const std::vector<std::string> kBoard = {
    "league QZL", "name Board One", "board B1", "address 21:1/101", "hub 21:1/100",
    "outbound /out", "spool /spool", "inbound /in", "secret " + kSecretOne,
};
// A valid hub with an outbound, the base for `domain` lines and for members in other zones or
// domains. Its address carries a domain, since an address without one is taken to be in the hub's.
const std::vector<std::string> kMailerHub = {
    "league QZL", "name The League", "address 21:1/100@fsxnet", "hub 21:1/100@fsxnet",
    "outbound /out/fsxnet", "spool /spool", "inbound /in", "member 21:1/101 B1 Board One",
    "secret B1 " + kSecretOne,
};
// A valid hub with a filebox, which needs neither a spool nor `domain` lines. That lets the
// member, season and secret cases use it without tripping over outbound rules.
const std::vector<std::string> kHub = {
    "league QZL", "name The League", "address 21:1/100", "hub 21:1/100",
    "filebox /box", "inbound /in", "member 21:1/101 B1 Board One", "secret B1 " + kSecretOne,
};

// Takes exactly `size` bytes rather than stopping at a zero byte, so two keys compare equal only
// when both length and content match.
std::string KeyText(const platform::MacKey& key) { return std::string(reinterpret_cast<const char*>(key.bytes), key.size); }

// One file mixes the freedoms of the format: tabs, repeated spaces, mixed-case keys, a blank line,
// comments after values and a last line without a line end. The comment after the secret matters
// most, as any of it left in the value would spoil the base64.
TEST_F(LeagueConfigTest, ABoardsFileGivesEveryValue) {
  const Outcome outcome = Read(
      "; the board's side of the league\r\n"
      "league  qzl1\r\n"
      "\tNAME   Quiz Board One ; shown at the hub\r\n"
      "\r\n"
      "Board b1\r\n"
      "address 21:1/101.7@FSXNET\r\n"
      "hub 21:1/100@fsxnet\r\n"
      "outbound /var/spool/ftn/out/fsxnet/\r\n"
      "spool /var/spool/ftn/league\r\n"
      "inbound /var/spool/ftn/in\r\n"
      "flavour Hold\r\n"
      "bulletin league.ans\r\n"
      "bulletin C:\\BBS\\LEAGUE.ASC\r\n"
      "bulletin league.bbs\r\n"
      "secret " + kSecretOne + "  ; given to the sysop with the session password");
  // Stops the test when the read fails, because the config is then only filled up to the error and
  // the checks below would add noise.
  ASSERT_EQ(outcome.status, LeagueConfigStatus::kOn) << outcome.message;
  EXPECT_EQ(outcome.message, "");
  EXPECT_EQ(config->Tag, "QZL1");
  EXPECT_EQ(config->Name, "Quiz Board One");
  EXPECT_EQ(config->Board, "B1");
  EXPECT_EQ(FormatFtnAddress(config->Address), "21:1/101.7@fsxnet");
  EXPECT_EQ(FormatFtnAddress(config->Hub), "21:1/100@fsxnet");
  EXPECT_FALSE(config->IsHub());
  // The folder is kept as written, trailing slash included; it is OutboundFor that has to cope
  // with the slash when it adds a zone suffix.
  EXPECT_EQ(config->Outbound, "/var/spool/ftn/out/fsxnet/");
  EXPECT_EQ(config->Filebox, "");
  EXPECT_EQ(config->Spool, "/var/spool/ftn/league");
  EXPECT_EQ(config->Inbound, "/var/spool/ftn/in");
  EXPECT_EQ(config->FlowFlavour, Flavour::kHold);
  ASSERT_EQ(config->BulletinCount, 3);
  EXPECT_EQ(config->Bulletins[0].File, "league.ans");
  EXPECT_EQ(config->Bulletins[0].Format, BulletinFormat::kAnsi);
  EXPECT_EQ(config->Bulletins[1].File, "C:\\BBS\\LEAGUE.ASC");
  // The ending is matched in any letter case (.ASC here), while the file name itself keeps its
  // case and backslashes.
  EXPECT_EQ(config->Bulletins[1].Format, BulletinFormat::kPlain);
  EXPECT_EQ(config->Bulletins[2].Format, BulletinFormat::kAtCodes);
  EXPECT_EQ(KeyText(config->Secret), "the secret of board one, 32 byte");
}

// Members keep the order of their lines, with the base list's B1 first. The values chosen differ
// from the defaults, and `grace 0` shows that zero is a real setting and not taken as "left out"
// (which gives 72).
TEST_F(LeagueConfigTest, AHubsFileGivesItsMembersAndSeason) {
  const Outcome outcome = Read(Edited(kHub, 0,
                                      "member 21:1/100 hub The Hub's Own Board\r\n"
                                      "member 21:1/102.3@fsxnet B3 Board Three\r\n"
                                      "secret hub " + kSecretHub + "\r\n"
                                      "secret B3 " + kSecretTwo + "\r\n"
                                      "season TARGET 50000\r\n"
                                      "grace 0\r\n"
                                      "Interval 60"));
  ASSERT_EQ(outcome.status, LeagueConfigStatus::kOn) << outcome.message;
  EXPECT_TRUE(config->IsHub());
  ASSERT_EQ(config->MemberCount, 3);
  EXPECT_EQ(FormatFtnAddress(config->Members[0].Address), "21:1/101");
  EXPECT_EQ(config->Members[0].Board, "B1");
  EXPECT_EQ(config->Members[0].Name, "Board One");
  EXPECT_EQ(config->Members[1].Board, "HUB");
  EXPECT_EQ(config->Members[1].Name, "The Hub's Own Board");
  EXPECT_EQ(FormatFtnAddress(config->Members[2].Address), "21:1/102.3@fsxnet");
  // No `board` line is given: the id comes from the member line whose address equals the hub's
  // own, 21:1/100.
  EXPECT_EQ(config->Board, "HUB") << "a hub that plays is its own member";
  EXPECT_EQ(KeyText(config->Members[0].Secret), "the secret of board one, 32 byte");
  EXPECT_EQ(KeyText(config->Members[2].Secret), "the secret of board two, 32 byte");
  EXPECT_EQ(KeyText(config->Secret), "the secret of the hub, 32 bytes!") << "its own member's";
  EXPECT_EQ(config->Filebox, "/box");
  EXPECT_EQ(config->Rule, SeasonRule::kTarget);
  EXPECT_EQ(config->Target, 50000);
  EXPECT_EQ(config->GraceHours, 0);
  EXPECT_EQ(config->SnapshotMinutes, 60);
}

// Fills the member table exactly: the base list's B1 plus kMaxLeagueMembers - 1 more, M0 to M998.
// Member M(n) thus sits at index n + 1, and the last index holds M998 at 21:2/998.
TEST_F(LeagueConfigTest, AHubTakesAThousandMembers) {
  std::string lines;
  for (int i = 0; i < kMaxLeagueMembers - 1; ++i) {
    const std::string board = "M" + std::to_string(i);
    lines += "member 21:2/" + std::to_string(i) + " " + board + " Board " + std::to_string(i) + "\r\n";
  }
  // Their secrets after them, the last member's first; `shared` gives M401's secret to M400 too.
  std::string shared = lines;
  // Running backwards makes the order of the secrets the reverse of the members', so a reader that
  // paired them by position instead of by board id would fail.
  for (int i = kMaxLeagueMembers - 2; i >= 0; --i) {
    const std::string board = "M" + std::to_string(i);
    lines += "secret " + board + " " + testing_support::SecretText(board) + "\r\n";
    shared += "secret " + board + " " + testing_support::SecretText(i == 400 ? "M401" : board) + "\r\n";
  }
  const Outcome outcome = Read(Edited(kHub, 0, lines));
  ASSERT_EQ(outcome.status, LeagueConfigStatus::kOn) << outcome.message;
  ASSERT_EQ(config->MemberCount, kMaxLeagueMembers);
  EXPECT_EQ(FormatFtnAddress(config->Members[kMaxLeagueMembers - 1].Address), "21:2/998");
  EXPECT_EQ(config->Members[kMaxLeagueMembers - 1].Board, "M998");
  // The first added member, one in the middle and the last, which is enough to show a pairing that
  // slips anywhere along the reversed list.
  for (int i : {1, 500, kMaxLeagueMembers - 1}) {
    const std::string board(config->Members[i].Board.view());
    EXPECT_EQ(KeyText(config->Members[i].Secret), KeyText(testing_support::SecretKey(board))) << board;
  }
  EXPECT_EQ(Read(Edited(kHub, 0, shared)).message,
            "league.cfg line 1606: secret: board 'M400' has the secret of board 'M401': each board needs its own");
}

TEST_F(LeagueConfigTest, LeftOutValuesHaveTheirDefaults) {
  ASSERT_EQ(Read(Edited(kBoard, 1, "league QZL")).status, LeagueConfigStatus::kOn);
  EXPECT_EQ(config->FlowFlavour, Flavour::kCrash);
  EXPECT_EQ(config->BulletinCount, 0);
  ASSERT_EQ(Read(Edited(kHub, 1, "league QZL")).status, LeagueConfigStatus::kOn);
  EXPECT_EQ(config->Rule, SeasonRule::kMonthly);
  EXPECT_EQ(config->GraceHours, 72);
  EXPECT_EQ(config->SnapshotMinutes, 0);
  EXPECT_EQ(config->Board, "") << "a hub without a member line of its own";
}

// Tells a missing file, which simply means no league and leaves no message, from one that exists
// but cannot be opened. The second has to be an error, or a league would drop out without a word.
TEST_F(LeagueConfigTest, WithoutTheFileThereIsNoLeague) {
  String message;
  EXPECT_EQ(ReadLeagueConfig(GameFiles(), *config, message), LeagueConfigStatus::kAbsent);
  EXPECT_EQ(message, "");
  files.Put("league.cfg", "league QZL\r\n");
  files.FailOpen("league.cfg", platform::kDosAccessDenied);
  EXPECT_EQ(ReadLeagueConfig(GameFiles(), *config, message), LeagueConfigStatus::kWrong);
  EXPECT_EQ(message, "league.cfg: reading failed (error 5)");
}

// Each case breaks one valid list and expects the complete message. Errors found on a line carry
// its number; a line that is missing has none to name, so those messages start with "league.cfg:"
// alone.
TEST_F(LeagueConfigTest, EveryErrorNamesItsLine) {
  auto repeated = [](const std::string& line, int times) {
    std::string lines;
    for (int i = 0; i < times; ++i) lines += (i > 0 ? "\r\n" : "") + line;
    return lines;
  };
  std::string members;
  for (int i = 2; i <= 1001; ++i) members += (i > 2 ? "\r\n" : "") + ("member 21:2/" + std::to_string(i) + " M" + std::to_string(i) + " A Board");
  struct Case {
    // A reference, so the list bound here must outlive the table; the lists used are constants of
    // the file.
    const std::vector<std::string>& lines;
    int at;  // the line replaced, 0: added at the end
    std::string line;
    std::string message;
  };
  // One character over the limit of 40 for a name.
  const std::string long_name(41, 'x');
  // Some cases break two rules and fix which one is reported. A member that clashes with two
  // others is told of the earlier one, be it by address or board id. With no member line left,
  // that is reported before the secret that names none; a missing `domain` line comes before the
  // new member's missing secret. Limits are tried one step past the end: zone 32768, grace 8761,
  // interval 10081. An outbound already named .015 (21 in hex) cannot yield zone 22's folder, so
  // it needs a `domain` line.
  const Case cases[] = {
      {kBoard, 4, "address 21:1/x", "league.cfg line 4: address: expected Z:N/F[.P][@domain], got '21:1/x'"},
      {kBoard, 1, "league toolongtag", "league.cfg line 1: league: expected 1-8 letters or digits, got 'toolongtag'"},
      {kBoard, 1, "league Q-1", "league.cfg line 1: league: expected 1-8 letters or digits, got 'Q-1'"},
      {kBoard, 3, "board", "league.cfg line 3: board: expected 1-8 letters or digits, got ''"},
      {kBoard, 2, "name " + long_name, "league.cfg line 2: name: expected 1-40 printable characters, got '" + long_name + "'"},
      {kBoard, 2, "name Bad\x07Name", "league.cfg line 2: name: expected 1-40 printable characters, got 'Bad\x07Name'"},
      {kBoard, 5, "hub 21:1/100.1", "league.cfg line 5: hub: expected Z:N/F[@domain], got '21:1/100.1'"},
      {kBoard, 6, "outbound out", "league.cfg line 6: outbound: expected an absolute path of at most 200 characters, got 'out'"},
      {kBoard, 8, "inbound /" + std::string(200, 'i'),
       "league.cfg line 8: inbound: expected an absolute path of at most 200 characters, got '/" + std::string(59, 'i') + "...'"},
      {kBoard, 0, "flavour fast", "league.cfg line 10: flavour: expected crash, normal, hold or direct, got 'fast'"},
      {kBoard, 0, "bulletin league.txt", "league.cfg line 10: bulletin: expected a file name ending .ans, .asc or .bbs, got 'league.txt'"},
      {kBoard, 0, "bulletin .ans", "league.cfg line 10: bulletin: expected a file name ending .ans, .asc or .bbs, got '.ans'"},
      {kBoard, 0, repeated("bulletin a.ans", 9), "league.cfg line 18: bulletin: more than 8 bulletins"},
      {kBoard, 0, "colour blue", "league.cfg line 10: unknown key 'colour'"},
      {kBoard, 0, "ADDRESS 21:1/102", "league.cfg line 10: address: given twice (first on line 4)"},
      {kBoard, 0, "member 21:1/102 B2 Other", "league.cfg line 10: member: only the hub's league.cfg has this line"},
      {kBoard, 0, "grace 12", "league.cfg line 10: grace: only the hub's league.cfg has this line"},
      {kBoard, 5, "", "league.cfg: no 'hub' line"},
      {kBoard, 3, "; board B1", "league.cfg: no 'board' line"},
      {kBoard, 7, "", "league.cfg: no 'spool' line (needed with outbound)"},
      {kBoard, 6, "", "league.cfg: no 'outbound' or 'filebox' line"},
      {kBoard, 0, "filebox /box", "league.cfg line 10: filebox: give either outbound or filebox, not both"},
      {kBoard, 6, "filebox /box", "league.cfg line 7: spool: only used with outbound"},
      {kHub, 0, "member 21:1/101@fsxnet B2 Again", "league.cfg line 9: member: 21:1/101@fsxnet is listed twice"},
      {kHub, 0, "member 21:1/102 b1 Again", "league.cfg line 9: member: board id 'B1' is listed twice"},
      {kHub, 0, "member 21:1/102 B2 Two\r\nmember 21:1/102 B1 Again",
       "league.cfg line 10: member: board id 'B1' is listed twice"},
      {kHub, 0, "member 21:1/102 B2 Two\r\nmember 21:1/101 B2 Again", "league.cfg line 10: member: 21:1/101 is listed twice"},
      {kHub, 0, members.substr(0, members.find("\r\nmember 21:2/1000 ")) + "\r\nmember 21:2/500@fsxnet X1 Again",
       "league.cfg line 1007: member: 21:2/500@fsxnet is listed twice"},
      {kHub, 0, "member 21:1/102", "league.cfg line 9: member: board id: expected 1-8 letters or digits, got ''"},
      {kHub, 0, "member 21:1/102 B2", "league.cfg line 9: member: name: expected 1-40 printable characters, got ''"},
      {kHub, 0, "member x B2 Name", "league.cfg line 9: member: expected Z:N/F[.P][@domain] BOARD NAME, got 'x B2 Name'"},
      {kHub, 0, members, "league.cfg line 1008: member: more than 1000 members"},
      {kHub, 0, "season weekly", "league.cfg line 9: season: expected monthly or target N (N 1-2147483647), got 'weekly'"},
      {kHub, 0, "season target 0", "league.cfg line 9: season: expected monthly or target N (N 1-2147483647), got 'target 0'"},
      {kHub, 0, "season target 2147483648",
       "league.cfg line 9: season: expected monthly or target N (N 1-2147483647), got 'target 2147483648'"},
      {kHub, 0, "season monthly 3", "league.cfg line 9: season: expected monthly or target N (N 1-2147483647), got 'monthly 3'"},
      {kHub, 0, "grace 8761", "league.cfg line 9: grace: expected hours 0-8760, got '8761'"},
      {kHub, 0, "interval 10081", "league.cfg line 9: interval: expected minutes 0-10080, got '10081'"},
      {kHub, 0, "interval -5", "league.cfg line 9: interval: expected minutes 0-10080, got '-5'"},
      {kBoard, 0, "interval 60", "league.cfg line 10: interval: only the hub's league.cfg has this line"},
      {kHub, 7, "", "league.cfg: no 'member' line"},
      {kHub, 0, "board B9", "league.cfg line 9: board: the hub has no member line of its own address"},
      {kMailerHub, 0, "member 2:250/10@fidonet B2 Far Away",
       "league.cfg: no 'domain fidonet' line (the outbound of member 2:250/10@fidonet)"},
      {kMailerHub, 5, "outbound /out/fsxnet.015\r\nmember 22:1/1 B2 Next Zone",
       "league.cfg: no 'domain fsxnet' line (the outbound of member 22:1/1)"},
      {kMailerHub, 0, "domain fidonet out/fidonet 2",
       "league.cfg line 10: domain: expected NAME DIR ZONE as binkd's domain line (DIR an absolute path of at most "
       "200 characters), got 'fidonet out/fidonet 2'"},
      {kMailerHub, 0, "domain fido.net /out/fido 2",
       "league.cfg line 10: domain: expected NAME DIR ZONE as binkd's domain line (DIR an absolute path of at most "
       "200 characters), got 'fido.net /out/fido 2'"},
      {kMailerHub, 0, "domain fidonet /out/fidonet 32768",
       "league.cfg line 10: domain: expected NAME DIR ZONE as binkd's domain line (DIR an absolute path of at most "
       "200 characters), got 'fidonet /out/fidonet 32768'"},
      {kMailerHub, 0, "domain fidonet /a 2\r\ndomain FidoNet /b 1",
       "league.cfg line 11: domain: domain 'fidonet' is given twice"},
      {kHub, 0, "domain fidonet /out/fidonet 2", "league.cfg line 9: domain: only used with outbound"},
      {kBoard, 0, "domain fidonet /out/fidonet 2",
       "league.cfg line 10: domain: only the hub's league.cfg has this line"},
      {kHub, 0, "member 21:1/100 H Hub\r\nboard B9", "league.cfg line 10: board: not the board id of the hub's own member line"},
  };
  for (const Case& c : cases) {
    // Cut short because the line with a thousand members runs to some 30,000 characters.
    SCOPED_TRACE(c.line.substr(0, 60));
    const Outcome outcome = Read(Edited(c.lines, c.at, c.line));
    // EXPECT rather than ASSERT, so that one failing case does not hide the ones after it.
    EXPECT_EQ(outcome.status, LeagueConfigStatus::kWrong);
    EXPECT_EQ(outcome.message, c.message);
  }
}

// Where binkd, with the hub's "domain fsxnet /out/fsxnet 21" and "domain fidonet /out/fidonet 2",
// reads the flow files of each address.
TEST_F(LeagueConfigTest, EachAddressHasTheOutboundOfItsZoneAndDomain) {
  struct Case {
    const char* address;
    const char* outbound;  // "" for none
    bool zone_folder;
  };
  // The suffix is the zone in hex, padded to three digits but not cut to them: 22 gives .016, 1
  // gives .001, 32767 gives .7fff. Net, node and point play no part, and an address without a
  // domain counts as the hub's, so 21:3/7 goes to the plain outbound.
  const Case cases[] = {
      {"21:1/101@fsxnet", "/out/fsxnet", false},
      {"21:3/7", "/out/fsxnet", false},
      {"22:5/7@fsxnet", "/out/fsxnet.016", true},
      {"4095:1/1", "/out/fsxnet.fff", true},
      {"32767:1/1.2", "/out/fsxnet.7fff", true},
      {"2:250/10@fidonet", "/out/fidonet", false},
      {"1:1/1@FIDONET", "/out/fidonet.001", true},
      {"3:1/1@othernet", "", false},
  };
  // The folder is given with a trailing slash on purpose: the results must be /out/fidonet and
  // /out/fidonet.001, not /out/fidonet/.001. The read also shows that a `domain` line is accepted
  // without a member in that domain.
  ASSERT_EQ(Read(Edited(kMailerHub, 0, "domain fidonet /out/fidonet/ 2")).status, LeagueConfigStatus::kOn);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    FtnAddress address;
    // An address that does not parse would make the folder checks meaningless, so this ends the
    // test at once.
    ASSERT_TRUE(ParseFtnAddress(c.address, address));
    const AddressOutbound outbound = OutboundFor(*config, address);
    EXPECT_EQ(outbound.Folder.view(), c.outbound);
    EXPECT_EQ(outbound.ZoneFolder, c.zone_folder);
  }

  // A hub outside its domain's default zone: its domain's line tells where that zone is.
  const std::vector<std::string> second_zone = {
      "league QZL", "name The League", "address 22:1/100@fsxnet", "hub 22:1/100@fsxnet", "outbound /out/fsxnet.016",
      "spool /spool", "inbound /in", "domain fsxnet /out/fsxnet 21", "member 21:1/101@fsxnet B1 Board One",
      "secret B1 " + kSecretOne};
  // The hub's own zone 22 lives in /out/fsxnet.016, while the `domain` line puts the default zone
  // 21 in /out/fsxnet. Zone 23 must be built from the latter, giving /out/fsxnet.017; adding to
  // the hub's outbound would give /out/fsxnet.016.017.
  ASSERT_EQ(Read(Edited(second_zone, 0, "")).status, LeagueConfigStatus::kOn);
  for (const Case& c : {Case{"21:1/101@fsxnet", "/out/fsxnet", false}, Case{"22:1/5", "/out/fsxnet.016", false},
                        Case{"23:1/5", "/out/fsxnet.017", true}}) {
    SCOPED_TRACE(c.address);
    FtnAddress address;
    ASSERT_TRUE(ParseFtnAddress(c.address, address));
    EXPECT_EQ(OutboundFor(*config, address).Folder.view(), c.outbound);
    // Zone 22 counts as no zone folder although its name ends in .016, because it is the
    // `outbound` folder as configured.
    EXPECT_EQ(OutboundFor(*config, address).ZoneFolder, c.zone_folder);
  }
}

// Each member's secret is its own and is never quoted back: the message goes to the league's log
// and the sysop's screen.
TEST_F(LeagueConfigTest, SecretsAreCheckedWithoutShowingThem) {
  // Drops the closing "=", which shows that base64 without its padding is refused rather than
  // completed.
  const std::string unpadded = kSecretOne.substr(0, kSecretOne.size() - 1);
  struct Case {
    const std::vector<std::string>& lines;
    int at;
    std::string line;
    std::string message;
  };
  // The number of words after `secret` is judged first: one on a board, two on the hub. A hub line
  // with the two swapped has the secret where the board id belongs, so that message leaves out the
  // usual "got '...'". A well-formed id such as B2 may be named. Three secrets run together fail
  // as base64, since padding then stands in the middle.
  const Case cases[] = {
      {kBoard, 9, "", "league.cfg: no 'secret' line"},
      {kBoard, 9, "secret " + kShortSecret,
       "league.cfg line 9: secret: 14 bytes, expected 32-64 (head -c 32 /dev/urandom | base64 makes one)"},
      {kBoard, 9, "secret " + unpadded,
       "league.cfg line 9: secret: expected base64 of 32-64 bytes (head -c 32 /dev/urandom | base64 makes one)"},
      {kBoard, 9, "secret " + kSecretOne + kSecretOne + kSecretOne,
       "league.cfg line 9: secret: expected base64 of 32-64 bytes (head -c 32 /dev/urandom | base64 makes one)"},
      {kBoard, 9, "secret", "league.cfg line 9: secret: expected SECRET on a board, BOARD SECRET on the hub"},
      {kBoard, 9, "secret B1 " + kSecretOne + " " + kSecretTwo,
       "league.cfg line 9: secret: expected SECRET on a board, BOARD SECRET on the hub"},
      {kBoard, 9, "secret B1 " + kSecretOne, "league.cfg line 9: secret: expected SECRET alone on a board"},
      {kBoard, 0, "secret " + kSecretTwo, "league.cfg line 10: secret: given twice (first on line 9)"},
      {kHub, 8, "secret " + kSecretOne, "league.cfg line 8: secret: expected BOARD SECRET on the hub"},
      {kHub, 8, "secret " + kSecretOne + " B1", "league.cfg line 8: secret: board id: expected 1-8 letters or digits"},
      {kHub, 8, "secret B2 " + kSecretOne, "league.cfg line 8: secret: board id 'B2' has no member line"},
      {kHub, 0, "secret b1 " + kSecretTwo, "league.cfg line 9: secret: board id 'B1' given twice (first on line 8)"},
      {kHub, 0, "member 21:1/102 B2 Board Two", "league.cfg: no 'secret B2' line"},
      {kHub, 0, "member 21:1/100 HUB The Hub's Own", "league.cfg: no 'secret HUB' line"},
      {kHub, 0, "member 21:1/102 B2 Board Two\r\nsecret B2 " + kSecretOne,
       "league.cfg line 10: secret: board 'B2' has the secret of board 'B1': each board needs its own"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line.substr(0, 60));
    const Outcome outcome = Read(Edited(c.lines, c.at, c.line));
    EXPECT_EQ(outcome.status, LeagueConfigStatus::kWrong);
    EXPECT_EQ(outcome.message, c.message);
    // Looks for the first 12 characters only, so a secret quoted in shortened form is caught as
    // well. The secrets of the other lines are searched for too, not just the one the case
    // changes.
    for (const std::string& secret : {kSecretOne, kSecretTwo, kSecretHub, kShortSecret}) {
      EXPECT_EQ(outcome.message.find(secret.substr(0, 12)), std::string::npos) << "a secret shown";
    }
  }
}

// The same text is first read with success, so the refusal can only come from the file's
// permissions.
TEST_F(LeagueConfigTest, AFileOthersMayReadIsRefused) {
  files.Put("league.cfg", Edited(kBoard, 0, ""));
  String message;
  ASSERT_EQ(ReadLeagueConfig(GameFiles(), *config, message), LeagueConfigStatus::kOn) << message.view();
  files.SetOpenToOthers("league.cfg");
  EXPECT_EQ(ReadLeagueConfig(GameFiles(), *config, message), LeagueConfigStatus::kWrong);
  EXPECT_EQ(message, "league.cfg: others may read it, and it holds the league's secrets: chmod o-rwx league.cfg");
  // The first read left a 32-byte key in this config, so a size of zero also proves that a refused
  // read clears the earlier values.
  EXPECT_EQ(config->Secret.size, 0u) << "nothing of it was read";
}

}  // namespace
