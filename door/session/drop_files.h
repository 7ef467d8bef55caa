// The seven drop-file readers: each fills the caller's fields of the session from its BBS's
// drop file, or writes a message and ends the program.
#pragma once

#include <string_view>

#include "platform/fixed_string.h"

void ReadDoorSys();
void ReadDorinfo();
void ReadCallinfo();
void ReadSfdoors();
void ReadPcboard();
void ReadChainTxt();
void ReadTribbs();
