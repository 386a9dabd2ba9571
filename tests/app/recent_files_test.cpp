/*
 * Keeps a short list of opened files, newest first, and carries it through a settings store. Add
 * and Remove change the list in memory; SaveTo and LoadFrom move it to and from the store, and
 * loading applies the same rules as adding.
 */
#include "app/recent_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/settings_store.h"

namespace gyrovue::app {
namespace {

using Paths = std::vector<std::string>;

TEST(RecentFiles, NewestFirstWithoutRepeatsAndAtMostEight) {
  RecentFiles recent;
  recent.Add("/s/a.cfg");
  recent.Add("/s/b.cfg");
  recent.Add("");
  EXPECT_EQ(recent.Paths(), (Paths{"/s/b.cfg", "/s/a.cfg"}));
  // Opening one again moves it up instead of listing it twice.
  recent.Add("/s/a.cfg");
  EXPECT_EQ(recent.Paths(), (Paths{"/s/a.cfg", "/s/b.cfg"}));
  // Eight new names fill the list by themselves, so both earlier ones must go.
  for (int i = 0; i < 8; ++i)
    recent.Add("/s/" + std::to_string(i) + ".cfg");
  ASSERT_EQ(recent.Paths().size(), kMaxRecentFiles);
  EXPECT_EQ(recent.Paths().front(), "/s/7.cfg");
  EXPECT_EQ(recent.Paths().back(), "/s/0.cfg") << "a.cfg and b.cfg dropped out, oldest first";

  EXPECT_TRUE(recent.Remove("/s/3.cfg"));
  EXPECT_FALSE(recent.Remove("/s/3.cfg"));
  EXPECT_EQ(recent.Paths().size(), kMaxRecentFiles - 1);
}

TEST(RecentFiles, TheStoreKeepsTheListAndAHandEditedOneIsTidied) {
  platform::MemorySettingsStore store;
  RecentFiles recent;
  recent.Add("/s/one.cfg");
  recent.Add("/s/r\xE9sum\xE9.cfg");  // not UTF-8: names are bytes
  recent.SaveTo(store);
  EXPECT_EQ(RecentFiles::LoadFrom(store).Paths(), recent.Paths());

  // Of these eleven entries the empty one and the second "/a" go, which leaves nine; the limit of
  // eight then drops "/i".
  store.SetList(kRecentFilesKey, {"/a", "", "/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h", "/i"});
  EXPECT_EQ(RecentFiles::LoadFrom(store).Paths(),
            (Paths{"/a", "/b", "/c", "/d", "/e", "/f", "/g", "/h"}));
  EXPECT_TRUE(RecentFiles::LoadFrom(platform::MemorySettingsStore{}).Paths().empty());
}

}  // namespace
}  // namespace gyrovue::app
