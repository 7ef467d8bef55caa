/*
 * Holds the session's single state and hands it out by reference.
 */
#include "game/data/game_state.h"

namespace {
GameState state;
}

GameState& Game() { return state; }
