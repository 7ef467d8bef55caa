/*
 * Checks parsing and formatting as a pair, by reading a text and comparing what is written back,
 * and then the comparison of two addresses.
 */
#include "game/league/wire/ftn_address.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(FtnAddressTest, ParsesAndFormatsTheCanonicalText) {
  struct Case {
    const char* text;
    const char* canonical;  // nullptr: refused
  };
  // The accepted texts include ones that come back shorter or changed: point 0 and leading zeros
  // disappear and capitals in the domain become small. The refused ones sit just past a limit,
  // such as zone 32768 or a number of six digits, or break the form with a blank, a sign or a
  // second point.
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
    // A value set beforehand shows whether a refused text has touched the result; none of the
    // texts has zone 9.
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
  // A missing domain is tried on either side, since the comparison must not depend on the order.
  // The last four cases each differ in a single number, so leaving one out of the comparison would
  // show.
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

}  // namespace
