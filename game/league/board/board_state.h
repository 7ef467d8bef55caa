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
// Rewritten whole through league/state.tmp, brought to the disk and renamed over it, the folder
// synced after it.
//
// league/queued.dat: what the handoff of a packet to the mailer records after it, instead of a
// rewrite of state.dat (SendBoardPacket), 24 bytes little-endian:
//
//   "QLQ1", u64 incarnation, u32 sequence (the packet's: also the last one used),
//   u32 content (its BuiltPacket::Content), u32 CRC-32 of the 20 bytes before
//
// written in place in one write and never synced: a kill leaves the old record or the new one, a
// power loss may leave it old, torn or empty. Its loss costs nothing but a packet sent again, since
// a packet is sent whenever the record does not name the last sequence with the same content, and
// the sequence itself is on the disk before the packet exists (board.dat or state.dat hold it). A
// record of another incarnation, or one that does not check, counts for nothing.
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

// Reads league/state.dat and, unless `with_queued` is false, queued.dat over it: a whole record of
// this incarnation, of a sequence no lower than state.dat's `queued`, gives `Queued`,
// `QueuedContent`, and `Sequence` when higher. kDamaged: a line is not "key value" of a known key
// with a number, or the incarnation is missing; `message` names the line. kFailed: a DOS error,
// noted as the file operations note theirs. Keys may come in any order; each missing number is 0.
BoardStateStatus ReadBoardState(const GameFiles& files, BoardState& state, String& message, bool with_queued = true);
// A DOS error; the old file stays whole when it fails.
int WriteBoardState(const GameFiles& files, const BoardState& state);

// Records in queued.dat that the packet `state.Queued` (content `state.QueuedContent`) reached the
// mailer. A DOS error, after which the record may be missing (the packet is then sent again).
int WriteQueuedPacket(const GameFiles& files, const BoardState& state);
// Removes queued.dat and syncs its folder, so that state.dat's `queued` counts alone from here on,
// also after a power loss: before a state whose `queued` goes back (the hub began again).
int ForgetQueuedPacket(const GameFiles& files);
