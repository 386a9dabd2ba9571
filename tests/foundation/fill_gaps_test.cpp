#include "foundation/fill_gaps.h"

#include <gtest/gtest.h>

#include <string>

namespace gyrovue {
namespace {

TEST(FillGaps, FillsEachGapOnceInOrderAndCopiesEverythingElse) {
  struct Case {
    const char* format;
    std::string expected;
  } const cases[] = {
      {"[%s] Relative %s & %s register error.\r\n", "[a.mdl] Relative b & c register error.\r\n"},
      {"Unknown command: %s\n", "Unknown command: a.mdl\n"},
      {"  \a[%s]: Table Full\a   ", "  \a[a.mdl]: Table Full\a   "},
      // Only %s, %d and %f are gaps; a lone or trailing '%' is text.
      {"100% of %d%", "100% of a.mdl%"},
      {"%x%f", "%xa.mdl"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FillGaps(c.format, {"a.mdl", "b", "c"}), c.expected) << c.format;
  }
  // An insert is never read as a format: a file name may hold a gap of its own.
  EXPECT_EQ(FillGaps("Name %s%s.", {"%s", "%d"}), "Name %s%d.");
  EXPECT_EQ(FillGaps("[%s]: Name %s engage error.", {"p"}), "[p]: Name  engage error.");
  EXPECT_EQ(FillGaps(std::string_view("a\0%s", 4), {"b"}), std::string("a\0b", 3));
}

}  // namespace
}  // namespace gyrovue
