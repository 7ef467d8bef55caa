// The league's hub: the board packets that arrive merged into one league, seasons begun and
// ended, and a snapshot of the whole league sent to every member, at most once in each period
// of league.cfg's `interval`. Used by the sysop's tool only (quizlord-league toss), so it may
// allocate.
//
// A toss costs what arrived, not what the league holds: league/hub.dat keeps each member's
// small record, and each member's players are a file of their own, read only when a packet of
// that member arrives or a snapshot is built, and written only when they changed.
//
// A hub that lost hub.dat begins again under a new incarnation: its boards take its snapshots
// (see board_side.h) and send their totals again, and a board that knew the league's season
// before gives it back (TakeBoardPacket).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "game/league/league_config.h"
#include "game/store/game_files.h"

// What a hub run did, for the tool's report.
struct HubRunReport {
  int Applied = 0;
  int Dropped = 0;
  int Bad = 0;
  std::uint32_t HubSequence = 0;
  int SnapshotsQueued = 0;
  int SnapshotsWaiting = 0;  // a member's busy flag was held
  int SnapshotsLater = 0;    // a member had one in this period of `interval` already
  std::size_t SnapshotBytes = 0;  // of each snapshot queued
};

// quizlord-league toss on a hub, under the game's lock: the hub's own board counted and merged
// (when the config lists it), the arrived packets claimed and merged, the season ended when due;
// the changed players files and hub.dat (with the next hub sequence, when anything changed) on
// the disk before the claimed packets are deleted and before the snapshots are written; then a
// snapshot queued to every member that lacks the current one and for which it is due
// (SnapshotDue), and applied to the hub's own board the same way; a member whose busy flag is
// held gets it from the next toss, whatever arrives. Last, whether it sent anything or not, what
// a run cut off after its save left is removed: snapshots of ours that no flow file lists,
// players files that hub.dat does not name. False on a failure that stops the run (`message`
// says which); the rest is left for the next run.
bool RunHubToss(const GameFiles& files, const LeagueConfig& config, HubRunReport& report, std::string& message);

// `quizlord-league restart` after hub.dat was put back from a backup: the hub takes a new
// incarnation (and the next hub sequence), so that every board takes its next snapshot, however
// far behind the backup's sequence is, and sends its totals again; for one interval from then
// every toss with news sends every member its snapshot (HubState::Rebuilt). False when there is no hub.dat or it
// cannot be read or written (`message` says which).
bool RestartHub(const GameFiles& files, const LeagueConfig& config, std::string& message);
