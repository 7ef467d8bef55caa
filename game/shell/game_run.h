// The game after the door runtime has started: start-up order, main loop, normal end.
#pragma once

[[noreturn]] void GameMain();
