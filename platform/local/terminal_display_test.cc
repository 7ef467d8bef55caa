/*
 * Checks the exact bytes a TerminalDisplay sends for given screen contents, with a pipe in the
 * terminal's place. A test changes the fixture's screen, calls Refresh and reads the pipe back
 * through Output. Since later refreshes send only differences, many tests first draw and discard a
 * full picture with DrawFirst. One test uses a packet socket instead, to count writes, and the
 * last one checks the choice of character set from plain strings.
 */
#include "platform/local/terminal_display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <string>

#include "tests/support/fakes.h"

namespace platform {
namespace {

// A display writing into a pipe; Output() takes what reached the pipe since the last call.
class PipeDisplay : public ::testing::Test {
 protected:
  // Only the read end is non-blocking, so that Output stops at an empty pipe instead of waiting
  // for more. The restorer is a plain function pointer, which only a lambda without captures
  // converts to, so the counter it raises is static.
  void SetUp() override {
    ASSERT_EQ(pipe(fds_), 0);
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    modes_restored = 0;
    display.emplace(fds_[1], [] { ++modes_restored; });
  }
  void TearDown() override {
    if (fds_[0] >= 0) close(fds_[0]);
    close(fds_[1]);
  }
  std::string Output() {
    std::string bytes;
    char chunk[4096];
    ssize_t n;
    while ((n = read(fds_[0], chunk, sizeof chunk)) > 0)
      bytes.append(chunk, static_cast<std::size_t>(n));
    return bytes;
  }
  // The first full picture is drawn and dropped.
  void DrawFirst() {
    display->Refresh(screen_);
    Output();
  }
  // Writes a cell directly, as a screen restore does.
  void SetCell(int x, int y, std::uint8_t ch, std::uint8_t attribute) {
    // A row is 80 cells of two bytes, character then attribute, and coordinates start at 1: cell
    // (10, 5) lies at 4 * 160 + 9 * 2 = 658.
    std::uint8_t* cell = screen_.video_memory() + (y - 1) * 160 + (x - 1) * 2;
    cell[0] = ch;
    cell[1] = attribute;
    // Writing to video memory goes past the screen's own methods, and Refresh writes nothing while
    // the generation is unchanged.
    screen_.Touch();
  }

