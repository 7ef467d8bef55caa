#include "game/league/wire/ftn_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FtnAddressTest, ParsesAndFormatsTheCanonicalText) {
  struct Case {
    const char* text;
    const char* canonical;  // nullptr: refused
  };
  const Case cases[] = {
      {"21:1/100", "21:1/100"},
      {"21:1/100@fsxnet", "21:1/100@fsxnet"},
      {"21:1/100.5@FsxNet", "21:1/100.5@fsxnet"},
      {"1:0/0", "1:0/0"},
      {"21:1/100.0", "21:1/100"},
      {"0021:01/0100", "21:1/100"},
      {"32767:32767/32767.32767@abcdefgh", "32767:32767/32767.32767@abcdefgh"},
      {"2:5020/1042@my-net_22", nullptr},  // nine domain characters
      {"2:5020/1042@my_net-2", "2:5020/1042@my_net-2"},
      {"0:1/100", nullptr},
      {"32768:1/100", nullptr},
      {"21:32768/1", nullptr},
      {"21:1/32768", nullptr},
      {"21:1/100.32768", nullptr},
      {"21:1/x", nullptr},
      {"21:1", nullptr},
      {"21/1:100", nullptr},
      {"21:1/100.", nullptr},
      {"21:1/100@", nullptr},
      {"21:1/100@fsx.net", nullptr},
      {" 21:1/100", nullptr},
      {"21:1/100 ", nullptr},
      {"21:1/100.5.6", nullptr},
      {"21:+1/100", nullptr},
      {"000021:1/100", nullptr},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    FtnAddress address;
    address.zone = 9;
    const bool parsed = ParseFtnAddress(c.text, address);
    ASSERT_EQ(parsed, c.canonical != nullptr);
    if (parsed) {
      EXPECT_EQ(FormatFtnAddress(address), c.canonical);
    } else {
      EXPECT_EQ(address.zone, 9) << "left unchanged";
    }
  }
}

FtnAddress Address(const char* text) {
  FtnAddress address;
  EXPECT_TRUE(ParseFtnAddress(text, address)) << text;
  return address;
}

TEST(FtnAddressTest, SameWhenEveryNumberIsAndTheDomainsDoNotDiffer) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  const Case cases[] = {
      {"21:1/100", "21:1/100", true},
      {"21:1/100@fsxnet", "21:1/100@FSXNET", true},
      {"21:1/100@fsxnet", "21:1/100", true},
      {"21:1/100", "21:1/100@fsxnet", true},
      {"21:1/100@fsxnet", "21:1/100@fidonet", false},
      {"21:1/100", "21:1/100.1", false},
      {"21:1/100", "21:1/101", false},
      {"21:1/100", "21:2/100", false},
      {"21:1/100", "22:1/100", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SameFtnAddress(Address(c.a), Address(c.b)), c.same) << c.a << " " << c.b;
  }
}

TEST(FtnAddressTest, OutboundFilesAreNamedByNetNodeAndPointInLowerHex) {
  struct Case {
    const char* address;
    Flavour flavour;
    const char* flow;
    const char* busy;
    const char* point_folder;
    const char* filebox;
  };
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
    const FtnAddress address = Address(c.address);
    EXPECT_EQ(FlowFilePath("/out", address, c.flavour).view(), c.flow);
    EXPECT_EQ(FlowFilePath("/out/", address, c.flavour).view(), c.flow) << "one slash however the folder ends";
    EXPECT_EQ(BusyFlagPath("/out", address).view(), c.busy);
    EXPECT_EQ(PointFolder("/out", address).view(), c.point_folder);
    EXPECT_EQ(FileboxFolderName(address), c.filebox);
  }
}

}  // namespace
