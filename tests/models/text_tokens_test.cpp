/*
 * Checks how model text is cut into tokens and how tokens become numbers, names and keywords. Most
 * tests hand a string to a TokenReader and pull tokens from it; ReadInt, ReadFloat and ReadName
 * pull from the same reader, so their effect on the next token is checked as well as their value.
 * The remaining tests call the parsing, case-folding and formatting functions directly.
 */
#include "models/text_tokens.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "foundation/ascii.h"

namespace gyrovue::models {
namespace {

std::vector<std::string> TokensOf(const std::string& bytes, bool skipComments = true) {
  TokenReader text(bytes);
  std::vector<std::string> tokens;
  Token token;
  while (text.Next(token)) {
    if (skipComments && IsComment(token)) {
      text.SkipLine();
      continue;
    }
    // An overlong token shows as <long> and its first three bytes, so a cut token cannot pass for
    // a whole one.
    tokens.emplace_back(token.overlong ? "<long>" + std::string(token.text.substr(0, 3))
                                       : std::string(token.text));
  }
  return tokens;
}

using Tokens = std::vector<std::string>;

// One literal is split after \x1A because the c that follows would be taken as another hex digit.
TEST(TextTokens, TokensOfWindowsText) {
  EXPECT_EQ(TokensOf("a\r\nb\tc\r\n\r\n  d"), (Tokens{"a", "b", "c", "d"}));
  // Ctrl-Z ends the text, in the middle of a token too.
  EXPECT_EQ(TokensOf("a b\x1A"
                     "c d"),
            (Tokens{"a", "b"}));
  EXPECT_EQ(TokensOf("ab\x1A"), (Tokens{"ab"}));
  EXPECT_EQ(TokensOf(""), Tokens{});
}

TEST(TextTokens, EveryTokenKnowsItsLine) {
  const std::string text =
      "a b\r\n\r\nc // x y\n  d " + std::string(kMaxTokenBytes + 5, 'L') + "\n//\n\ne\x1A\nf";
  TokenReader tokens(text);
  std::vector<std::pair<std::string, std::uint32_t>> seen;
  Token token;
  while (tokens.Next(token)) {
    if (IsComment(token)) {
      tokens.SkipLine();
      continue;
    }
    seen.emplace_back(std::string(token.text.substr(0, 1)), token.line);
  }
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::uint32_t>>{
                      {"a", 1}, {"b", 1}, {"c", 3}, {"d", 4}, {"L", 4}, {"e", 7}}));
}

TEST(TextTokens, AValueThatIsNotANumberIsReadNext) {
  TokenReader tokens("12 abc\n\n  1e999 1.5 +7\nlast");
  int i = 0;
  float f = 0;
  Token token;
  EXPECT_TRUE(ReadInt(tokens, i));
  EXPECT_EQ(i, 12);
  EXPECT_FALSE(ReadInt(tokens, i));
  // A refused token leaves the value alone and stays in the reader, so the next call to Next
  // returns abc with its own line.
  EXPECT_EQ(i, 12);
  ASSERT_TRUE(tokens.Next(token));
  EXPECT_EQ(token.text, "abc");
  EXPECT_EQ(token.line, 1u);
  EXPECT_FALSE(ReadFloat(tokens, f));
  ASSERT_TRUE(tokens.Next(token));
  EXPECT_EQ(token.text, "1e999");
  EXPECT_EQ(token.line, 3u);
  EXPECT_TRUE(ReadFloat(tokens, f));
  EXPECT_EQ(f, 1.5f);
  EXPECT_TRUE(ReadInt(tokens, i));
  EXPECT_EQ(i, 7);
  // Pushed back across a line end, the token keeps its line and so does the one after it.
  ASSERT_TRUE(tokens.Next(token));
  tokens.PushBack(token);
  ASSERT_TRUE(tokens.Next(token));
  EXPECT_EQ(token.text, "last");
  EXPECT_EQ(token.line, 4u);
  EXPECT_FALSE(ReadInt(tokens, i));
  EXPECT_FALSE(tokens.Next(token));
}

TEST(TextTokens, ACommentDropsItsWholeLineHoweverLong) {
  const std::string tail(300, 'x');
  EXPECT_EQ(TokensOf("a // b c " + tail + " stroke 1 2\r\nd"), (Tokens{"a", "d"}));
  EXPECT_EQ(TokensOf("//\nd"), (Tokens{"d"}));
  // A comment token that ends its line leaves the next line alone.
  EXPECT_EQ(TokensOf("//end\nd e"), (Tokens{"d", "e"}));
  EXPECT_EQ(TokensOf("a //last"), (Tokens{"a"}));
  // One slash is no comment.
  EXPECT_EQ(TokensOf("/a b"), (Tokens{"/a", "b"}));
}

