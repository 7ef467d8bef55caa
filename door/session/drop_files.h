// The readers of the BBS drop files that describe the caller. Each reader fills its fields of
// Door() from the file in DropFilePath (which ends in a backslash), or writes its error message
// to the local console and ends the program with exit code 0.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/text/fixed_string.h"

// How the message of a drop file that is not there ends ("ERROR: C:\BBS\DOOR.SYS not found!").
inline constexpr std::string_view kDropFileNotFound = " not found!";

void ReadDoorSys();   // DOOR.SYS
// DORINFO1.DEF; when it is missing, DORINFOn.DEF of the node that SetDorinfoNode named, or
// else of the one node 2-9 whose file is there (NodeNumber then becomes n).
void ReadDorinfo();
void ReadCallinfo();  // CALLINFO.BBS
void ReadSfdoors();   // SFDOORS.DAT
void ReadPcboard();   // PCBOARD.SYS and the USERS record it names
void ReadChainTxt();  // CHAIN.TXT
void ReadTribbs();    // TRIBBS.SYS
// DOOR32.SYS. Comm type 1 (serial) or 2 (telnet) with a handle of 0 or more: that inherited
// descriptor becomes the line of COM1 (ComPort 1; a speed of 0 becomes 115200, since such a
// caller is remote). Comm type 0, or no handle (below 0): local mode.
void ReadDoor32();

// The node the command line names (0: none), for ReadDorinfo.
void SetDorinfoNode(std::int16_t node);

// True when the name is not empty and the file opens for reading and writing (a file that may
// only be read counts as missing). The file is closed again at once.
bool FileExists(std::string_view file_name);

// Removes blanks (byte 32) from both ends; other bytes, NUL included, stay.
void TrimBlanks(String& text);
