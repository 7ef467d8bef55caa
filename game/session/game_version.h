// The game's version, as the title, the menus and the turn screen show it.
#pragma once

#include <string_view>

constexpr std::string_view kGameVersion = "2.00";
