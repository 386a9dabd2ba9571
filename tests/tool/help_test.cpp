// Every command of `gyrovue-tool` explains itself: `gyrovue-tool COMMAND --help`.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/run_process.h"
#include "../support/temp_dir.h"

namespace gyrovue {
namespace {

using test_support::ProcessRun;

// Asks the tool for its help and checks the text against itself: an option named in a command's
// usage line must also have a line of description below it. OptionsOf takes the names out of the
// usage line and Describes looks for each of them in the rest. The tests walk kCommands, so a new
// command is covered only once it is listed here, and the message for an unknown command repeats
// the same list.
const char* const kCommands[] = {"decode", "render", "bench", "check", "convert", "new-scene"};

class HelpTest : public ::testing::Test {
 protected:
  ProcessRun Tool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {GYROVUE_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    // The last argument makes the scratch folder the working directory, so relative names such as
    // "folder" end up there.
    return test_support::RunProcess(std::move(argv), dir_, dir_.Path());
  }
  test_support::TempDir dir_{"gyrovue-help"};
};

// The options a usage line names: "-o", "--size", ...
std::vector<std::string> OptionsOf(const std::string& usage) {
  std::vector<std::string> options;
  std::istringstream words(usage);
  for (std::string word; words >> word;) {
    // From "[--format 2|3]" the first word becomes "--format"; the second becomes "2|3", then "2",
    // and is dropped below because it has no dash.
    word.erase(0, word.find_first_not_of('['));
    // When the character is missing, find gives npos, and erase would throw on that; min turns it
    // into the word's length, where nothing is erased.
    word.erase(std::min(word.find(']'), word.size()));
    word.erase(std::min(word.find('|'), word.size()));
    if (word.size() > 1 && word[0] == '-') options.push_back(word);
  }
  return options;
}

// Whether a line of `help` describes `option`: it starts, after blanks, with the option, or
// with "-h, " before it.
bool Describes(const std::string& help, const std::string& option) {
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t start = line.find_first_not_of(' ');
    // Descriptions are indented, so a line that starts at the margin is skipped, and so is an
    // empty or blank one.
    if (start == 0 || start == std::string::npos) continue;
    std::string rest = line.substr(start);
    if (rest.rfind("-h, ", 0) == 0) rest.erase(0, 4);
    // The option must end the line or be followed by a blank, or else a line for "--sizes" would
    // pass as one for "--size".
    if (rest.rfind(option, 0) == 0 && (rest.size() == option.size() || rest[option.size()] == ' '))
      return true;
  }
  return false;
}

TEST_F(HelpTest, EveryCommandDescribesEachOptionOfItsUsageLine) {
  for (const std::string command : kCommands) {
    for (const char* flag : {"--help", "-h"}) {
      SCOPED_TRACE(command + " " + flag);
      const ProcessRun run = Tool({command, flag});
      EXPECT_EQ(run.status, 0);
      EXPECT_EQ(run.err, "");
      const std::string usageStart = "usage: gyrovue-tool " + command + " ";
      // An assertion, because the substr below cuts the usage line at this length and would give
      // nonsense, or throw, on any other text.
      ASSERT_EQ(run.out.rfind(usageStart, 0), 0u) << run.out;
      const std::string usage = run.out.substr(0, run.out.find('\n'));
      const std::string body = run.out.substr(usage.size());
      for (const std::string& option : OptionsOf(usage.substr(usageStart.size())))
        EXPECT_TRUE(Describes(body, option)) << option << " in\n" << run.out;
      // Checked apart from the loop, since the usage line need not name --help itself.
      EXPECT_TRUE(Describes(body, "--help")) << run.out;
      EXPECT_NE(body.find("Exit status: 0 "), std::string::npos) << run.out;
    }
  }
}

// Help is asked for wherever it stands, and then the rest of the line is not looked at.
TEST_F(HelpTest, HelpWinsOverEverythingElse) {
  const std::vector<std::string> cases[] = {
      {"render", "nowhere.cfg", "--size", "9", "--help"},
      {"decode", "-h", "-o", "x.gif"},
      {"new-scene", "folder", "--help"},
  };
  for (const auto& args : cases) {
    const ProcessRun run = Tool(args);
    EXPECT_EQ(run.status, 0) << args[0];
    EXPECT_EQ(run.out.rfind("usage: gyrovue-tool " + args[0] + " ", 0), 0u) << run.out;
  }
  // The new-scene row names a folder, and asking for help must not create it.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("folder")));
}

TEST_F(HelpTest, TheToolsHelpNamesEveryCommandAndHowToAskIt) {
  const ProcessRun run = Tool({"--help"});
  EXPECT_EQ(run.status, 0);
  // The line break, the indent and the blank after the name make sure that this is an entry of the
  // list and not a mention in running text.
  for (const std::string command : kCommands)
    EXPECT_NE(run.out.find("\n  " + command + " "), std::string::npos) << command;
  EXPECT_NE(run.out.find("gyrovue-tool COMMAND --help"), std::string::npos) << run.out;

  const ProcessRun wrong = Tool({"frobnicate"});
  EXPECT_EQ(wrong.status, 2);
  EXPECT_EQ(wrong.err,
            "gyrovue-tool: unknown command frobnicate\n"
            "usage: gyrovue-tool --help | --version | COMMAND [ARGUMENTS]\n"
            "The commands are decode, render, bench, check, convert, new-scene; 'gyrovue-tool "
            "COMMAND --help' tells more.\n");
}

}  // namespace
}  // namespace gyrovue
