// The store every scene object gets: JPEG images are kept compressed in a memory-manager block
// and decoded only when first needed, and again whenever their pixels were released.
#pragma once

#include <functional>
#include <memory>

#include "imaging/pixmap/directed_pixmap_store.h"

namespace gyrovue::imaging {

// Status codes passed to the status callback with the image name.
inline constexpr int kStatusDecodeStarts = 1;
inline constexpr int kStatusReleasing = 2;
inline constexpr int kStatusDecodeFailed = 4;
inline constexpr int kStatusDecoded = 5;

using JpegStatusCallback = std::function<void(int code, const char* imageName)>;

// Compressed files larger than this are refused like a failed allocation.
inline constexpr std::uint64_t kMaxJpegFileBytes = std::uint64_t{1} << 28;

class JpegPixmapStore : public DirectedPixmapStore {
 public:
  JpegPixmapStore(std::uint32_t capacity, ListMemoryManager& memoryManager,
                  JpegStatusCallback statusCallback);
  ~JpegPixmapStore() override;

  ImageId LoadFile(const char* fileName, const char* objectName, const Vertex3D* corners, int kind,
                   int unshared) override;
  int Width(ImageId id) override;
  int Height(ImageId id) override;

  virtual int DecodeJpeg(ImageId id);
  virtual int IsJpeg(ImageId id) const;

 protected:
  int SwapIn(ImageId id) override;
  int SwapOut(ImageId id) override;

 private:
  struct CompressedData {
    MemoryHandle jpegHandle = 0;
    std::size_t jpegSize = 0;
    int dimensionsKnown = 0;
    // The data never changes, so a decode that failed for what the data says fails for good.
    const char* permanentFailure = nullptr;
  };

  // Decodes the image's first time if its size is not yet known; false if that failed.
  bool EnsureDimensions(ImageId id);
  void Report(int code, const ImageRecord& record);

  std::unique_ptr<CompressedData[]> jpeg_;  // capacity + 1
  JpegStatusCallback statusCallback_;
};

}  // namespace gyrovue::imaging
