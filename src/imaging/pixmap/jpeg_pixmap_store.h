// The store every scene object gets: JPEG images are kept compressed in a memory-manager block
// and decoded only when first needed, and again whenever their pixels were released.
#pragma once

#include <functional>
#include <memory>

#include "imaging/jpeg_decoder.h"
#include "imaging/pixmap/directed_pixmap_store.h"

namespace gyrovue::imaging {

// What the status callback hears, with the image name.
enum class JpegStatus {
  kDecodeStarts = 1,
  kReleasing = 2,
  kDecodeFailed = 4,
  kDecoded = 5,
};

using JpegStatusCallback = std::function<void(JpegStatus status, const char* imageName)>;

// Compressed files larger than this are refused before they are read.
inline constexpr std::uint64_t kMaxJpegFileBytes = std::uint64_t{1} << 28;

class JpegPixmapStore : public DirectedPixmapStore {
 public:
  JpegPixmapStore(std::uint32_t capacity, ListMemoryManager& memoryManager,
                  JpegStatusCallback statusCallback);
  JpegPixmapStore(std::uint32_t capacity, ListMemoryManager& memoryManager, FileSource& files,
                  JpegStatusCallback statusCallback);
  ~JpegPixmapStore() override;

  ImageId LoadFile(const char* fileName, const char* objectName, const Vertex3D* corners,
                   ImageKind kind, bool unshared) override;
  int Width(ImageId id) override;
  int Height(ImageId id) override;

  // Decodes a released JPEG image into the store's format; true when its pixels are in memory
  // afterwards (also for an image that is no JPEG image).
  virtual bool DecodeJpeg(ImageId id);
  virtual bool IsJpeg(ImageId id) const;

 protected:
  StepOutcome SwapIn(ImageId id) override;
  StepOutcome SwapOut(ImageId id) override;

 private:
  // Kept by the record owning the file's pixels.
  struct CompressedData {
    MemoryHandle jpegHandle = 0;
    std::size_t jpegSize = 0;
    bool dimensionsKnown = false;
    // The data never changes, so a decode that failed for what the data says fails for good.
    const char* permanentFailure = nullptr;
  };

  void MakeCompressedTable();
  // The file's bytes in a block of their own; `size` gets their count.
  StepOutcome ReadCompressed(const char* fileName, ScopedBlock* block, std::size_t* size);
  // Fails for data whose every decode would fail for its size, its memory or its length.
  StepOutcome Inspect(MemoryHandle data, std::size_t size);
  JpegDecodeRequest RequestFor(MemoryHandle data, std::size_t size);
  // Decodes the block the image shows, for every record showing it.
  StepOutcome Decode(ImageId id);
  StepOutcome DecodeOwner(ImageId id);
  // The pixel block of an image whose size an earlier decode found, or 0.
  MemoryHandle BlockForKnownSize(const ImageRecord& record);
  // Reports the failure and answers it.
  StepOutcome DecodeFailed(const ImageRecord& record, const char* message);
  // Decodes the image's first time if its size is not yet known; false if that failed.
  bool EnsureDimensions(ImageId id);
  void Report(JpegStatus status, const ImageRecord& record);

  std::unique_ptr<CompressedData[]> jpeg_;  // capacity + 1
  JpegStatusCallback statusCallback_;
};

}  // namespace gyrovue::imaging
