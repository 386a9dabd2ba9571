// What a model file's reader says about a texture the store refuses: one line in the reader's
// form naming the file and the store's reason, and the out-of-memory code only where more memory
// would help.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "foundation/file_source.h"
#include "image_fixtures.h"
#include "imaging/flat_memory_manager.h"
#include "imaging/pixmap/jpeg_pixmap_store.h"
#include "models/model_messages.h"
#include "models/textured_model_reader.h"
#include "store_helpers.h"

namespace gyrovue {
namespace {

using testing::Bytes;

// Stores the low byte first, as PCX header fields are laid out: 29999 is 0x752F and becomes 2F 75.
// Both bytes must already exist, since nothing here grows or checks `bytes`.
void Put16(Bytes& bytes, std::size_t at, int value) {
  bytes[at] = static_cast<std::uint8_t>(value);
  bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

Bytes Jpeg(int side, bool progressive) {
  return testing::EncodeJpeg(
      testing::JpegSpec{side, side, 3, testing::PatternRgb(side, side), 85, progressive, 0});
}

// `file` with another size in its baseline frame header.
Bytes Claiming(Bytes file, int side) {
  // Looks for the baseline marker FF C0. After it come two length bytes and one precision byte, so
  // the height sits at i + 5 and the width at i + 7, high byte first: 20000 is 0x4E20, written 4E
  // 20. The bound i + 8 keeps the writes inside the file.
  for (std::size_t i = 0; i + 8 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xC0) {
      file[i + 5] = file[i + 7] = static_cast<std::uint8_t>(side >> 8);
      file[i + 6] = file[i + 8] = static_cast<std::uint8_t>(side);
      break;
    }
  }
  return file;
}

class TextureMessagesTest : public ::testing::Test {
 protected:
  TextureMessagesTest() {
    // Starts from a complete 4 by 4 file and alters its header alone. The largest x and y are
    // inclusive, so 29999 goes with 30000 bytes per line; three planes instead of one are what
    // stops it being a 256-colour picture.
    Bytes big = testing::EncodePcx(testing::PcxSpec{4, 4, 1, 0, Bytes(16, 1), true, {}});
    Put16(big, 8, 29999);
    Put16(big, 10, 29999);
    Put16(big, 66, 30000);
    big[65] = 3;
    stored_.Add("big.pcx", big);
    stored_.Add("huge.jpg", Claiming(Jpeg(16, false), 20000));
    stored_.Add("layers.jpg", Jpeg(512, true));
    // Cut 40 bytes into its coded data.
    const Bytes whole = Jpeg(64, false);
    // Finds the start-of-scan marker FF DA; the 40 bytes kept are counted from the marker itself,
    // so they include the scan header.
    std::size_t scan = 0;
    while (scan + 1 < whole.size() && !(whole[scan] == 0xFF && whole[scan + 1] == 0xDA))
      ++scan;
    stored_.Add("short.jpg", Bytes(whole.begin(), whole.begin() + static_cast<long>(scan) + 40));
    stored_.Add("long.jpg", Jpeg(16, false));
    stored_.Add("long.hpc", testing::EncodeXpc(2, 2, Bytes(8)));
    stored_.Add("wall.jpg", Jpeg(16, false));
    stored_.Add("wall.pcx", testing::EncodePcx(testing::PcxSpec{16, 16, 1, 0, Bytes(256, 3), true,
                                                                testing::PatternPalette()}));
    // The stored files stay tiny. The length claimed for them is one byte past the limit, so the
    // refusal has to come from the length.
    files_.Claim("long.jpg", imaging::kMaxJpegFileBytes + 1);
    files_.Claim("long.hpc", imaging::kMaxXpcFileBytes + 1);
  }

  // The reader's line for `name` from a store with `memory`, and the error code it set.
  std::string Line(const char* name, imaging::ListMemoryManager& memory,
                   models::ModelLoadError* error) {
    // The store lives for this call alone, so what the caller later finds in `memory` is what
    // remains after the store has been destroyed.
    imaging::JpegPixmapStore store(8, memory, files_, nullptr);
    store.SetPixelFormat(imaging::PixelFormat::k565);
    models::StringSink sink;
    const models::TextureLookup lookup{files_, sink, "", ""};
    *error = models::ModelLoadError::kNone;
    EXPECT_EQ(models::TextureFor(name, nullptr, nullptr, &store, lookup, 7, *error), 0u) << name;
    return sink.text;
  }

  // Must stay ahead of files_, which is initialised from it.
  MemoryFileSource stored_;
  testing::ClaimedLengths files_{stored_};
};

// The reason for layers.jpg mentions memory, yet its error must stay kNone like the others.
TEST_F(TextureMessagesTest, AnUnusableFileGetsOneLineAndNoMemoryError) {
  struct Case {
    const char* name;
    const char* reason;
  };
  const Case cases[] = {
      {"big.pcx", "Not 256-color PCX"},
      {"huge.jpg", "JPEG image too large"},
      {"layers.jpg", "JPEG image too large for texture memory"},
      {"short.jpg", "JPEG data ends before half of the image"},
      {"long.jpg", "JPEG file too large"},
      {"long.hpc", "Image file too large"},
  };
  for (const Case& c : cases) {
    imaging::FlatMemoryManager memory(900, std::uint64_t{1} << 20);
    models::ModelLoadError error = models::ModelLoadError::kNone;
    EXPECT_EQ(Line(c.name, memory, &error),
              std::string("\a[") + c.name + "]:ERROR:" + c.reason + "\a!! ");
    EXPECT_EQ(error, models::ModelLoadError::kNone) << c.name;
    EXPECT_EQ(memory.BytesInUse(), 0u) << c.name;
  }
}

TEST_F(TextureMessagesTest, ATextureWithoutRoomAsksForMoreMemory) {
  for (const char* name : {"wall.jpg", "wall.pcx"}) {
    imaging::FlatMemoryManager memory(900, std::uint64_t{1} << 20);
    // Someone else's block takes all but a few bytes of the budget; nothing may be released.
    const imaging::MemoryHandle other = memory.Allocate(memory.ByteBudget() - 16, 1);
    models::ModelLoadError error = models::ModelLoadError::kNone;
    // The two formats word the shortage differently, but both must end in kNoMemory.
    const std::string reason = std::string(name) == "wall.jpg"
                                   ? "No memory for JPEG data"
                                   : "No available memory from memory manager";
    EXPECT_EQ(Line(name, memory, &error),
              std::string("\a[") + name + "]:ERROR:" + reason + "\a!! ");
    EXPECT_EQ(error, models::ModelLoadError::kNoMemory) << name;
    memory.Free(other);
  }
}

}  // namespace
}  // namespace gyrovue
