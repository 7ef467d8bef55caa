// Taking league packets out of the mailer's inbound: which names are ours, and claiming them
// by renaming them into a work folder of our own before they are read, so that two runs never
// take the same file. Host paths; nothing allocated.
#pragma once

#include <cstddef>
#include <string_view>

#include "game/league/mailer/mailer_outbound.h"

enum class ArrivalKind { kNone, kBoardPacket, kSnapshot };

// The longest arrival name claimed; longer names are not ours.
inline constexpr std::size_t kMaxArrivalName = 64;

// "NAME.qlb" a board packet, "NAME.qls" a snapshot, in any letter case, also with the suffix a
// mailer gives a name that clashed ("NAME.qlb.1", "NAME.QLS.23": a dot and 1-9 digits). NAME is
// not empty and holds no '/'. A dot name (a transfer in progress or a temporary), "*.dt",
// "*.hr" and everything else: kNone.
ArrivalKind ClassifyArrival(std::string_view name);

// The name a claimed file had in the inbound: "PID-N-NAME" gives "NAME"; a name not of that
// form is given back as it is.
std::string_view OriginalArrivalName(std::string_view work_name);

inline constexpr int kMaxArrivalBatch = 256;

// Calls `visit(context, work_name)` for each file of `kind` to work on in WORK (a folder that
// exists, on the inbound's file system), by its name there:
// 1. leftovers in WORK, claimed by an earlier run (or call) that did not finish them, but not
//    those of another claimer still running (their PID is in the name; a PID the system gave
//    again to a long-running program keeps its leftovers waiting until it ends); at most
//    kMaxArrivalBatch of them;
// 2. then each arrival of `kind` in INBOUND, renamed into WORK as "PID-N-NAME" (PID ours, N a
//    count of this process) just before its visit; one that another claimer took first is
//    skipped.
// The visit may delete or move the file. A rename across file systems is refused (the inbound
// and the game directory must be on one): kFailed with a message naming both folders, as for
// any other failure; arrivals after a failure are still claimed, and the first failure is
// given back. A folder that cannot be listed is kFailed. `work_name` is valid during the visit.
MailResult ClaimArrivals(std::string_view inbound, std::string_view work, ArrivalKind kind,
                         void (*visit)(void* context, std::string_view work_name), void* context);
