/*
 * Renders a LeagueView as text files for a BBS, one for each path, in ANSI, "@" code or plain
 * markup. WriteLeagueBulletins takes the shared files lock once and holds it over the whole loop,
 * because the bulletins pass one after another through the same temporary file. For a path that is
 * not refused the file is created, filled from top to bottom and closed, and then put in place.
 * The line writers share one BulletinFile, whose markup decides the colours, the form of the
 * headings and how names are shown.
 */
#include "game/play/league_bulletins.h"

#include <string_view>

#include "game/play/art.h"
#include "game/play/bulletin_file.h"
#include "game/play/league_format.h"
#include "game/store/shared_files_lock.h"
#include "platform/files/dos_file.h"
#include "platform/text/upper_case.h"

namespace {

constexpr std::string_view kLeagueFolder = "league";
constexpr std::string_view kTemporaryName = "league/bulletin.tmp";
constexpr std::string_view kLeagueConfig[] = {"league.cfg"};
// As wide as the two runs of three blanks in the ANSI headings, so rows and headings begin in
// column 7 in all three markups.
constexpr std::string_view kIndent = "      ";
// The banner stands at columns 9-68; the title lines are centred under it.
constexpr std::size_t kBannerCentre = 8 + (kBulletinBannerWidth + 2) / 2;
// The blue bar behind the headings reaches as far as the top ten's.
constexpr std::size_t kHeadingBarWidth = 69;

// `end` must be given in upper case, since only the copied tail of the path is raised:
// "LEAGUE.Asc" is compared as ".ASC". The length is checked first because the unsigned subtraction
// would wrap for a shorter path.
bool EndsWith(const String& path, std::string_view end) {
  if (path.size() < end.size()) return false;
  String tail = path.view().substr(path.size() - end.size());
  platform::UpperCaseInPlace(tail);
  return tail == end;
}

BulletinMarkup MarkupOf(const String& path) {
  if (EndsWith(path, ".ANS")) return BulletinMarkup::kAnsi;
  if (EndsWith(path, ".BBS")) return BulletinMarkup::kAtCodes;
  return BulletinMarkup::kPlain;
}

// However it is spelled, a path that leads to the game's data, the league's settings or its
// state would replace them by a bulletin.
bool NamesAGameFile(const GameFiles& files, const String& path) {
  return platform::SameDosEntryAsAnyIn(files.directory(), path, kGameOwnFiles) ||
         platform::SameDosEntryAsAnyIn(files.directory(), path, kLeagueConfig) ||
         platform::DosEntryIsIn(files.Path(kLeagueFolder), path);
}

// The markup's colour for the text that follows: an SGR sequence or an "@" code.
struct Colour {
  std::string_view ansi;
  std::string_view at_code;
};
constexpr Colour kTitleColour{"[1;32;40m", "@0A@"};
constexpr Colour kSeasonColour{"[0;37m", "@07@"};
constexpr Colour kOddRowColour{"[0;1m", "@0F@"};
// Sets the foreground alone and relies on the bold that the odd row before it switched on;
// together they give the bright cyan of "@0B@". The list must therefore start with an odd row's
// colour.
constexpr Colour kEvenRowColour{"[36m", "@0B@"};
constexpr Colour kWinnerColour{"[1;33m", "@0E@"};
constexpr Colour kResetColour{"[0m", "@07@"};

void AppendColour(const BulletinFile& b, const Colour& colour, String& out) {
  switch (b.markup) {
    case BulletinMarkup::kAnsi:
      AppendEsc(colour.ansi, out);
      break;
    case BulletinMarkup::kPlain:
      break;
    case BulletinMarkup::kAtCodes:
      out.Append(colour.at_code);
      break;
  }
}

void WriteCentred(BulletinFile& b, const Colour& colour, std::string_view text) {
  String line;
  AppendColour(b, colour, line);
  const std::size_t half = text.size() / 2;
  // Measured on the text without its colour bytes. A 15-character name has half 7 and gets 38 - 7
  // = 31 blanks; from 76 characters on there are none, and the comparison keeps the unsigned
  // difference from wrapping.
  AppendRepeated(' ', half < kBannerCentre ? static_cast<int>(kBannerCentre - half) : 0, line);
  line.Append(text);
  WriteBulletinLine(b, line);
}

void WriteHeadings(BulletinFile& b) {
  String headings;
  AppendStandingHeadings(headings);
  String line;
  switch (b.markup) {
    case BulletinMarkup::kAnsi:
      // As the top ten's: blue from column 4, the headings from column 7, then all reset.
      line.Append("   ");
      AppendEsc("[44m", line);
      line.Append("   ");
      AppendEsc("[37m", line);
      line.Append(headings);
      // The headings are 60 columns wide, so 9 blanks fill the bar. The difference is unsigned:
      // headings wider than the bar would make it wrap.
      AppendRepeated(' ', static_cast<int>(kHeadingBarWidth - headings.size()), line);
      AppendEsc("[40m", line);
      WriteBulletinLine(b, line);
      // This second line shows no text. It resets the colours and moves the cursor back to the
      // left edge, and stands where the "@" form has its empty line.
      line.Clear();
      AppendEsc("[0m", line);
      AppendEsc("[255D", line);
      WriteBulletinLine(b, line);
      return;
    case BulletinMarkup::kPlain:
      line.Append(kIndent);
      line.Append(headings);
      WriteBulletinLine(b, line);
      // Each heading underlined.
      for (std::size_t i = 0; i < headings.size(); ++i) {
        if (headings[i] != ' ') headings[i] = cp437::kHorizontalLine;
      }
      line.Assign(kIndent);
      line.Append(headings);
      WriteBulletinLine(b, line);
      return;
    case BulletinMarkup::kAtCodes:
      line.Append("@1F@");
      line.Append(kIndent);
      line.Append(headings);
      AppendRepeated(' ', static_cast<int>(kHeadingBarWidth - headings.size()), line);
      line.Append("@00@");
      WriteBulletinLine(b, line);
      WriteBulletinLine(b, "");
      return;
  }
}

void WriteStandings(BulletinFile& b, const LeagueView& view) {
  String line;
  AppendColour(b, kOddRowColour, line);
  if (view.StandingCount == 0) {
    line.Append(kIndent);
    line.Append("No one yet!");
    WriteBulletinLine(b, line);
    return;
  }
  const int listed =
      view.StandingCount < kLeagueBulletinPlayers ? view.StandingCount : kLeagueBulletinPlayers;
  for (int i = 0; i < listed; ++i) {
    // Drops the colour set above, which serves the empty list, so that each row starts with its
    // own.
    line.Clear();
    AppendColour(b, i % 2 == 0 ? kOddRowColour : kEvenRowColour, line);
    line.Append(kIndent);
    AppendStandingRow(view, i, ShownInto(b.markup), line);
    WriteBulletinLine(b, line);
  }
}

void WriteBulletin(BulletinFile& b, const LeagueView& view) {
  WriteBulletinBanner(b);
  String name;
  // How a name is shown depends on the markup: an "@" stays in the ANSI and plain forms but
  // becomes '?' in the "@" form, where it could start a code.
  AppendShown(view.Name, ShownInto(b.markup), name);
  WriteCentred(b, kTitleColour, name);
  String season;
  AppendSeason(view.Season, season);
  season.Append(" Standings");
  WriteCentred(b, kSeasonColour, season);
  WriteBulletinLine(b, "");
  WriteHeadings(b);
  WriteStandings(b, view);
  WriteBulletinLine(b, "");
  String line;
  AppendColour(b, kWinnerColour, line);
  line.Append(kIndent);
  AppendLastWinner(view, ShownInto(b.markup), line);
  WriteBulletinLine(b, line);
  line.Clear();
  // A last line with nothing but the reset, so that the winner's colour does not run on into what
  // the BBS shows next. In plain markup it is simply empty.
  AppendColour(b, kResetColour, line);
  WriteBulletinLine(b, line);
}

}  // namespace

void WriteLeagueBulletins(const GameFiles& files, std::span<const String> paths,
                          const LeagueView& view) {
  SharedFilesLock lock(files);
  const String temporary = files.Path(kTemporaryName);
  for (const String& path : paths) {
    platform::TextFile file;
    // `b` borrows the temporary name, the path and the file, so all three must outlive it; a new
    // pair of file and `b` for each path carries no state over from the one before.
    BulletinFile b{MarkupOf(path), temporary.view(), &path, &file};
    b.refused = NamesAGameFile(files, path);
    if (!b.refused) {
      CreateBulletin(b);
      WriteBulletin(b, view);
      CloseBulletin(b);
    }
    // Reached for a refused path too, with no file created; `refused` is what tells the two cases
    // apart there.
    PutBulletinInPlace(b);
  }
}
