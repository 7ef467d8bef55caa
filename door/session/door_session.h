// The single record of the caller and the door's settings, filled at start-up from the door
// configuration file and the BBS's drop file (or a local logon), read by the game.
#pragma once

#include <cstdint>

#include "platform/text/fixed_string.h"

struct StartTimeOfDay {
  std::int16_t hour = 0;
  std::int16_t minute = 0;
  std::int16_t second = 0;
};

struct DoorSession {
  String UserName;
  String FirstName;
  String ProgramTitle;
  String UserLocation;
  String UserPhone;
  bool AnsiEnabled = true;
  std::int16_t SecurityLevel = 0;
  std::int32_t BaudRate = 0;  // 0: local mode
  std::int16_t MinutesAllowed = 60;
  String BbsName;
  String SysopName;
  std::int32_t LockedBaudRate = 0;
  String DropFilePath;  // ends in a backslash once start-up has read it
  String UserAlias;
  bool ErrorCorrecting = false;
  std::int16_t NodeNumber = 1;
  std::int16_t NonstandardIrq = 0;
  std::int16_t ComPort = 0;
  bool StatusHelp = false;
  StartTimeOfDay StartTime;
};

// The one session of the run.
DoorSession& Door();
