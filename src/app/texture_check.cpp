#include "app/texture_check.h"

#include "imaging/flat_memory_manager.h"
#include "imaging/image_format.h"
#include "imaging/pixmap/jpeg_pixmap_store.h"

namespace gyrovue::app {
namespace {

// One image at a time needs its file's block, its pixels and a converted copy.
constexpr std::uint32_t kHandles = 16;
constexpr const char* kNoMemory = "No available memory from memory manager";

// As the viewer's stores have it: nothing fills the display's palette in a 16-bit frame.
constexpr ColorRGB kDisplayPalette[imaging::kPaletteEntries] = {};

}  // namespace

// No byte budget: a texture is judged whole even when it would not fit the viewer's, which the
// checker then says.
TextureChecker::TextureChecker(FileSource& files)
    : files_(files), memory_(imaging::StartMemoryManager(kHandles)) {}

TextureChecker::~TextureChecker() = default;

const TextureVerdict& TextureChecker::Judge(const std::string& path) {
  const auto known = verdicts_.find(path);
  if (known != verdicts_.end()) return known->second;
  return verdicts_.emplace(path, Examine(path)).first->second;
}

TextureVerdict TextureChecker::Examine(const std::string& path) {
  TextureVerdict verdict;
  if (!memory_) {
    verdict.knownKind = true;
    verdict.storeMessage = kNoMemory;
    return verdict;
  }
  imaging::JpegPixmapStore store(1, *memory_, files_, [](imaging::JpegStatus, const char*) {});
  verdict.knownKind = imaging::KindFromName(path) != imaging::ImageKind::kUnknown;
  if (!verdict.knownKind) return verdict;
  if (!store.IsValid()) {
    verdict.storeMessage = kNoMemory;
    return verdict;
  }
  store.SetPixelFormat(imaging::PixelFormat::k565);
  store.SetPalette(kDisplayPalette, 0, 0);
  const imaging::ImageId id =
      store.LoadFile(path.c_str(), nullptr, nullptr, imaging::ImageKind::kUnknown, false);
  // A JPEG is decoded when its size is first asked for.
  if (id != 0) {
    verdict.width = store.Width(id);
    verdict.height = store.Height(id);
  }
  verdict.loaded = verdict.width > 0 && verdict.height > 0;
  if (!verdict.loaded) {
    const char* message = store.LastMessage();
    verdict.storeMessage = message != nullptr ? message : "";
  }
  return verdict;
}

}  // namespace gyrovue::app
