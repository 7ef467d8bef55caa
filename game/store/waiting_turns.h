// "waitturn.dat": the turns of the nodes waiting for the shared lock to save them. A node that
// has played a turn offers its record here before it waits for the lock; the node that gets the
// lock saves every offer it finds together with its own turn, in one rewrite of the player file,
// and marks them saved; a node that then finds its offer saved has nothing left to write. When
// many nodes finish at once, the turns behind the first save go into a few saves instead of one
// each. There is a slot for each of kWaitingSlots nodes waiting at once, and a save takes every
// offer it finds in one read of the file (some 70 KB): however many nodes wait behind a save,
// the next one stores all their turns; a node that finds every slot held saves its own turn.
//
// An offer lives only while its node waits: the slot it is in is held by the node's process
// (platform/files/slot_file.h), and a save takes only offers whose slot is still held by the
// process that wrote them. A node that ends or is killed takes its offer with it, and a node that
// saves its own turn withdraws the offer before it saves, so no old offer is ever saved over a
// later turn. A node that gives up waiting (the lock held past the wait's limit) withdraws its
// offer first, unless a save has taken it: the save seizes each offer it takes (a second record
// lock, one byte a slot after the slots) until it has marked it saved, and the node seizes its own
// before it lets go, so an offer is either taken or withdrawn, never both; a node whose offer is
// taken waits for that save. Nothing here is synced: an offer is saved by a save that syncs, or by its own node,
// which is still waiting; a failure to use the file only means that each node saves its own turn.
//
// A slot, little-endian: the offer's name, the record as the player file will hold it (40
// bytes), a check over the bytes before it (32-bit FNV-1a), then the name of the offer a save
// stored (zeros while it waits). An offer is named by the offering process's ID (u32) and 64 bits
// from the kernel's random source drawn for that offer alone, so that no later offer passes for
// it: not the next turn of the same node, nor that of a new node that got an ended node's process
// ID and with it the same slot. The saved mark repeats the name, so a mark meant for one offer
// never passes for another in the same slot.
#pragma once

#include <cstddef>
#include <cstdint>

#include "game/store/game_files.h"
#include "game/store/player_file.h"

constexpr std::size_t kWaitingPidAt = 0;
constexpr std::size_t kWaitingNonceAt = 4;  // u64
constexpr std::size_t kWaitingNameSize = 12;  // pid and nonce: the offer's name
constexpr std::size_t kWaitingRecordAt = 12;
constexpr std::size_t kWaitingCheckAt = 52;
constexpr std::size_t kWaitingSavedAt = 56;  // the name of the offer saved
constexpr std::size_t kWaitingSlotSize = 68;
constexpr int kWaitingSlots = 1024;

// This node's offer, for as long as the object lives.
class OfferedTurn {
 public:
  // Offers `record` (named and dated as the player file will hold it). Without a free slot, or
  // when the file cannot be used, nothing is offered and this node's own save stores the turn.
  OfferedTurn(const GameFiles& files, const PlayerRecord& record);
  ~OfferedTurn();  // takes the offer back
  OfferedTurn(const OfferedTurn&) = delete;
  OfferedTurn& operator=(const OfferedTurn&) = delete;

  bool offered() const { return slot_ >= 0; }
  // Whether another node's save has stored the offer. REQUIRES: the shared lock is held.
  bool Saved() const;
  // Takes the offer back now: this node saves its own turn. REQUIRES: the shared lock is held,
  // so that no save is taking it at this moment.
  void Withdraw();
  // For a node that gives up waiting for the lock: takes the offer back unless a save has taken
  // it (or stored it) already, and says which. True: withdrawn (or never made), no save will
  // store it. False: a save has it or has stored it; the node waits on, for that save to be done.
  // Needs no lock: the offer is seized from its slot first, so that no save can take it meanwhile.
  bool WithdrawUnlessTaken();

 private:
  int slot_ = -1;
  std::uint8_t name_[kWaitingNameSize] = {};
};

// The turns other nodes offer and wait with, as TakeWaitingTurns found them.
struct WaitingTurns {
  PlayerRecord Records[kWaitingSlots];
  int Slots[kWaitingSlots];
  std::uint8_t Offers[kWaitingSlots][kWaitingNameSize];  // the names a saved mark repeats
  int Count = 0;
};

// The offers of other nodes whose processes still wait with them, each seized from its slot
// (platform/files/slot_file.h) until MarkWaitingTurnsSaved, so that its node, giving up, knows
// it is taken. REQUIRES: the shared lock is held, and it stays held until MarkWaitingTurnsSaved.
const WaitingTurns& TakeWaitingTurns(const GameFiles& files);
// Marks the turns TakeWaitingTurns gave as saved, once the save holding them is on the disk, and
// lets go of them.
void MarkWaitingTurnsSaved();

static_assert(kWaitingSlots + 1 <= kMostPlayersSavedAtOnce, "one save takes every waiting turn and its own");
