// The readers of the BBS drop files that describe the caller. Each reader fills its fields of
// Door() from the file in DropFilePath (which ends in a backslash), or writes its error message
// to the local console and ends the program with exit code 0.
#pragma once

#include <string_view>

#include "platform/fixed_string.h"

void ReadDoorSys();   // DOOR.SYS
void ReadDorinfo();   // DORINFO1.DEF
void ReadCallinfo();  // CALLINFO.BBS
void ReadSfdoors();   // SFDOORS.DAT
void ReadPcboard();   // PCBOARD.SYS and the USERS record it names
void ReadChainTxt();  // CHAIN.TXT
void ReadTribbs();    // TRIBBS.SYS

// True when the name is not empty and the file opens for reading and writing (a file that may
// only be read counts as missing). The file is closed again at once.
bool FileExists(std::string_view file_name);

// A copy with the letters a-z turned into A-Z; every other byte unchanged.
String UpperCase(std::string_view text);

// Removes blanks (byte 32) from both ends; other bytes, NUL included, stay.
void TrimBlanks(String& text);

// Tests: where the readers' messages go instead of platform::WriteLocalMessage (nullptr: back to
// it), and a DOS error that opening the file of that spelling ("door.sys", "users", ...) fails
// with after FileExists succeeded (0: none), to reach the "cannot open" paths.
using DropFileMessageSink = void (*)(std::string_view message);
void SetDropFileMessageSinkForTest(DropFileMessageSink sink);
void SetDropFileOpenFailureForTest(std::string_view open_name, int dos_error);
