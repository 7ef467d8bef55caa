/*
 * Checks the line format on text in memory, then PasswordFile on a real file in a temporary
 * directory. The second test depends on its order: the first Register creates the file that the
 * later checks, the raw read and the mode check look at, and the directory can be removed only
 * once the file is gone.
 */
#include "server/password_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "platform/server/server_system.h"

namespace {

TEST(PasswordFileTest, TheFirstLineOfANameCountsAndNamesMayHoldAnyPrintable) {
  const std::string text = server::PasswordLine("TESS", "$y$first") + "SAM\t$y$sam\n" +
                           server::PasswordLine("TESS", "$y$second") + server::PasswordLine("A\tB", "$y$tab") +
                           "broken line\n";
  EXPECT_EQ(server::FindPasswordHash(text, "TESS"), "$y$first");
  EXPECT_EQ(server::FindPasswordHash(text, "SAM"), "$y$sam");
  EXPECT_EQ(server::FindPasswordHash(text, "A\tB"), "$y$tab");
  // "SA" is only the start of "SAM": the whole name must match.
  EXPECT_EQ(server::FindPasswordHash(text, "SA"), "");
  EXPECT_EQ(server::FindPasswordHash(text, "broken line"), "");
}

// The real file in a directory of the test's own: hashed with libcrypt's strongest method, only
// the user may read it, and a name is registered once.
TEST(PasswordFileTest, PasswordsAreStoredHashedInAFileOnlyTheUserReads) {
  // mkdtemp writes the chosen name over the X's, so this must be a writable array, not a pointer
  // to a literal.
  char directory[] = "/tmp/quizlord-passwords-XXXXXX";
  ASSERT_NE(mkdtemp(directory), nullptr);
  server::PasswordFile book(directory);
  EXPECT_FALSE(book.Known("TESS"));
  ASSERT_TRUE(book.Register("TESS", "secret1"));
  EXPECT_FALSE(book.Register("TESS", "other12")) << "a name is registered once";
  EXPECT_TRUE(book.Known("TESS"));
  EXPECT_TRUE(book.Check("TESS", "secret1"));
  EXPECT_FALSE(book.Check("TESS", "secret2"));
  EXPECT_FALSE(book.Check("TESS", ""));
  EXPECT_FALSE(book.Check("SAM", "secret1"));

  const std::string path = std::string(directory) + "/" + server::kPasswordFileName;
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str().find("secret1"), std::string::npos) << text.str();
  // rfind from position 0 can match only at the start, so this asks whether the text begins this
  // way.
  EXPECT_EQ(text.str().rfind("TESS\t$y$", 0), 0u) << "yescrypt: " << text.str();
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_NE(platform::HashPassword("secret1"), platform::HashPassword("secret1")) << "each hash has its own salt";
  unlink(path.c_str());
  rmdir(directory);
}

}  // namespace
