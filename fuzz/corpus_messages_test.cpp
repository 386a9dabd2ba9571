// The committed corpora replayed with a checker that collects: no input breaks the message rules
// or changes pixels across a restore, and together they bring out every message the readers have.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "fuzz_inputs.h"

namespace gyrovue::fuzz {
namespace {

namespace fs = std::filesystem;

struct Target {
  const char* corpus;
  std::function<void(Input, MessageChecker&)> run;
};

const Target kTargets[] = {
    {"scene_config", RunSceneConfig},
    {"textured_model", RunTexturedModel},
    {"stroke_model", RunStrokeModel},
    {"store_pcx", [](Input in, MessageChecker& c) { RunStore(ImageFamily::kPcx, in, c); }},
    {"store_xpc", [](Input in, MessageChecker& c) { RunStore(ImageFamily::kXpc, in, c); }},
    {"store_jpeg", [](Input in, MessageChecker& c) { RunStore(ImageFamily::kJpeg, in, c); }},
    {"whole_scene", RunWholeScene},
};

// Messages no bytes can bring out: a scene file that cannot be read at all, and the viewer's own
// boxes, which only a failed allocation shows (the allocation sweep test sees those).
const std::set<std::string_view> kNotFromBytes = {
    "Cannot open config tile (%s).\n",
    "Error Generate Pixmap Table.\n",
    "Cannot start screen.\n",
    "Cannot even start convential memory manager.\n",
    "Cannot create Lights3D (may be out of memory).\n",
    "Error Initializing Main Projector.\n",
};

std::vector<std::uint8_t> Bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(FuzzCorpora, KeepTheRulesAndBringOutEveryMessage) {
  std::set<std::size_t> seen;
  for (const Target& target : kTargets) {
    const fs::path folder = fs::path(GYROVUE_CORPUS) / target.corpus;
    int inputs = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::vector<std::uint8_t> bytes = Bytes(entry.path());
      MessageChecker checker(QuotedFor(bytes), false);
      target.run(bytes, checker);
      EXPECT_EQ(checker.Problems(), std::vector<std::string>{}) << entry.path();
      seen.insert(checker.Seen().begin(), checker.Seen().end());
      ++inputs;
    }
    EXPECT_GT(inputs, 0) << folder;
  }
  const std::span<const MessageForm> forms = MessageForms();
  for (std::size_t i = 0; i < forms.size(); ++i) {
    const bool expected = !kNotFromBytes.contains(forms[i].pattern);
    EXPECT_EQ(seen.contains(i), expected) << "\"" << forms[i].pattern << "\"";
  }
}

}  // namespace
}  // namespace gyrovue::fuzz
