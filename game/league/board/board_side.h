// A board's part of a league run, shared by the door (board_league.cc) and the sysop's tool:
// joining, applying the hub's snapshots and sending the board's packet. Each step runs under
// the game's lock, held by the caller, and allocates nothing (its buffers are static).
//
// A step that fails gives false and `message` (for the sysop and the league log) and leaves
// every file whole: each is rewritten through a temporary file and renamed over it.
#pragma once

#include <cstdint>
#include <span>

#include "game/league/board/board_state.h"
#include "game/league/league_config.h"
#include "game/league/wire/league_view.h"
#include "game/store/game_files.h"
#include "platform/text/fixed_string.h"

// Makes the league's folders and reads league/state.dat. Without one the board joins: a new
// incarnation is drawn, `joined` is now, and board.dat is made from user.dat (points from before
// joining do not count). A board.dat gone missing since is made again the same way.
bool PrepareBoard(const GameFiles& files, BoardState& state, String& message);

// The snapshot applied last, decoded, as the board shows it (the L screen, the league bulletins):
// a value of its holder's (the session's BoardLeague, the tool's status), never the process's.
// Large (a whole LeagueView): kept where it lives for the run, not on a stack.
class AppliedView {
 public:
  // Reads league/view.dat; a missing or damaged one leaves no view (a damaged one is logged).
  void Load(const GameFiles& files);
  // The view, or nullptr when none.
  const LeagueView* get() const { return known_ ? &view_ : nullptr; }
  void Forget() { known_ = false; }
  // `view` is the snapshot applied now.
  void Take(const LeagueView& view) {
    if (&view != &view_) view_ = view;
    known_ = true;
  }

 private:
  LeagueView view_;
  bool known_ = false;
};

// Claims the snapshots that arrived in the inbound and applies the newest of them: one made after
// the last applied one (a higher hub sequence of the same hub incarnation, or any of a hub
// incarnation begun later), sealed under this board's secret, of this league and from its hub.
// The others are deleted; a damaged one, a forged one, or one of another league or hub, is put
// aside in league/bad with its reason. A snapshot of a new hub incarnation (a hub that began
// again) sets `hubrestart` and clears `queued`, so that the board's totals are sent again. Applying: view.dat, board.dat's new season if it began (StartBoardSeason), state.dat,
// the league's bulletins, then `shown` (when there is one) takes it; then the claimed file is
// deleted. A run cut off at any point applies the same snapshot again, or finds it applied and
// drops it.
bool ApplyArrivedSnapshots(const GameFiles& files, const LeagueConfig& config, BoardState& state, AppliedView* shown,
                           String& message);

// Applies one checked snapshot (already decoded into `view`) as above: the hub's own board takes
// the hub's snapshot this way. Nothing is done when its hub sequence is not above the last
// applied one's (in the order above).
bool ApplySnapshot(const GameFiles& files, const LeagueConfig& config, BoardState& state,
                   std::span<const std::uint8_t> bytes, const LeagueView& view, String& message);

// Builds the board's packet from board.dat under the next sequence number, which is recorded in
// state.dat (on the disk) first; the players by points, those who played this season, as many as
// fit. The bytes are valid until the next packet is built.
struct BuiltPacket {
  std::span<const std::uint8_t> Bytes;
  std::uint32_t Season = 0;
  std::uint32_t Count = 0;    // players in it
  std::uint32_t Content = 0;  // a CRC-32 of its season and players: what the hub learns from it
};
bool BuildBoardPacket(const GameFiles& files, const LeagueConfig& config, BoardState& state, BuiltPacket& packet,
                      String& message);
// The same packet under `sequence`, recorded nowhere: to see what the next packet would hold.
bool ComposeBoardPacket(const GameFiles& files, const LeagueConfig& config, const BoardState& state,
                        std::uint32_t sequence, BuiltPacket& packet, String& message);

// Hands the board's next packet to the mailer unless the last one that reached it holds the same
// (its Content) and no later one was built: written into the spool and listed in the hub's flow
// file, or placed in the filebox; once it is there, state.dat's `queued` is its sequence and
// `content` its Content. So a count whose packet was never built or never reached the mailer (a
// failure, a kill) is sent by the next turn or toss, even when that has nothing new to count.
// When the mailer holds the hub's busy flag the packet waits in the spool, unlisted, and is
// superseded by the next one; that is logged and is no failure. `sent`: a packet was built.
// Its sequence number is on the disk before the packet exists: `taken`, the number the count
// just before took in board.dat (CountIntoBoardTotals), or else the next one after state.dat's
// and board.dat's, recorded in state.dat first. When the packet reached the mailer, queued.dat
// records its sequence and `content` (WriteQueuedPacket): a turn's save rewrites no state.dat.
bool SendBoardPacket(const GameFiles& files, const LeagueConfig& config, BoardState& state, bool& sent,
                     String& message, std::uint32_t taken = 0);

// What writes the league's bulletins (league.cfg's `bulletin` lines) once a snapshot is applied:
// the game's writer, set by the program before the league starts (BoardLeague::Start) or a toss, so that the league's
// files need nothing of the game's screens. None set: no bulletins are written.
using LeagueBulletinWriter = void (*)(const GameFiles& files, const LeagueConfig& config, const LeagueView& view);
void SetLeagueBulletinWriter(LeagueBulletinWriter writer);

// A failed file operation as the league says it: the note of the operation and the DOS error.
String FileFailureText(int error);
