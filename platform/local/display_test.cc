/*
 * Checks where messages end up and when pictures are drawn, using displays that count their
 * Refresh calls and a clock moved by hand. The installed display and the local screen are shared
 * by the whole process, so the tests install the display they need first, place the window and
 * cursor where positions matter, and leave the headless display installed at the end.
 */
#include "platform/local/display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/support/fakes.h"

namespace platform {
namespace {

// Standard error redirected into a pipe for the life of the object.
class CapturedStandardError {
 public:
  CapturedStandardError() {
    EXPECT_EQ(pipe(fds_), 0);
    // The write end stays open in this process, so a blocking read of the empty pipe would hang;
    // non-blocking, it fails and ends the loop in Text().
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    saved_ = dup(2);
    dup2(fds_[1], 2);
  }
  ~CapturedStandardError() {
    // Descriptor 2 is put back first, so that standard error does not point at the pipe while it
    // is closed.
    dup2(saved_, 2);
    close(saved_);
    close(fds_[0]);
    close(fds_[1]);
  }
  // Takes out what has been written so far; a second call returns only newer text.
  std::string Text() {
    std::string text;
    char chunk[512];
    ssize_t n;
    while ((n = read(fds_[0], chunk, sizeof chunk)) > 0)
      text.append(chunk, static_cast<std::size_t>(n));
    return text;
  }

 private:
  int fds_[2] = {-1, -1};
  int saved_ = -1;
};

class RecordingDisplay : public Display {
 public:
  void Refresh(const Screen& screen) override {
    ++refreshes;
    refreshed = &screen;
  }
  void Restore() override {}
  bool attached() const override { return true; }
  int refreshes = 0;
  const Screen* refreshed = nullptr;
};

// Reads cells of one row as raw code page 437 bytes, to be compared with the message before its
// UTF-8 conversion.
std::string ScreenText(int x, int y, std::size_t length) {
  std::string text;
  for (std::size_t i = 0; i < length; ++i)
    text += static_cast<char>(LocalScreen().CharAt(x + static_cast<int>(i), y));
  return text;
}

TEST(DisplayTest, HeadlessMessageGoesToTheScreenAndToStandardErrorAsUtf8) {
  InstallDisplay(nullptr);
  EXPECT_FALSE(GetDisplay().attached());
  LocalScreen().SetWindow(1, 1, 80, 25);
  LocalScreen().GotoXY(1, 10);
  CapturedStandardError error;
  // FEh, 82h and E0h become three, two and two bytes of UTF-8 in the log; the two BELs are dropped
  // there and take no cell on the screen.
  WriteLocalMessage("\a\a\xFE ERROR: Unable to open file 'd\x82j\xE0'!\r\n");
  EXPECT_EQ(error.Text(), "\xE2\x96\xA0 ERROR: Unable to open file 'd\xC3\xA9j\xCE\xB1'!\n");
  EXPECT_EQ(ScreenText(1, 10, 8), "\xFE ERROR:");
  EXPECT_EQ(LocalScreen().CursorY(), 11);
}

TEST(DisplayTest, MessageOnAnAttachedDisplayIsShownThereOnly) {
  RecordingDisplay display;
  InstallDisplay(&display);
  LocalScreen().SetWindow(1, 1, 80, 25);
  LocalScreen().GotoXY(1, 12);
  CapturedStandardError error;
  WriteLocalMessage("\xFE Local Logon\r\n");
  EXPECT_EQ(error.Text(), "");
  EXPECT_EQ(ScreenText(1, 12, 13), "\xFE Local Logon");
  EXPECT_EQ(display.refreshed, &LocalScreen());
  RefreshDisplay();
  // One from WriteLocalMessage and one from RefreshDisplay, which passes on even an unchanged
  // screen.
  EXPECT_EQ(display.refreshes, 2);
  // The display is a local object, so it is uninstalled before it goes out of scope.
  InstallDisplay(nullptr);
  EXPECT_FALSE(GetDisplay().attached());
}

// The pictures a display was given, and the screen's generation in the last one.
class PictureCounter : public Display {
 public:
  explicit PictureCounter(bool attached) : attached_(attached) {}
  void Refresh(const Screen& screen) override {
    ++pictures;
    generation = screen.generation();
  }
  void Restore() override {}
  bool attached() const override { return attached_; }
  int pictures = 0;
  std::uint32_t generation = 0;

