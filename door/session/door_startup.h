// Start-up and shutdown of the door runtime: the command line, the door configuration file, the
// drop file or a local logon, the serial port, the start time and the local screen layout.
#pragma once

// Either returns with everything ready or ends the program (exit code 0) after a message.
void DoorStartup();
void DoorReadConfig();
// The exit handler: colours back, port closed (DTR left raised), status rows cleared.
void DoorShutdown();