  static inline int modes_restored = 0;
  int fds_[2] = {-1, -1};
  Screen screen_;
  std::optional<TerminalDisplay> display;
};

std::string BlankRowBytes() { return std::string(80, ' '); }

TEST_F(PipeDisplay, FirstRefreshClearsAndDrawsEveryCell) {
  screen_.WriteText("Hi");
  display->Refresh(screen_);
  // The text and 78 blanks fill row 1; each row after it starts with a move of its own, so nothing
  // depends on how the terminal wraps at column 80.
  std::string expected = "\x1b[?25l\x1b[0m\x1b[H\x1b[2J\x1b[0;37;40mHi" + std::string(78, ' ');
  for (int row = 2; row <= 25; ++row)
    expected += "\x1b[" + std::to_string(row) + ";1H" + BlankRowBytes();
  expected += "\x1b[1;3H\x1b[?25h";
  EXPECT_EQ(Output(), expected);
  EXPECT_TRUE(display->attached());
}

TEST_F(PipeDisplay, UnchangedScreenWritesNothing) {
  DrawFirst();
  display->Refresh(screen_);
  EXPECT_EQ(Output(), "");
}

TEST_F(PipeDisplay, OneChangedCellIsAMoveAndTheCell) {
  DrawFirst();
  screen_.GotoXY(10, 5);
  screen_.WriteChar('X');
  display->Refresh(screen_);
  // The terminal's cursor already stands after the cell, where the screen's cursor is.
  EXPECT_EQ(Output(), "\x1b[5;10HX");
}

TEST_F(PipeDisplay, ChangesOnOneRowTakeTheShortestWayAcross) {
  struct Case {
    const char* name;
    int first_x, second_x;
    std::uint8_t gap_attribute;
    const char* update;
  };
  // Moving right costs 3 bytes for one column and 4 for two to nine, while blanks in the current
  // colour cost one byte each. Four blanks, columns 11 to 14, tie with a move, and the tie goes to
  // writing them; nine blanks lose to it. In another colour, writing would also need colour
  // changes, so even one cell is skipped.
  const Case cases[] = {
      {"one blank between: written again", 10, 12, 0x07, "\x1b[5;10HA B\x1b[1;1H"},
      {"four blanks: as short as a move", 10, 15, 0x07, "\x1b[5;10HA    B\x1b[1;1H"},
      {"nine blanks: moved over", 10, 20, 0x07, "\x1b[5;10HA\x1b[9CB\x1b[1;1H"},
      {"other colour between: moved over", 10, 12, 0x1F, "\x1b[5;10HA\x1b[CB\x1b[1;1H"},
      {"other colour, two cells", 10, 13, 0x1F, "\x1b[5;10HA\x1b[2CB\x1b[1;1H"},
  };
  for (const Case& c : cases) {
    // The gap goes into the full picture first, which leaves the two letters as the only changes
    // for the refresh under test.
    for (int x = c.first_x + 1; x < c.second_x; ++x) SetCell(x, 5, ' ', c.gap_attribute);
    display->Invalidate();
    DrawFirst();
    SetCell(c.first_x, 5, 'A', 0x07);
    SetCell(c.second_x, 5, 'B', 0x07);
    display->Refresh(screen_);
    // The cursor goes back where the screen has it, (1, 1).
    EXPECT_EQ(Output(), c.update) << c.name;
    SetCell(c.first_x, 5, ' ', 0x07);
    SetCell(c.second_x, 5, ' ', 0x07);
    for (int x = c.first_x + 1; x < c.second_x; ++x) SetCell(x, 5, ' ', 0x07);
  }
}

TEST_F(PipeDisplay, AttributesBecomeSgr) {
  struct Case {
    std::uint8_t attribute;
    const char* sgr;
  };
  // The low four bits are the foreground, the next three the background and the top bit blinking.
  // For 0x1E the foreground 14 is bright 6, ANSI 3, giving 93, and the background 1 is ANSI 4,
  // giving 44.
  const Case cases[] = {
      {0x70, "\x1b[0;30;47m"},    // black on light grey (the status line)
      {0x1E, "\x1b[0;93;44m"},    // yellow on blue
      {0x0C, "\x1b[0;91;40m"},    // light red
      {0x03, "\x1b[0;36;40m"},    // cyan: PC 3 is ANSI 6
      {0x06, "\x1b[0;33;40m"},    // brown: PC 6 is ANSI 3
      {0x8F, "\x1b[0;5;97;40m"},  // blinking white
      {0x61, "\x1b[0;34;43m"},    // blue on brown
      {0x07, "\x1b[0;37;40m"},
  };
  DrawFirst();
  for (const Case& c : cases) {
    SetCell(1, 1, 'a', c.attribute);
    display->Refresh(screen_);
    // No move comes before the glyph, because the terminal's cursor is already at (1, 1) from the
    // refresh before; drawing the cell takes it to column 2, hence the move back.
    EXPECT_EQ(Output(), std::string(c.sgr) + "a\x1b[1;1H") << std::hex << int{c.attribute};
  }
}

TEST_F(PipeDisplay, SameAttributeIsNotRepeated) {
  DrawFirst();
  SetCell(1, 3, 'a', 0x1F);
  SetCell(2, 3, 'b', 0x1F);
  SetCell(3, 3, 'c', 0x07);
  display->Refresh(screen_);
  EXPECT_EQ(Output(), "\x1b[3;1H\x1b[0;97;44mab\x1b[0;37;40mc\x1b[1;1H");
}

TEST_F(PipeDisplay, GlyphsAreUtf8) {
  DrawFirst();
  SetCell(1, 1, 0xDB, 0x07);
  SetCell(2, 1, 0xFE, 0x07);
  SetCell(3, 1, 0x82, 0x07);
  display->Refresh(screen_);
  EXPECT_EQ(Output(), "\xE2\x96\x88\xE2\x96\xA0\xC3\xA9\x1b[1;1H");
}

TEST_F(PipeDisplay, BellsRingOnceEachUpToThree) {
  DrawFirst();
  screen_.WriteText("\a\a");
  display->Refresh(screen_);
  EXPECT_EQ(Output(), "\a\a");
  screen_.WriteText("\a\a\a\a\a");
  display->Refresh(screen_);
  EXPECT_EQ(Output(), "\a\a\a");
  // Two of the five bells were dropped, not put off: a refresh that has something to draw still
  // rings none.
  screen_.WriteText("x");
  display->Refresh(screen_);
  EXPECT_EQ(Output().find('\a'), std::string::npos);
}

TEST_F(PipeDisplay, CursorVisibilityFollowsTheCursorShape) {
  DrawFirst();
  // Bit 13 of the shape hides the cursor, as in the PC BIOS. The cells are unchanged, so the
  // visibility sequence is all that is sent.
  screen_.set_cursor_shape(0x2000);
  display->Refresh(screen_);
  EXPECT_EQ(Output(), "\x1b[?25l");
  screen_.set_cursor_shape(0x0607);
  display->Refresh(screen_);
  EXPECT_EQ(Output(), "\x1b[?25h");
}

TEST_F(PipeDisplay, ScrolledWindowRedrawsItsRowsOnly) {
  screen_.SetWindow(1, 24, 80, 25);
  screen_.WriteText("status");
  // The status row lies outside this second window, so the line feed on row 23 scrolls rows 1 to
  // 23 only and "line" moves up to row 22.
  screen_.SetWindow(1, 1, 80, 23);
  screen_.GotoXY(1, 23);
  screen_.WriteText("line");
  DrawFirst();
  screen_.WriteText("\r\n");
  display->Refresh(screen_);
  const std::string update = Output();
  EXPECT_NE(update.find("\x1b[22;1Hline"), std::string::npos);
  EXPECT_NE(update.find("\x1b[23;1H    "), std::string::npos);
  EXPECT_EQ(update.find("\x1b[24;"), std::string::npos);
  EXPECT_EQ(update.find("\x1b[2J"), std::string::npos);
}

TEST_F(PipeDisplay, RestoreResetsShowsTheCursorAtTheScreenCursorAndRestoresModes) {
  screen_.set_cursor_shape(0x2000);
  screen_.SetWindow(1, 24, 80, 25);
  display->Refresh(screen_);
  Output();
  display->Restore();
  EXPECT_EQ(Output(), "\x1b[0m\x1b[?25h\x1b[24;1H");
  EXPECT_EQ(modes_restored, 1);
  display->Restore();  // nothing drawn since: nothing written again
  EXPECT_EQ(Output(), "");
}

TEST_F(PipeDisplay, RestoreBeforeAnyRefreshLeavesTheTerminalAlone) {
  display->Restore();
  EXPECT_EQ(Output(), "");
  EXPECT_EQ(modes_restored, 1);
}

TEST_F(PipeDisplay, InvalidatedPictureIsDrawnAgainInFull) {
  DrawFirst();
  display->Restore();
  Output();
  display->Invalidate();
  display->Refresh(screen_);
  EXPECT_EQ(Output().rfind("\x1b[?25l\x1b[0m\x1b[H\x1b[2J", 0), 0u);
}

TEST_F(PipeDisplay, ClosedTerminalIsGivenUpSilently) {
  struct sigaction ignore = {}, previous = {};
  // Writing to a pipe without a reader raises SIGPIPE, which would end the test program; ignored,
  // it lets write fail with EPIPE, which the display takes as the terminal being gone.
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &previous);
  close(fds_[0]);
  fds_[0] = -1;
  display->Refresh(screen_);
  EXPECT_FALSE(display->attached());
  screen_.WriteText("more");
  display->Refresh(screen_);
  display->Restore();
  EXPECT_EQ(modes_restored, 1);  // the modes are put back all the same
  sigaction(SIGPIPE, &previous, nullptr);
}

// A terminal that takes no output holds the refresh up for its stall time, waited for through the
// sleeper; the rest of the picture is dropped and the next refresh draws it whole.
TEST_F(PipeDisplay, AStalledTerminalIsWaitedForThroughTheSleeperAndDrawnAgainLater) {
  testing_support::FakeClock clock;
  testing_support::FakeSleeper sleeper{clock};
  // With the write end non-blocking, the filler loop ends when the full pipe refuses more, and the
  // display's own write is refused the same way instead of blocking the test.
  fcntl(fds_[1], F_SETFL, O_NONBLOCK);
  const std::string filler(4096, 'f');
  while (write(fds_[1], filler.data(), filler.size()) > 0) {
  }
  screen_.WriteText("stalled");
  display->Refresh(screen_);
  EXPECT_EQ(clock.MonotonicMs(), 500u);
  EXPECT_EQ(sleeper.descriptor_waits(), 1);
  Output();
  // The screen has not changed since, so only the dropped picture makes this refresh draw.
  display->Refresh(screen_);
  const std::string picture = Output();
  EXPECT_NE(picture.find("\x1b[2J"), std::string::npos) << "drawn whole again";
  EXPECT_NE(picture.find("stalled"), std::string::npos);
}

// Each write() on a sequenced-packet socket arrives as one packet, so packets count writes.
TEST(TerminalDisplayWritesTest, EachRefreshIsOneWrite) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds), 0);
  int buffer_bytes = 1 << 20;
  setsockopt(fds[1], SOL_SOCKET, SO_SNDBUF, &buffer_bytes, sizeof buffer_bytes);
  setsockopt(fds[0], SOL_SOCKET, SO_RCVBUF, &buffer_bytes, sizeof buffer_bytes);
  const auto packets = [&] {
    int count = 0;
    char packet[65536];
    while (recv(fds[0], packet, sizeof packet, MSG_DONTWAIT) > 0) ++count;
    return count;
  };
  TerminalDisplay display(fds[1]);
  Screen screen;
  // The costliest picture: every cell in another attribute, blinking and bright, 3-byte glyphs.
  std::uint8_t* cells = screen.video_memory();
  // Attributes alternate between 0x88 and 0xFF, so each of the 2000 cells needs its own 12-byte
  // colour sequence and a 3-byte glyph: 30000 bytes, which with the row moves still fits the
  // 32768-byte buffer and so one write.
  for (int i = 0; i < Screen::kBytes; i += 2) {
    cells[i] = 0xDB;
    cells[i + 1] = static_cast<std::uint8_t>(0x88 | ((i / 2) % 2 ? 0x77 : 0x00));
  }
  screen.Touch();
  display.Refresh(screen);
  EXPECT_EQ(packets(), 1);
  screen.GotoXY(40, 12);
  screen.WriteText("a few keys");
  display.Refresh(screen);
  EXPECT_EQ(packets(), 1);
  screen.GotoXY(1, 25);
  screen.WriteText("\r\n");  // scrolls the whole screen
  display.Refresh(screen);
  EXPECT_EQ(packets(), 1);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace platform

