// League costs: a board's toss that counts 10,000 players and sends their packet, and a hub of
// 100 boards of 1,000 players merging one packet from each and sending every board its
// snapshot; each beside reading the same files and writing the same bytes once, each file
// synced and renamed into place as the league writes its files (goal: at most 3 times). And a
// hub of 1,000 boards, its snapshots an hour apart: its toss of one board's packet beside
// reading and writing that packet once, and the snapshot bytes a board gets in a day.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "game/league/board/board_toss.h"
#include "game/league/hub/hub_rules.h"
#include "game/league/hub/hub_state.h"
#include "game/league/hub/hub_toss.h"
#include "game/league/league_config.h"
#include "game/league/wire/league_packet.h"
#include "game/store/player_file.h"
#include "platform/time/clock.h"
#include "tests/support/league_secret.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kBoardPlayers = 10000;
constexpr int kHubBoards = 100;
constexpr int kHubPlayers = 1000;
constexpr int kRuns = 5;
constexpr int kLargeHubBoards = 1000;
constexpr int kSmallHubBoards = 10;
constexpr int kOneArrivalRuns = 21;
constexpr int kLargeHubPlayers = 50;
constexpr int kIntervalMinutes = 60;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Called only outside the timed stretches, so it neither syncs nor renames; timed writes go
// through WriteDurably.
void WriteFile(const std::string& name, const std::string& bytes) {
  std::ofstream out(name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Reads to the end of the file byte for byte; a file that cannot be opened gives an empty string.
std::string ReadFile(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes written as a new file beside `name`, synced, renamed over it, the folder synced.
void WriteDurably(const std::string& name, const std::string& bytes) {
  // The temporary file stays in the target's own folder, so the rename never has to cross file
  // systems.
  const std::string temporary = name + ".floor";
  const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  // A single write must take all the bytes; a short write ends the bench just as an error does.
  // The sync comes before the rename, so the name never points at contents that have not reached
  // the disk.
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || fsync(fd) != 0) {
    std::exit(1);
  }
  close(fd);
  std::filesystem::rename(temporary, name);
  // The rename is a change to the folder, so the folder needs a sync of its own to make the new
  // name durable.
  const int folder = open(std::filesystem::path(name).parent_path().c_str(), O_RDONLY | O_DIRECTORY);
  fsync(folder);
  close(folder);
}

// The bytes written as a new file `name`, synced: how the hub writes a players file of a new
// number, the folder synced once after them all.
void WriteSynced(const std::string& name, const std::string& bytes) {
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) || fsync(fd) != 0) {
    std::exit(1);
  }
  close(fd);
}

void SyncFolder(const std::filesystem::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  fsync(fd);
  close(fd);
}

// The score falls by 10 from one player to the next and rises by 1000 with each turn: of 10,000
// players at turn 2, the first has 102,000 and the last 2,010. No player therefore stands still
// between two turns.
std::string PlayerFile(int players, int turn) {
  std::string bytes(static_cast<std::size_t>(players) * kPlayerRecordSize, '\0');
  for (int i = 0; i < players; ++i) {
    PlayerRecord record;
    record.Name = "PLAYER " + std::to_string(i);
    record.Score = (players - i) * 10 + turn * 1000;
    record.DaysPlayed = static_cast<std::int16_t>(turn);
    // Record i is encoded in place at i * kPlayerRecordSize, which is why the string is made at
    // its full size beforehand.
    EncodePlayerRecord(record, reinterpret_cast<std::uint8_t*>(bytes.data()) + static_cast<std::size_t>(i) * kPlayerRecordSize);
  }
  return bytes;
}

