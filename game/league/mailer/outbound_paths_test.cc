/*
 * Checks the path functions together, one address per case, so that the flow file, the flag, the
 * point folder and the filebox name are seen to agree.
 */
#include "game/league/mailer/outbound_paths.h"

#include <gtest/gtest.h>

namespace {

TEST(OutboundPathsTest, OutboundFilesAreNamedByNetNodeAndPointInLowerHex) {
  struct Case {
    const char* address;
    Flavour flavour;
    const char* flow;
    const char* busy;
    const char* point_folder;
    const char* filebox;
  };
  // Outbound names are in hex and filebox names in decimal: net 5020 is 139c and node 1042 is
  // 0412, yet the filebox is "2.5020.1042". The zone shows only in the filebox name, and the
  // domain in none of them.
  const Case cases[] = {
      {"21:1/100@fsxnet", Flavour::kCrash, "/out/00010064.clo", "/out/00010064.bsy", "", "21.1.100"},
      {"2:5020/1042", Flavour::kNormal, "/out/139c0412.flo", "/out/139c0412.bsy", "", "2.5020.1042"},
      {"21:1/100.5", Flavour::kHold, "/out/00010064.pnt/00000005.hlo", "/out/00010064.pnt/00000005.bsy",
       "/out/00010064.pnt", "21.1.100.5"},
      {"1:32767/255.32767", Flavour::kDirect, "/out/7fff00ff.pnt/00007fff.dlo", "/out/7fff00ff.pnt/00007fff.bsy",
       "/out/7fff00ff.pnt", "1.32767.255.32767"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    FtnAddress address;
    ASSERT_TRUE(ParseFtnAddress(c.address, address));
    EXPECT_EQ(FlowFilePath("/out", address, c.flavour).view(), c.flow);
    EXPECT_EQ(FlowFilePath("/out/", address, c.flavour).view(), c.flow) << "one slash however the folder ends";
    EXPECT_EQ(BusyFlagPath("/out", address).view(), c.busy);
    EXPECT_EQ(PointFolder("/out", address).view(), c.point_folder);
    EXPECT_EQ(FileboxFolderName(address), c.filebox);
  }
}

}  // namespace
