#include "game/league/hub/hub_rules.h"

#include <gtest/gtest.h>

namespace {

TEST(SnapshotDueTest, AMemberIsDueOncePerPeriodOfItsOwn) {
  HubMember member;
  member.Address = "21:1/101";
  member.QueuedHubSequence = 4;
  member.QueuedAt = 1'800'000'000;
  EXPECT_FALSE(SnapshotDue(member, 4, 0, member.QueuedAt + 86400, 0)) << "it has that one";
  EXPECT_TRUE(SnapshotDue(member, 5, 0, member.QueuedAt, 0)) << "no interval";
  EXPECT_TRUE(SnapshotDue(member, 5, 60, member.QueuedAt - 1, 0)) << "the clock went back";
  EXPECT_TRUE(SnapshotDue(member, 5, 60, member.QueuedAt + 3600, 0)) << "a whole period later";
  EXPECT_FALSE(SnapshotDue(member, 5, 60, member.QueuedAt, 0)) << "the same moment";
  // Within any hour after a send, the member's next period begins once, and from then on it is due.
  int due_from = -1;
  for (int minute = 0; minute <= 60; ++minute) {
    const bool due = SnapshotDue(member, 5, 60, member.QueuedAt + minute * 60, 0);
    if (due && due_from < 0) due_from = minute;
    if (due_from >= 0) {
      EXPECT_TRUE(due) << minute;
    }
  }
  EXPECT_GT(due_from, 0);
  HubMember never;
  never.Address = "21:1/102";
  EXPECT_TRUE(SnapshotDue(never, 1, 60, 1'800'000'000, 0)) << "none sent yet";
  // A hub that began again sends at every toss for one interval from then.
  const std::int64_t rebuilt = member.QueuedAt - 60;
  EXPECT_TRUE(SnapshotDue(member, 5, 60, member.QueuedAt, rebuilt)) << "rebuilding";
  EXPECT_TRUE(SnapshotDue(member, 5, 60, member.QueuedAt, member.QueuedAt - 3599)) << "the interval's last second";
  EXPECT_FALSE(SnapshotDue(member, 5, 60, member.QueuedAt, member.QueuedAt - 3600)) << "an interval on";
  EXPECT_FALSE(SnapshotDue(member, 5, 60, member.QueuedAt + 1, member.QueuedAt + 60)) << "before it";
  EXPECT_FALSE(SnapshotDue(member, 4, 60, member.QueuedAt, rebuilt)) << "it has that one";
}

}  // namespace