std::string BoardPacketOf(int board, std::uint32_t sequence, int players = kHubPlayers) {
  BoardPacketHeader header;
  header.Tag = "QZL";
  header.Sender = "21:1/" + std::to_string(1000 + board);
  header.Board = "B" + std::to_string(board);
  header.Incarnation = 0x1000 + static_cast<std::uint64_t>(board);
  header.Joined = 1'700'000'000;
  header.Sequence = sequence;
  std::vector<std::uint8_t> buffer(kMaxLeaguePacketBytes);
  const platform::MacKey secret = testing_support::SecretKey(std::string(header.Board.view()));
  BoardPacketWriter writer(buffer, header, secret);
  for (int i = 0; i < players; ++i) {
    const std::string name = "B" + std::to_string(board) + " PLAYER " + std::to_string(i);
    writer.Add({FixedString<25>(std::string_view(name)), static_cast<std::int32_t>(5 * (players - i) + sequence),
                static_cast<std::int16_t>(1)});
  }
  const auto bytes = writer.Finish();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Any status but kOn prints the reader's message and ends the bench, so callers always get a
// usable configuration.
std::unique_ptr<LeagueConfig> Config(const GameFiles& files) {
  auto config = std::make_unique<LeagueConfig>();
  String message;
  if (ReadLeagueConfig(files, *config, message) != LeagueConfigStatus::kOn) {
    std::fprintf(stderr, "%s\n", std::string(message.view()).c_str());
    std::exit(1);
  }
  return config;
}

// The files of a folder and their bytes.
std::vector<std::string> FilesIn(const std::filesystem::path& folder) {
  // Only paths are collected, from subfolders too, in whatever order the directory iteration
  // gives.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) names.push_back(entry.path().string());
  }
  return names;
}

void BoardToss(const std::filesystem::path& dir) {
  const std::filesystem::path game = dir / "board";
  for (const char* folder : {"board", "out", "spool", "in"}) std::filesystem::create_directories(dir / folder);
  testing_support::WriteLeagueConfig((game / "league.cfg").string(),
                                     "league QZL\nname Board\nboard B1\naddress 21:1/101\nhub 21:1/100\noutbound " +
                                         (dir / "out").string() + "\nspool " + (dir / "spool").string() + "\ninbound " +
                                         (dir / "in").string() + "\nsecret " + testing_support::SecretText("B1") + "\n");
  const GameFiles files(game.string());
  const auto config = Config(files);
  // The board joins with its players as they stand; every toss after finds each a turn further.
  WriteFile((game / "user.dat").string(), PlayerFile(kBoardPlayers, 0));
  BoardRunReport report;
  String message;
  if (!RunBoardToss(files, *config, report, message)) {
    return std::fprintf(stderr, "%s\n", std::string(message.view()).c_str()), std::exit(1);
  }
  double toss_ms = 1e300;
  std::uint32_t players = 0;
  for (int run = 1; run <= kRuns; ++run) {
    WriteFile((game / "user.dat").string(), PlayerFile(kBoardPlayers, run));
    const Clock::time_point start = Clock::now();
    if (!RunBoardToss(files, *config, report, message) || !report.PacketSent) {
      std::fprintf(stderr, "toss: %s\n", std::string(message.view()).c_str());
      std::exit(1);
    }
    toss_ms = std::min(toss_ms, Milliseconds(Clock::now() - start));
  }
  // What the toss read (user.dat, board.dat) and what it wrote (board.dat, the packet, state.dat
  // and the flow file), each once.
  const std::string user = (game / "user.dat").string();
  const std::string board = (game / "league/board.dat").string();
  const std::string state = (game / "league/state.dat").string();
  std::string packet_name;
  for (const std::string& name : FilesIn(dir / "spool")) packet_name = name;
  const std::string flow = (dir / "out/00010064.clo").string();
  const std::string packet = ReadFile(packet_name);
  {
    BoardPacket decoded;
    DecodeReason reason;
    DecodeBoardPacket({reinterpret_cast<const std::uint8_t*>(packet.data()), packet.size()}, decoded, reason);
    players = decoded.Header.Count;
  }
  double floor_ms = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    const Clock::time_point start = Clock::now();
    const std::string read_user = ReadFile(user);
    const std::string read_board = ReadFile(board);
    WriteDurably(board, read_board);
    WriteDurably(packet_name, packet);
    WriteDurably(state, ReadFile(state));
    WriteDurably(flow, ReadFile(flow));
    floor_ms = std::min(floor_ms, Milliseconds(Clock::now() - start));
  }
  bench::Report("league.toss_ms", "board toss: " + std::to_string(kBoardPlayers) + " players counted, packet of " +
                                      std::to_string(players) + " queued, best",
                toss_ms, "ms");
  bench::Report("league.toss_floor_ms", "the same files read and written once, each synced, best", floor_ms, "ms");
  bench::Report("league.toss_ratio", "board toss / reading and writing its bytes once", toss_ms / floor_ms, "x",
                bench::AtMost(3));
}