TEST(TextTokens, OverlongTokensAreCutAndMarked) {
  const std::string huge(kMaxTokenBytes + 10, 'q');
  const std::string exact(kMaxTokenBytes, 'e');
  EXPECT_EQ(TokensOf(huge + " next " + exact), (Tokens{"<long>qqq", "next", exact}));

  const std::string names = huge + " " + exact + " ok";
  TokenReader text(names);
  std::string name;
  EXPECT_EQ(ReadName(text, name), NameStatus::kTooLong);
  // The name is cut to the limit, but the whole token is consumed; otherwise the leftover q bytes
  // would be read as the next name.
  EXPECT_EQ(name, huge.substr(0, kMaxTokenBytes));
  EXPECT_EQ(ReadName(text, name), NameStatus::kRead);
  EXPECT_EQ(name.size(), kMaxTokenBytes);
  EXPECT_EQ(ReadName(text, name), NameStatus::kRead);
  EXPECT_EQ(name, "ok");
  EXPECT_EQ(ReadName(text, name), NameStatus::kMissing);
}

TEST(TextTokens, ANameWithANulByteIsRefused) {
  // The length 6 keeps the NUL and what follows it. The whole token, including the c after the
  // NUL, is refused and consumed, so d comes next.
  const std::string bytes("ab\0c d", 6);
  TokenReader text(bytes);
  std::string name;
  EXPECT_EQ(ReadName(text, name), NameStatus::kHasNul);
  EXPECT_EQ(ReadName(text, name), NameStatus::kRead);
  EXPECT_EQ(name, "d");
}

TEST(TextTokens, KeywordsFoldAsciiOnly) {
  EXPECT_TRUE(EqualsIgnoringAsciiCase("TEXTURE", "texture"));
  EXPECT_TRUE(EqualsIgnoringAsciiCase("TexTure", "texture"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("textures", "texture"));
  EXPECT_FALSE(EqualsIgnoringAsciiCase("text", "texture"));
  // 0xC4 is a letter in Latin-1, and a locale-aware fold could change it.
  EXPECT_EQ(AsciiLower("AbC\xC4Z"), "abc\xC4z");
}

TEST(TextTokens, NumbersMustBeWholeFiniteAndInRange) {
  struct IntCase {
    const char* text;
    bool ok;
    int value;
  };
  // The smallest int is written as -2147483647 - 1 because 2147483648 does not fit an int before
  // the minus is applied.
  const IntCase ints[] = {
      {"0", true, 0},
      {"-17", true, -17},
      {"+17", true, 17},
      {"2147483647", true, 2147483647},
      {"-2147483648", true, -2147483647 - 1},
      {"2147483648", false, 0},
      {"99999999999", false, 0},
      {"12abc", false, 0},
      {"1.5", false, 0},
      {"+", false, 0},
      {"-", false, 0},
      {"+-1", false, 0},
      {"0x10", false, 0},
      {"", false, 0},
  };
  for (const IntCase& c : ints) {
    // A refused text must leave the target as it was, which the 12345 shows.
    int value = 12345;
    EXPECT_EQ(ParseInt(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 12345) << c.text;
  }

  struct FloatCase {
    const char* text;
    bool ok;
    float value;
  };
  // 1e39 fits a double but not a float, whose largest value is about 3.4e38; 1e400 fits neither.
  const FloatCase floats[] = {
      {"1.5", true, 1.5f},  {"-2", true, -2.0f},     {"+.25", true, 0.25f},   {"3.", true, 3.0f},
      {"-.5", true, -0.5f}, {"1e3", true, 1000.0f},  {"2.5E-1", true, 0.25f}, {"nan", false, 0},
      {"inf", false, 0},    {"-infinity", false, 0}, {"1e39", false, 0},      {"1e400", false, 0},
      {"0x1p3", false, 0},  {"1,5", false, 0},       {"1.5.", false, 0},      {"e5", false, 0},
      {".", false, 0},
  };
  for (const FloatCase& c : floats) {
    float value = 7;
    EXPECT_EQ(ParseFloat(c.text, value), c.ok) << c.text;
    EXPECT_EQ(value, c.ok ? c.value : 7.0f) << c.text;
  }
}

TEST(TextTokens, FixedNotationAsTheCLibraryPrintsIt) {
  // The last value is the largest float; in fixed notation it needs 39 digits, a point and 6
  // decimals, 46 characters.
  const std::pair<float, const char*> cases[] = {
      {0.0f, "0.000000"},
      {-0.0f, "-0.000000"},
      {-2.5f, "-2.500000"},
      {1.0f / 3.0f, "0.333333"},
      {3.40282347e38f, "340282346638528859811704183484516925440.000000"},
  };
  for (const auto& [value, text] : cases)
    EXPECT_EQ(FormatFixed(value), text);
}

TEST(TextTokens, NumbersIgnoreTheLocale) {
  // A decimal comma locale must not change what "1.5" means. Skipped where none is installed.
  const char* previous = std::setlocale(LC_NUMERIC, nullptr);
  // Copied, because a later setlocale call may overwrite the string it returned.
  const std::string saved = previous != nullptr ? previous : "C";
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr &&
      std::setlocale(LC_NUMERIC, "de_DE") == nullptr)
    GTEST_SKIP() << "no German locale";
  float value = 0;
  const bool ok = ParseFloat("1.5", value);
  // Restored before the checks, so the rest of the test program runs in its former locale whatever
  // they find.
  std::setlocale(LC_NUMERIC, saved.c_str());
  EXPECT_TRUE(ok);
  EXPECT_EQ(value, 1.5f);
}

}  // namespace
}  // namespace gyrovue::models