 private:
  bool attached_;
};

// One picture, then `after_ms` later a change of the screen (or none) and the wait point's
// refresh: drawn at once or put off until the interval since the picture is over.
TEST(DisplayTest, AChangeSoonAfterAPictureWaitsForTheIntervalUnlessTheSysopTyped) {
  struct Case {
    const char* name;
    bool attached;
    std::uint64_t after_ms;
    bool screen_changes;
    bool sysop_typed;
    bool drawn_at_once;
    int ms_until_due;  // afterwards
  };
  const Case cases[] = {
      {"long after the last picture", true, kMirrorIntervalMs + 5, true, false, true, -1},
      {"at the end of the interval", true, kMirrorIntervalMs, true, false, true, -1},
      {"within the interval", true, 5, true, false, false, kMirrorIntervalMs - 5},
      {"within the interval, after a key of the sysop's", true, 5, true, true, true, -1},
      {"nothing changed: passed on for a redraw of its own", true, 5, false, false, true, -1},
      {"headless", false, 5, true, false, true, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing_support::FakeClock clock;
    PictureCounter display(c.attached);
    InstallDisplay(&display);
    LocalScreen().WriteText("first");
    RefreshDisplay();
    clock.Advance(c.after_ms);
    // Must follow the first picture, because drawing a changed screen clears the note.
    if (c.sysop_typed) NoteSysopTyped();
    if (c.screen_changes) LocalScreen().WriteText("then");
    RefreshDisplayWhenDue();
    // At 5 ms a change has 15 ms left to wait, so the count stays at 1. Headless, Refresh is still
    // called a second time, yet nothing is due afterwards.
    EXPECT_EQ(display.pictures, c.drawn_at_once ? 2 : 1);
    EXPECT_EQ(MsUntilDisplayDue(), c.ms_until_due);
    InstallDisplay(nullptr);
  }
}

// A caller's burst (pages, echoes) costs the sysop's terminal one picture an interval, and the
// picture put off shows the screen as it is when it is drawn.
TEST(DisplayTest, ABurstOfChangesIsOnePictureAtTheEndOfTheInterval) {
  testing_support::FakeClock clock;
  PictureCounter display(true);
  InstallDisplay(&display);
  LocalScreen().WriteText("page 1");
  // Installing the display cleared the record, so even the paced refresh draws at once here.
  RefreshDisplayWhenDue();
  ASSERT_EQ(display.pictures, 1);
  for (int page = 2; page <= 10; ++page) {
    clock.Advance(2);
    LocalScreen().WriteText("page n");
    RefreshDisplayWhenDue();
  }
  EXPECT_EQ(display.pictures, 1) << "put off while the interval lasts";
  // Nine pages at 2 ms steps make 18 ms since the first picture; the refreshes put off did not
  // restart the interval, so 2 ms remain.
  EXPECT_EQ(MsUntilDisplayDue(), kMirrorIntervalMs - 18);
  clock.Advance(kMirrorIntervalMs - 18);
  EXPECT_EQ(MsUntilDisplayDue(), 0);
  RefreshDisplayWhenDue();
  EXPECT_EQ(display.pictures, 2);
  EXPECT_EQ(display.generation, LocalScreen().generation()) << "the last page is shown";
  EXPECT_EQ(MsUntilDisplayDue(), -1);
  InstallDisplay(nullptr);
}

}  // namespace
}  // namespace platform