void HubToss(const std::filesystem::path& dir) {
  const std::filesystem::path game = dir / "hub";
  for (const char* folder : {"hub", "box", "hubin"}) std::filesystem::create_directories(dir / folder);
  std::string text = "league QZL\nname Bench League\naddress 21:1/100\nhub 21:1/100\nfilebox " + (dir / "box").string() +
                     "\ninbound " + (dir / "hubin").string() + "\nseason target 2000000000\n";
  for (int board = 0; board < kHubBoards; ++board) {
    const std::string id = "B" + std::to_string(board);
    text += "member 21:1/" + std::to_string(1000 + board) + " " + id + " Board " + std::to_string(board) + "\nsecret " +
            id + " " + testing_support::SecretText(id) + "\n";
  }
  testing_support::WriteLeagueConfig((game / "league.cfg").string(), text);
  const GameFiles files(game.string());
  const auto config = Config(files);
  HubRunReport report;
  std::string message;
  const auto deliver = [&dir](std::uint32_t sequence) {
    for (int board = 0; board < kHubBoards; ++board) {
      WriteFile((dir / "hubin" / (std::to_string(board) + "-" + std::to_string(sequence) + ".qlb")).string(),
                BoardPacketOf(board, sequence));
    }
  };
  deliver(1);
  if (!RunHubToss(files, *config, report, message)) return std::fprintf(stderr, "%s\n", message.c_str()), std::exit(1);
  double toss_ms = 1e300;
  for (int run = 2; run <= kRuns + 1; ++run) {
    deliver(static_cast<std::uint32_t>(run));
    const Clock::time_point start = Clock::now();
    report = HubRunReport{};
    if (!RunHubToss(files, *config, report, message) || report.Applied != kHubBoards) {
      std::fprintf(stderr, "hub toss: %s (%d applied)\n", message.c_str(), report.Applied);
      std::exit(1);
    }
    toss_ms = std::min(toss_ms, Milliseconds(Clock::now() - start));
  }
  // What the hub read (the packets, hub.dat, every board's players) and wrote (every board's
  // players, hub.dat, twice as it records the snapshots queued, and a snapshot for every
  // board), each once.
  std::vector<std::string> packets;
  for (int board = 0; board < kHubBoards; ++board) packets.push_back(BoardPacketOf(board, 99));
  const std::string hub_state = (game / "league/hub.dat").string();
  const std::vector<std::string> snapshots = FilesIn(dir / "box");
  const std::vector<std::string> players_files = FilesIn(game / "league/players");
  std::filesystem::create_directories(dir / "floor");
  double floor_ms = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    for (int board = 0; board < kHubBoards; ++board) {
      WriteFile((dir / "floor" / (std::to_string(board) + ".qlb")).string(), packets[static_cast<std::size_t>(board)]);
    }
    const Clock::time_point start = Clock::now();
    for (int board = 0; board < kHubBoards; ++board) ReadFile((dir / "floor" / (std::to_string(board) + ".qlb")).string());
    const std::string state = ReadFile(hub_state);
    for (const std::string& players : players_files) WriteSynced(players, ReadFile(players));
    SyncFolder(game / "league/players");
    WriteDurably(hub_state, state);
    for (const std::string& snapshot : snapshots) WriteDurably(snapshot, ReadFile(snapshot));
    floor_ms = std::min(floor_ms, Milliseconds(Clock::now() - start));
  }
  bench::Report("league.hub_ms", "hub toss: " + std::to_string(kHubBoards) + " packets of " + std::to_string(kHubPlayers) +
                                     " players merged, " + std::to_string(snapshots.size()) + " snapshots, best",
                toss_ms, "ms");
  bench::Report("league.hub_floor_ms", "the same files read and written once, each synced, best", floor_ms, "ms");
  bench::Report("league.hub_ratio", "hub toss / reading and writing its bytes once", toss_ms / floor_ms, "x",
                bench::AtMost(3));
}