namespace platform {
namespace {

TEST_F(PipeDisplay, ACodePage437TerminalGetsTheBytesThemselves) {
  display.emplace(fds_[1], nullptr, ConsoleCharset::kCp437);
  DrawFirst();
  SetCell(1, 1, 0xC9, 0x07);  // box corner
  SetCell(2, 1, 0xDB, 0x07);  // full block
  SetCell(3, 1, 0x1B, 0x07);  // ESC's glyph: the terminal would act on the byte
  SetCell(4, 1, 'x', 0x07);
  display->Refresh(screen_);
  EXPECT_EQ(Output(), "\xc9\xdb x\x1b[1;1H");
}

TEST_F(PipeDisplay, AResizeDrawsThePictureAgainWhole) {
  DrawFirst();
  display->Refresh(screen_);
  EXPECT_EQ(Output(), "") << "nothing changed";
  display->NoteResize();
  display->Refresh(screen_);
  std::string redraw = Output();
  EXPECT_EQ(redraw.rfind("\x1b[?25l\x1b[0m\x1b[H\x1b[2J", 0), 0u) << redraw.substr(0, 20);
  EXPECT_NE(redraw.find("\x1b[25;1H"), std::string::npos);
  display->Refresh(screen_);
  EXPECT_EQ(Output(), "") << "once";
}

TEST(ChooseConsoleCharset, SettingFirstThenTheLocale) {
  struct Case {
    const char* setting;
    const char* lc_all;
    const char* lc_ctype;
    const char* lang;
    ConsoleCharset charset;
  };
  constexpr auto kUtf8 = ConsoleCharset::kUtf8;
  constexpr auto kCp437 = ConsoleCharset::kCp437;
  // The code set is the part after the dot and before any @, in any letter case. The first
  // variable that is set and not empty decides alone: with LC_ALL at C.UTF-8, the CP437 in LANG
  // has no effect.
  const Case cases[] = {
      {nullptr, nullptr, nullptr, nullptr, kUtf8},
      {nullptr, nullptr, nullptr, "en_US.UTF-8", kUtf8},
      {nullptr, nullptr, nullptr, "en_US.CP437", kCp437},
      {nullptr, nullptr, nullptr, "en_US.ibm437@euro", kCp437},
      {nullptr, nullptr, nullptr, "C", kUtf8},
      {nullptr, "", "", "en_US.cp437", kCp437},  // empty variables do not count
      {nullptr, "C.UTF-8", nullptr, "en_US.CP437", kUtf8},
      {nullptr, nullptr, "en_US.IBM437", "en_US.UTF-8", kCp437},
      {"cp437", nullptr, nullptr, "en_US.UTF-8", kCp437},
      {"UTF8", nullptr, nullptr, "en_US.CP437", kUtf8},
      {"latin1", nullptr, nullptr, "en_US.CP437", kCp437},  // not a setting: the locale decides
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ChooseConsoleCharset(c.setting, c.lc_all, c.lc_ctype, c.lang), c.charset)
        << (c.setting ? c.setting : "-") << " " << (c.lc_all ? c.lc_all : "-") << " "
        << (c.lc_ctype ? c.lc_ctype : "-") << " " << (c.lang ? c.lang : "-");
  }
}

}  // namespace
}  // namespace platform
