#include "imaging/pixmap/jpeg_pixmap_store.h"

#include <cstring>
#include <utility>

#include "foundation/allocation.h"
#include "imaging/image_file.h"
#include "imaging/jpeg_decoder.h"

namespace gyrovue::imaging {
namespace {

constexpr const char* kNoMemory = "No available memory from memory manager";
constexpr const char* kDecoderFailed = "JPEG decorder decoding errror";

}  // namespace

JpegPixmapStore::JpegPixmapStore(std::uint32_t capacity, ListMemoryManager& memoryManager,
                                 JpegStatusCallback statusCallback)
    : DirectedPixmapStore(capacity, memoryManager), statusCallback_(std::move(statusCallback)) {
  if (!valid_) return;
  valid_ = 0;
  jpeg_.reset(TryNewArray<CompressedData>(std::size_t{capacity} + 1));
  if (jpeg_) valid_ = 1;
}

JpegPixmapStore::~JpegPixmapStore() {
  if (!jpeg_) return;
  for (ImageId id = 1; id <= capacity_; ++id) {
    if (jpeg_[id].jpegHandle != 0) memoryManager_.Free(jpeg_[id].jpegHandle);
  }
}

int JpegPixmapStore::IsJpeg(ImageId id) const {
  return IsValidID(id) && jpeg_[id].jpegHandle != 0 ? 1 : 0;
}

void JpegPixmapStore::Report(int code, const ImageRecord& record) {
  if (statusCallback_) statusCallback_(code, record.name ? record.name.get() : "");
}

ImageId JpegPixmapStore::LoadFile(const char* fileName, const char* objectName,
                                  const Vertex3D* corners, int kind, int unshared) {
  if (!valid_ || fileName == nullptr) return 0;
  if (!unshared) {
    const ImageId shared = FindShared(fileName, true, false);
    if (shared != 0) return shared;
  }
  const int resolved = kind != kKindNone ? kind : KindFromName(fileName);
  if (resolved != kKindJpeg) {
    // Every other registration gets a record, and an object rectangle, of its own.
    return DirectedPixmapStore::LoadFile(fileName, objectName, corners, resolved, 1);
  }
  const ImageId id = FindFree();
  if (id == 0) {
    lastMessage_ = "Table full";
    return 0;
  }
  ImageFile file;
  if (!file.Open(fileName)) {
    lastMessage_ = "Cannot open JPEG file.";
    return 0;
  }
  const std::uint64_t length = file.Length();
  if (length == 0) {
    lastMessage_ = "JPEG data read error";
    return 0;
  }
  const MemoryHandle block = length <= kMaxJpegFileBytes ? memoryManager_.Allocate(length, 1) : 0;
  if (block == 0) {
    lastMessage_ = "No memory for JPEG data";
    return 0;
  }
  std::size_t done = 0;
  const auto total = static_cast<std::size_t>(length);
  while (done < total) {
    std::size_t granted = total - done;
    std::uint8_t* p = memoryManager_.Access(block, done, &granted, nullptr);
    if (p == nullptr) {
      lastMessage_ = "Cannot Access Memory?";
      break;
    }
    const std::size_t n = file.Read(p, granted);
    memoryManager_.EndAccess(block, done);
    if (n == 0) {
      lastMessage_ = "JPEG data read error";
      break;
    }
    done += n;
  }
  ImageRecord& record = RecordOf(id);
  if (done != total || !CopyName(fileName, &record.name)) {
    if (done == total) lastMessage_ = "Cannot record file name";
    memoryManager_.Free(block);
    record = ImageRecord{};
    return 0;
  }
  record.handle = 0;
  record.flags = (unshared ? kFlagUnshared : 0) | kFlagReleasable | kFlagReleased;
  record.kind = kKindJpeg;
  record.width = record.height = record.bytesPerPixel = record.rowBytes = 0;
  record.drawn = 0;
  AttachRectangle(record, objectName, corners);
  jpeg_[id] = CompressedData{block, total, 0, nullptr};
  return id;
}

bool JpegPixmapStore::EnsureDimensions(ImageId id) {
  if (!IsJpeg(id) || jpeg_[id].dimensionsKnown) return true;
  restoringId_ = id;
  const int restored = Restore(id);
  restoringId_ = 0;
  return restored != 0;
}

int JpegPixmapStore::Width(ImageId id) {
  if (!EnsureDimensions(id)) return 0;
  return PixmapStore::Width(id);
}

int JpegPixmapStore::Height(ImageId id) {
  if (!EnsureDimensions(id)) return 0;
  return PixmapStore::Height(id);
}

int JpegPixmapStore::SwapIn(ImageId id) {
  if (IsJpeg(id)) return DecodeJpeg(id);
  return DirectedPixmapStore::SwapIn(id);
}

int JpegPixmapStore::SwapOut(ImageId id) {
  if (IsJpeg(id) && (RecordOf(id).flags & kFlagReleased) == 0 && !Held(id)) {
    Report(kStatusReleasing, RecordOf(id));
  }
  return DirectedPixmapStore::SwapOut(id);
}

int JpegPixmapStore::DecodeJpeg(ImageId id) {
  if (!IsValidID(id)) return 0;
  if (!IsJpeg(id)) return 1;
  ImageRecord& record = RecordOf(id);
  if (record.handle != 0) return 1;
  CompressedData& data = jpeg_[id];
  if (data.permanentFailure != nullptr) {
    lastMessage_ = data.permanentFailure;
    return 0;
  }
  Report(kStatusDecodeStarts, record);
  const int bpp = pixelFormat_ == kPixelFormatIndexed ? 1 : pixelFormat_ == kPixelFormat565 ? 2 : 3;
  record.bytesPerPixel = bpp;

  JpegDecodeRequest request;
  request.memoryManager = &memoryManager_;
  request.source = data.jpegHandle;
  request.sourceSize = data.jpegSize;
  request.bytesPerPixel = bpp;
  request.greyBase = greyBase_;
  request.greyCount = greyCount_;
  request.allocateContext = this;
  request.allocateTarget = [](void* context, std::uint64_t bytes, std::uint64_t unit) {
    return static_cast<JpegPixmapStore*>(context)->AllocatePixels(bytes, unit);
  };
  if (data.dimensionsKnown) {
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(record.width) * bpp;
    request.target = AllocatePixels(rowBytes * static_cast<std::uint64_t>(record.height), rowBytes);
    if (request.target == 0) {
      lastMessage_ = kNoMemory;
      Report(kStatusDecodeFailed, record);
      return 0;
    }
    request.knownWidth = record.width;
    request.knownHeight = record.height;
  }

  const JpegDecodeOutcome outcome = DecodeJpegInto(request);
  const bool failed = outcome.result != JpegDecodeResult::kDecoded;
  if (failed && outcome.target != 0) memoryManager_.Free(outcome.target);
  if (outcome.result == JpegDecodeResult::kDecoderError ||
      outcome.result == JpegDecodeResult::kTooLarge) {
    data.permanentFailure =
        outcome.result == JpegDecodeResult::kTooLarge ? kNoMemory : kDecoderFailed;
    lastMessage_ = data.permanentFailure;
    Report(kStatusDecodeFailed, record);
    return 0;
  }
  if (!data.dimensionsKnown) {
    record.width = outcome.width;
    record.height = outcome.height;
    record.rowBytes = bpp * outcome.width;
    data.dimensionsKnown = 1;
  }
  if (failed) {
    lastMessage_ = kNoMemory;
    Report(kStatusDecodeFailed, record);
    return 0;
  }
  record.handle = outcome.target;
  record.flags &= ~kFlagReleased;
  Report(kStatusDecoded, record);
  return 1;
}

}  // namespace gyrovue::imaging