// The real clock, but for the wall clock's seconds, which the benchmark sets: the hub's periods
// of `interval` pass as it says.
class SetClock : public platform::Clock {
 public:
  std::int64_t unix_seconds = 1'800'000'000;
  platform::TimeOfDay Now() override { return real_.Now(); }
  platform::CalendarDate Today() override { return real_.Today(); }
  std::int64_t UnixSeconds() override { return unix_seconds; }
  std::uint64_t MonotonicMs() override { return real_.MonotonicMs(); }

 private:
  platform::Clock& real_ = platform::GetClock();
};

// A hub of `boards` boards whose snapshots go to a filebox at most once an hour each.
std::unique_ptr<LeagueConfig> IntervalHub(const std::filesystem::path& game, const std::filesystem::path& dir,
                                          int boards) {
  for (const char* folder : {"box", "hubin"}) std::filesystem::create_directories(dir / folder);
  std::filesystem::create_directories(game);
  std::string text = "league QZL\nname Bench League\naddress 21:1/100\nhub 21:1/100\nfilebox " + (dir / "box").string() +
                     "\ninbound " + (dir / "hubin").string() + "\nseason target 2000000000\ninterval " +
                     std::to_string(kIntervalMinutes) + "\n";
  for (int board = 0; board < boards; ++board) {
    const std::string id = "B" + std::to_string(board);
    text += "member 21:1/" + std::to_string(1000 + board) + " " + id + " Board " + std::to_string(board) + "\nsecret " +
            id + " " + testing_support::SecretText(id) + "\n";
  }
  testing_support::WriteLeagueConfig((game / "league.cfg").string(), text);
  return Config(GameFiles(game.string()));
}

