/*
 * Runs the door's start-up readers as trials and puts what they say into one report. The logon
 * kind and the BBS type are looked at only once the configuration has been read, and the drop file
 * only once the type has passed, so a broken early step is not followed by complaints that merely
 * result from it. The port settings and the game's directory and league are checked whatever came
 * before.
 */
#include "game/shell/setup_check.h"

#include <string>

#include "door/session/door_session.h"
#include "door/session/drop_files.h"
#include "door/startup/door_startup.h"
#include "game/shell/setup_trial.h"
#include "platform/host/host.h"
#include "platform/line/caller_line.h"
#include "platform/line/serial_wire.h"

namespace {

using setup_trial::Trial;

bool EndsWith(std::string_view text, std::string_view end) {
  return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

void CheckDropFile(CheckReport& report) {
  Trial drop;
  if (drop.Run(DoorReadDropFile)) return;
  // The path comes before this wording, as in "ERROR: .\DOOR.SYS not found!", so only the end of
  // the message is compared.
  if (EndsWith(drop.message(), kDropFileNotFound)) {
    report.Note("drop file", std::string(drop.message()) + " (the BBS writes it for each caller)");
  } else {
    report.Problem("drop file", drop.message(), "see what the drop files hold in bbs-setup.md");
  }
}

void CheckLines(CheckReport& report) {
  for (int port = 1; port <= platform::kComPorts; ++port) {
    char problem[400];
    if (platform::LineSettingProblem(port, problem, sizeof problem)) {
      report.Problem("environment", problem, "see the port map in bbs-setup.md");
    }
  }
}

}  // namespace

void CheckDoorSetup(CheckReport& report) {
  Trial config;
  const std::string subject = platform::ParamCount() >= 1 ? std::string(platform::ParamStr(1)) : "DOOR.CFG";
  // A Trial keeps adding to its message from one Run to the next, so each step has its own.
  Trial type;
  if (!config.Run(DoorReadConfigFile)) {
    report.Problem(subject, config.message(),
                   "five lines: BBS type, drop-file directory, BBS name, sysop name, locked speed");
  } else if (DoorIsLocalLogon()) {
    // A local logon reads no drop file, and so takes any BBS type.
  } else if (!type.Run(DoorCheckBbsType)) {
    report.Problem(subject, type.message(), "line 1 is GAP, PCB, SF, RBBS, WC, TRIBBS, WWIV or DOOR32");
  } else {
    CheckDropFile(report);
  }
  CheckLines(report);
}

int CheckSetup(std::ostream& out) {
  CheckReport report(out);
  const GameFiles files;
  CheckDoorSetup(report);
  CheckGameDirectory(files, report);
  CheckLeagueSetup(files, report, false);
  return report.Finish("a caller can play here");
}
