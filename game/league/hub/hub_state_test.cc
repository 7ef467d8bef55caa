/*
 * Checks that a version 2 hub state survives encoding and decoding, in memory only, with one
 * member whose optional parts are filled in.
 */
#include "game/league/hub/hub_state.h"

#include <gtest/gtest.h>

namespace {

// Version 2 holds the incarnation and its times beside each member's small record, field by field.
TEST(HubStateTest, EveryFieldComesBackAsItWasWritten) {
  HubState hub;
  hub.Incarnation = 0x0c5e2a7791f3b460;
  hub.Begun = 1'796'000'001;
  hub.Rebuilt = 1'796'000'002;
  hub.HubSequence = 41;
  hub.Season = 3;
  hub.SeasonStart = 1'795'000'000;
  hub.SeasonYear = 2026;
  hub.SeasonMonth = 12;
  hub.PreviousSeason = 2;
  hub.PreviousStart = 1'790'000'000;
  hub.PreviousEnd = 1'795'000'000;
  hub.NextPlayersFile = 77;
  HubMember member;
  member.Address = "21:1/101";
  member.Board = "B1";
  member.Incarnation = 0x517329be91e307fd;
  member.Joined = 1'700'000'000;
  member.Retired = {5, 6};
  member.LastSequence = 9;
  member.LastArrival = 1'796'000'100;
  member.QueuedHubSequence = 40;
  member.QueuedAt = 1'796'000'200;
  // Not 0, so the decoded member must come back as not loaded; no such file has to exist, because
  // DecodeHubState opens none.
  member.PlayersFile = 76;
  member.PlayersSeason = 3;
  hub.Members.push_back(member);

  HubState back;
  DecodeReason reason;
  ASSERT_TRUE(DecodeHubState(EncodeHubState(hub), back, reason)) << reason.view();
  // Comparing the bytes covers every field that is written, also those not named below. A field
  // missing from the encoder would go unseen here, so a new one needs a check of its own.
  EXPECT_EQ(EncodeHubState(back), EncodeHubState(hub));
  EXPECT_EQ(back.Incarnation, hub.Incarnation);
  EXPECT_EQ(back.Begun, hub.Begun);
  EXPECT_EQ(back.Rebuilt, hub.Rebuilt);
  EXPECT_EQ(back.NextPlayersFile, 77u);
  ASSERT_EQ(back.Members.size(), 1u);
  EXPECT_EQ(back.Members[0].QueuedAt, member.QueuedAt);
  EXPECT_EQ(back.Members[0].PlayersFile, 76u);
  EXPECT_EQ(back.Members[0].Retired, member.Retired);
  EXPECT_FALSE(back.Members[0].Loaded) << "its players are read from their file when needed";
}

}  // namespace
