#include "game/league/board/board_league.h"

#include "game/league/board/board_side.h"
#include "game/league/board/board_state.h"
#include "game/league/board/board_totals.h"
#include "game/league/league_config.h"
#include "game/league/league_files.h"
#include "game/league/league_text.h"
#include "game/store/shared_files_lock.h"
#include "platform/local/display.h"
#include "platform/local/screen.h"

namespace {

// The sysop's message, in yellow as the bulletins' are, and the same in the league's log. The
// game plays on: the league's files stay as they were and the next turn or toss tries again.
void TellSysop(std::string_view text) {
  platform::Screen& screen = platform::LocalScreen();
  const std::uint8_t attribute = screen.attribute();
  screen.set_attribute(0x0E);
  platform::WriteLocalMessage(Said("\xFE League: ", text, "\r\n"));
  screen.set_attribute(attribute);
}

void Fault(const GameFiles& files, const String& message) {
  LeagueLog(files, message);
  TellSysop(message);
}

}  // namespace

void BoardLeague::Start(const GameFiles& files) {
  on_ = false;
  shown_.Forget();
  String message;
  switch (ReadLeagueConfig(files, config_, message)) {
    case LeagueConfigStatus::kAbsent:
      return;
    case LeagueConfigStatus::kWrong:
      TellSysop(message);
      return;
    case LeagueConfigStatus::kOn:
      break;
  }
  on_ = true;
  SharedFilesLock lock(files);
  BoardState state;
  if (!PrepareBoard(files, state, message)) return Fault(files, message);
  shown_.Load(files);
  // The hub's snapshots reach its own board through its toss, never through the inbound.
  if (config_.IsHub()) return;
  const std::int64_t restart = state.HubRestart;
  if (!ApplyArrivedSnapshots(files, config_, state, &shown_, message)) return Fault(files, message);
  // A hub that began again learns this board's totals now, not at the next turn played here.
  bool sent = false;
  if (state.HubRestart != restart && !SendBoardPacket(files, config_, state, sent, message)) Fault(files, message);
}

void BoardLeague::TurnsSaved(const GameFiles& files, const PlayerRecord* saved, int count) {
  // A hub without a member line of its own has no players in the league.
  if (!on_ || (config_.IsHub() && config_.Board.empty())) return;
  SharedFilesLock lock(files);
  BoardState state;
  String message;
  if (!PrepareBoard(files, state, message)) return Fault(files, message);
  // The hub's toss merges its own board.dat in its run: nothing goes through the mailer, and no
  // sequence number is taken for a packet.
  std::uint32_t sequence = state.Sequence;
  bool changed = false;
  const int error = CountIntoBoardTotals(files, {saved, static_cast<std::size_t>(count)},
                                         config_.IsHub() ? nullptr : &sequence, changed);
  if (error != platform::kDosOk) return Fault(files, FileFailureText(error));
  if (config_.IsHub()) return;
  bool sent = false;
  if (!SendBoardPacket(files, config_, state, sent, message, changed ? sequence : 0)) Fault(files, message);
}
