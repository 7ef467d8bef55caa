// league/state.dat: what a board keeps of its part in the league, as text, one "key value" a
// line (numbers decimal, the incarnation 16 lower hex digits):
//
//   incarnation  drawn at random when the file is first made: the board has joined
//   joined       unix seconds of that moment
//   sequence     the last packet sequence number used (0 none)
//   queued       the last sequence whose packet reached the mailer (queued or placed)
//   content      the check of that packet's season and players (BuiltPacket::Content)
//   hubsequence  the hub sequence of the last applied snapshot (0 none)
//   season       the latest season a snapshot gave (0 none): board.dat's
//   arrival      unix seconds when the last snapshot was applied (0 none)
//   hubincarnation, hubbegun   the hub's incarnation of that snapshot, and when it began
//   seasonstart  the start of `season`, as its snapshots gave it
//   hubrestart   unix seconds when a snapshot of a new hub incarnation was applied (0 never)
//
// Rewritten whole through league/state.tmp, brought to the disk and renamed over it; the folder is
// synced after it too, except after the record that a packet reached the mailer (SendBoardPacket).
#pragma once

#include <cstdint>

#include "game/store/game_files.h"
#include "platform/text/fixed_string.h"

struct BoardState {
  std::uint64_t Incarnation = 0;
  std::int64_t Joined = 0;
  std::uint32_t Sequence = 0;
  std::uint32_t Queued = 0;
  std::uint32_t QueuedContent = 0;
  std::uint32_t HubSequence = 0;
  std::uint32_t Season = 0;
  std::int64_t Arrival = 0;
  std::uint64_t HubIncarnation = 0;
  std::int64_t HubBegun = 0;
  std::int64_t SeasonStart = 0;
  std::int64_t HubRestart = 0;
};

enum class BoardStateStatus { kRead, kMissing, kDamaged, kFailed };

// Reads league/state.dat. kDamaged: a line is not "key value" of a known key with a number, or
// the incarnation is missing; `message` names the line. kFailed: a DOS error, noted as the file
// operations note theirs. Keys may come in any order; each missing number is 0.
BoardStateStatus ReadBoardState(const GameFiles& files, BoardState& state, String& message);
// A DOS error; the old file stays whole when it fails. `sync_folder` false: the new file is on
// the disk, its name may not be (WriteLeagueFile), for a state whose loss costs nothing but a
// packet sent again.
int WriteBoardState(const GameFiles& files, const BoardState& state, bool sync_folder = true);
