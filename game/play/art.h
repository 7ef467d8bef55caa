// Block-letter pictures of the game's name, as code page 437 bytes without colour: the turn
// screen's logo and the box-drawing letters of the scoreboard and bulletin banners.
#pragma once

#include <cstddef>
#include <string_view>

constexpr int kTurnLogoRows = 9;
constexpr int kTurnLogoColumn = 37;
constexpr std::size_t kTurnLogoWidth = 39;
// Row `row` (1-9) of the turn screen's logo, kTurnLogoWidth bytes of full blocks, half blocks
// and blanks, drawn from kTurnLogoColumn.
std::string_view TurnLogoRow(int row);

constexpr int kBannerLetterLines = 3;
constexpr std::size_t kBulletinBannerWidth = 58;
constexpr std::size_t kScoreboardBannerWidth = 76;
// Line `line` (1-3) of the name in box-drawing letters, centred in the inside of a banner frame.
std::string_view BulletinBannerLetters(int line);    // kBulletinBannerWidth bytes
std::string_view ScoreboardBannerLetters(int line);  // kScoreboardBannerWidth bytes

namespace cp437 {
constexpr char kFullBlock = '\xDB';
constexpr char kLowerHalfBlock = '\xDC';
constexpr char kUpperHalfBlock = '\xDF';
constexpr char kHorizontalLine = '\xC4';
constexpr char kVerticalLine = '\xB3';
constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';
}  // namespace cp437
