// The door session's wait for another node's hold of the game's lock (shared_files_lock.h): it
// serves the caller between its steps and ends the session as the door's other endings do.
#pragma once

// With `serve` the door's waiter is installed in the lock: from now on its waits serve the caller
// and give up after kSharedFilesWaitLimitMs. Without, they block (the start).
void ServeCallerWhileWaiting(bool serve);
