/*
 * Keeps the session's state private to this unit, reachable only through Game().
 */
#include "game/session/game_state.h"

namespace {
GameState state;
}

GameState& Game() { return state; }
