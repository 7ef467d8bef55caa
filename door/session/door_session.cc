/*
 * Holds the single session record, which other code reaches through Door().
 */
#include "door/session/door_session.h"

namespace {
DoorSession session;
}

DoorSession& Door() { return session; }
