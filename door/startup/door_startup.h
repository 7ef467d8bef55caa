// Start-up and shutdown of the door runtime: the command line, the door configuration file, the
// drop file or a local logon, the serial port, the start time and the local screen layout.
#pragma once

// Either returns with everything ready or ends the program (exit code 0) after a message.
void DoorStartup();
// The door configuration file and then the local logon (/L) or the drop file, as the two steps
// below; each ends the program (exit code 0) after its message when it fails.
void DoorReadConfig();
// The five lines of the door configuration file ParamStr(1) into Door().
void DoorReadConfigFile();
// True when the command line asks for a local logon (ParamStr(2) is /L in any letter case).
bool DoorIsLocalLogon();
// Ends the program, as DoorReadDropFile would, when DOOR.CFG's line 1 names no BBS type the door
// reads the drop file of.
void DoorCheckBbsType();
// The drop file of the configured BBS type, from the directory of DOOR.CFG's line 2 (and the
// node of a /Nn parameter), into Door(); a caller name left empty by it ends the program too.
void DoorReadDropFile();
// The exit handler: colours back, port closed (DTR left raised), status rows cleared.
void DoorShutdown();
