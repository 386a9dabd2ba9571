/*
 * Checks two sinks that stand in front of another sink and pass messages on with their line
 * numbers: one cuts off a flood, the other remembers whether output stopped in the middle of a
 * line. The tests put a StringSink behind them and compare the text and lines it received.
 */
#include "models/model_messages.h"

#include <gtest/gtest.h>

#include <string>

namespace gyrovue::models {
namespace {

const std::string kNotShown = "Too many messages from this model file; the rest are not shown.\n";

TEST(LimitedSink, PassesTheFirstMessagesThenOneLineThenNothing) {
  struct Case {
    const char* label;
    std::string last;  // the last message let through
    std::string closing;
  };
  const Case cases[] = {
      {"after a line end", "line\r\n", kNotShown},
      {"after a message ending in a carriage return", "line\n\r", kNotShown},
      {"after a message without a line end", "\a!! ", "\n" + kNotShown},
  };
  for (const Case& c : cases) {
    StringSink target;
    LimitedSink limited(target, 3);
    limited.Write("one ", 1);
    limited.Write("two\n", 2);
    limited.Write(c.last, 3);
    limited.Write("four", 4);
    limited.Write("five", 5);
    EXPECT_EQ(target.text, "one two\n" + c.last + c.closing) << c.label;
    EXPECT_EQ(target.lines, (std::vector<std::uint32_t>{1, 2, 3, 4})) << c.label;
  }
}

TEST(LineEndTracker, KnowsWhetherTheLastByteEndedALine) {
  StringSink target;
  LineEndTracker tracker(target);
  EXPECT_FALSE(tracker.MidLine());
  tracker.Write("[a]: What is \"b\"? ", 1);
  EXPECT_TRUE(tracker.MidLine());
  // An empty write must not change the answer.
  tracker.Write("", 1);
  EXPECT_TRUE(tracker.MidLine());
  tracker.Write("x\n\r", 2);
  EXPECT_FALSE(tracker.MidLine());
  EXPECT_EQ(target.text, "[a]: What is \"b\"? x\n\r");
}

}  // namespace
}  // namespace gyrovue::models