void TossOrExit(const GameFiles& files, const LeagueConfig& config, HubRunReport& report) {
  std::string message;
  report = HubRunReport{};
  if (!RunHubToss(files, config, report, message) || !message.empty()) {
    std::fprintf(stderr, "hub toss: %s\n", message.c_str());
    std::exit(1);
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A hub of `boards` boards that has every board's first packet and has sent every board its
// first snapshot, then tosses one board's next packet at a time, all in the second of the first
// toss (no board's next hour has begun: no snapshot is due). The median toss; `packet` the last
// one tossed, `snapshot_bytes` the size of the first snapshot, `first_ms` the first toss, which
// seals and writes every board's snapshot.
double OneArrivalTosses(const std::filesystem::path& dir, const std::string& name, int boards, std::string& packet,
                        std::size_t& snapshot_bytes, double& first_ms) {
  const std::filesystem::path game = dir / name;
  const auto config = IntervalHub(game, dir / (name + "-mail"), boards);
  const GameFiles files(game.string());
  const std::filesystem::path inbound = dir / (name + "-mail") / "hubin";
  for (int board = 0; board < boards; ++board) {
    WriteFile((inbound / (std::to_string(board) + ".qlb")).string(), BoardPacketOf(board, 1, kLargeHubPlayers));
  }
  HubRunReport report;
  const Clock::time_point first = Clock::now();
  TossOrExit(files, *config, report);
  first_ms = Milliseconds(Clock::now() - first);
  snapshot_bytes = report.SnapshotBytes;
  std::vector<double> tosses;
  for (int run = 0; run < kOneArrivalRuns; ++run) {
    packet = BoardPacketOf(run % boards, static_cast<std::uint32_t>(2 + run / boards), kLargeHubPlayers);
    WriteFile((inbound / ("turn" + std::to_string(run) + ".qlb")).string(), packet);
    const Clock::time_point start = Clock::now();
    TossOrExit(files, *config, report);
    tosses.push_back(Milliseconds(Clock::now() - start));
    if (report.Applied != 1 || report.SnapshotsQueued != 0) {
      std::fprintf(stderr, "hub toss: %d applied, %d snapshots\n", report.Applied, report.SnapshotsQueued);
      std::exit(1);
    }
  }
  return Median(tosses);
}

void LargeHubToss(const std::filesystem::path& dir) {
  SetClock clock;
  platform::InstallClock(&clock);
  std::string packet;
  std::size_t snapshot_bytes = 0;
  double small_first_ms = 0;
  double first_ms = 0;
  const double small_ms = OneArrivalTosses(dir, "small", kSmallHubBoards, packet, snapshot_bytes, small_first_ms);
  const double toss_ms = OneArrivalTosses(dir, "large", kLargeHubBoards, packet, snapshot_bytes, first_ms);
  platform::InstallClock(nullptr);

  // What sealing each board's copy of the snapshot under its own secret costs of that first toss.
  std::vector<std::uint8_t> snapshot(snapshot_bytes, 0x5a);
  const Clock::time_point seal_start = Clock::now();
  for (int board = 0; board < kLargeHubBoards; ++board) {
    SealLeaguePacket(snapshot, testing_support::SecretKey("B" + std::to_string(board)));
  }
  const double seal_ms = Milliseconds(Clock::now() - seal_start);

  // The packet read from the inbound and its bytes written once to a new file, synced with its
  // folder, as the toss writes the players it holds.
  const std::filesystem::path floor_folder = dir / "large-floor";
  std::filesystem::create_directories(floor_folder);
  const std::string arrived = (floor_folder / "arrived.qlb").string();
  std::vector<double> floors;
  for (int run = 0; run < kOneArrivalRuns; ++run) {
    WriteFile(arrived, packet);
    const std::string written = (floor_folder / ("written" + std::to_string(run))).string();
    const Clock::time_point start = Clock::now();
    WriteSynced(written, ReadFile(arrived));
    SyncFolder(floor_folder);
    floors.push_back(Milliseconds(Clock::now() - start));
    std::filesystem::remove(written);
  }
  const double floor_ms = Median(floors);
  const std::string players = std::to_string(kLargeHubPlayers);
  bench::Report("league.hub1000_ms", "hub of 1000 boards: toss of one packet of " + players + " players, median",
                toss_ms, "ms");
  bench::Report("league.hub1000_floor_ms", "that packet read and written once to a new file, synced, median",
                floor_ms, "ms");
  bench::Report("league.hub1000_ratio", "hub toss of one packet / reading and writing it once", toss_ms / floor_ms, "x");
  bench::Report("league.hub10_ms", "the same toss at a hub of " + std::to_string(kSmallHubBoards) + " boards, median",
                small_ms, "ms");
  bench::Report("league.hub1000_snapshot_bytes", "a snapshot of the 1000 boards", static_cast<double>(snapshot_bytes),
                "B");
  bench::Report("league.hub1000_first_ms", "its first toss: 1000 packets merged, 1000 snapshots sealed and written",
                first_ms, "ms");
  bench::Report("league.hub1000_seal_ms", "of it the 1000 snapshots' MACs, each under its board's secret", seal_ms,
                "ms");

  // A day of a toss every 5 minutes, each with a board's turn, at a hub of a few boards: how
  // many snapshots one board gets does not depend on how many the others are.
  HubRunReport report;
  SetClock day;
  platform::InstallClock(&day);
  constexpr int kDayBoards = 10;
  const std::filesystem::path day_game = dir / "day";
  const auto day_config = IntervalHub(day_game, dir / "day-mail", kDayBoards);
  const GameFiles day_files(day_game.string());
  const std::filesystem::path day_inbound = dir / "day-mail" / "hubin";
  const std::string first_box = (dir / "day-mail" / "box" / "21.1.1000").string();
  int received = 0;
  std::string held;
  for (int toss = 0; toss < 24 * 12; ++toss) {
    day.unix_seconds += 300;
    const int board = toss % kDayBoards;
    WriteFile((day_inbound / ("turn" + std::to_string(toss) + ".qlb")).string(),
              BoardPacketOf(board, static_cast<std::uint32_t>(1 + toss / kDayBoards), kLargeHubPlayers));
    TossOrExit(day_files, *day_config, report);
    const std::vector<std::string> names = FilesIn(first_box);
    if (names.size() == 1 && names[0] != held) {
      held = names[0];
      ++received;
    }
  }
  platform::InstallClock(nullptr);
  bench::Report("league.hub_snapshots_day", "snapshots a board gets in a day, interval " +
                                                std::to_string(kIntervalMinutes) + " minutes, a toss every 5",
                received, "");
  bench::Report("league.hub1000_board_bytes_day", "snapshot bytes a board of the 1000 gets in a day",
                static_cast<double>(received) * static_cast<double>(snapshot_bytes), "B");
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "quizlord-bench-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path dir = pattern;
  BoardToss(dir);
  HubToss(dir);
  LargeHubToss(dir);
  std::filesystem::remove_all(dir);
  return 0;
}
