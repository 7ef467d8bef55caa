/*
 * Builds the lines of a league's standings by appending to the caller's String, so that a screen
 * or a bulletin can put its own indent or colour in front. Rows and headings share AppendColumns,
 * which keeps them aligned. Ranks are worked out from the order of the standings, so players with
 * equal points must stand next to each other.
 */
#include "game/play/league_format.h"

#include "game/play/listing_format.h"
#include "platform/text/decimal_text.h"

namespace {

// Pads but does not cut: a text longer than `width` pushes the later columns to the right.
void AppendPadded(std::string_view text, std::size_t width, String& out) {
  out.Append(text);
  for (std::size_t i = text.size(); i < width; ++i) out.Append(' ');
}

// The columns of a row, the numbers already right-aligned by the caller.
void AppendColumns(std::string_view rank, std::string_view name, std::string_view board,
                   std::string_view turns, std::string_view points, String& out) {
  AppendPadded(rank, 4, out);
  out.Append("  ");
  AppendPadded(name, 25, out);
  out.Append("  ");
  AppendPadded(board, 8, out);
  out.Append("  ");
  AppendPadded(turns, 5, out);
  out.Append("  ");
  out.Append(points);
}

}  // namespace

int StandingRank(const LeagueView& view, int index) {
  // With points 900, 700, 700, 500, index 2 walks back to 1 and gives rank 2, while index 3 stays
  // and gives rank 4.
  int first = index;
  while (first > 0 && view.Standings[first - 1].Points == view.Standings[index].Points) --first;
  return first + 1;
}

std::string_view StandingBoard(const LeagueView& view, const LeagueStanding& standing) {
  // A standing may name a member the view does not have; its board column is then blank. The
  // result points into `view`.
  if (standing.Member >= view.MemberCount) return {};
  return view.Members[standing.Member].Board.view();
}

void AppendStandingRow(const LeagueView& view, int index, ShownIn where, String& out) {
  const LeagueStanding& standing = view.Standings[index];
  String name;
  AppendShown(standing.Name, where, name);
  String rank;
  AppendRightAligned(StandingRank(view, index), 4, rank);
  String turns;
  AppendRightAligned(standing.Turns, 5, turns);
  String points;
  AppendRightAligned(standing.Points, 10, points);
  AppendColumns(rank, name, StandingBoard(view, standing), turns, points, out);
}

void AppendStandingHeadings(String& out) {
  AppendColumns("Rank", "Player", "Board", "Turns", "    Points", out);
}

void AppendSeason(std::uint32_t season, String& out) {
  out.Append("Season ");
  out.Append(DecimalText(season));
}

void AppendSeasonEnd(const LeagueView& view, String& out) {
  if (view.Rule == SeasonRule::kTarget) {
    out.Append("at ");
    AppendDecimal(view.Target, out);
    out.Append(" points");
  } else {
    out.Append("Monthly");
  }
}

void AppendLastWinner(const LeagueView& view, ShownIn where, String& out) {
  const LeagueWinner& winner = view.LastWinner;
  // Season 0 marks that there is no winner, and the other fields are then not read.
  if (winner.Season == 0) {
    out.Append("No season has ended yet.");
    return;
  }
  AppendSeason(winner.Season, out);
  out.Append(" was won by ");
  AppendShown(winner.Name, where, out);
  if (!winner.Board.empty()) {
    out.Append(" (");
    out.Append(winner.Board);
    out.Append(")");
  }
  out.Append(" with ");
  AppendDecimal(winner.Points, out);
  out.Append(" points");
}
