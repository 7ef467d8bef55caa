#include "platform/local/display.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace platform {
namespace {

// Standard error redirected into a pipe for the life of the object.
class CapturedStandardError {
 public:
  CapturedStandardError() {
    EXPECT_EQ(pipe(fds_), 0);
    fcntl(fds_[0], F_SETFL, O_NONBLOCK);
    saved_ = dup(2);
    dup2(fds_[1], 2);
  }
  ~CapturedStandardError() {
    dup2(saved_, 2);
    close(saved_);
    close(fds_[0]);
    close(fds_[1]);
  }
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
  EXPECT_EQ(display.refreshes, 2);
  InstallDisplay(nullptr);
  EXPECT_FALSE(GetDisplay().attached());
}

}  // namespace
}  // namespace platform
