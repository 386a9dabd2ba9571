// The sample gallery under a texture budget of 1 MiB, which holds its largest texture but not all
// of them at once: walking to each named view, moving and still, must draw exactly the frames it
// draws with the default budget, and say nothing. Run as a user runs the tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/run_process.h"
#include "../support/sample_scene.h"
#include "../support/temp_dir.h"
#include "image_fixtures.h"

namespace gyrovue {
namespace {

using test_support::ProcessRun;

TEST(TextureBudgetTest, TheGalleryUnderOneMebibyteDrawsWhatItDrawsWithoutABudget) {
  test_support::TempDir dir("gyrovue-budget");
  const std::string gallery = test_support::GalleryFolder() + "/gallery.cfg";
  const std::string script = test_support::SourceDir() + "/scripts/make-gallery";
  for (const char* view : {"start", "place2", "alcove", "sunset", "place3", "back"}) {
    ProcessRun keys = test_support::RunProcess({GYROVUE_PYTHON, script, "--keys", view}, dir);
    ASSERT_EQ(keys.status, 0) << keys.err;
    while (!keys.out.empty() && keys.out.back() == '\n')
      keys.out.pop_back();
    for (const bool still : {false, true}) {
      SCOPED_TRACE(std::string(view) + (still ? ", still" : ", moving"));
      testing::Bytes pictures[2];
      for (int budgeted = 0; budgeted < 2; ++budgeted) {
        const std::string out = dir.File(budgeted ? "budget.png" : "default.png");
        std::vector<std::string> args = {GYROVUE_TOOL, "render", gallery, "-o",
                                         out,          "--keys", keys.out};
        if (still) args.emplace_back("--still");
        if (budgeted) args.insert(args.end(), {"--texture-memory", "1"});
        const ProcessRun run = test_support::RunProcess(args, dir);
        ASSERT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "");
        pictures[budgeted] = testing::ReadFile(out);
      }
      ASSERT_FALSE(pictures[0].empty());
      EXPECT_TRUE(pictures[1] == pictures[0]) << "the frames differ";
    }
  }
}

}  // namespace
}  // namespace gyrovue
