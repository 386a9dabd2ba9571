#include "imaging/pixmap/pixmap_store.h"

#include <cstring>

#include "foundation/allocation.h"
#include "foundation/ascii.h"
#include "imaging/image_file.h"

namespace gyrovue::imaging {
PixmapStore::PixmapStore(std::uint32_t capacity, ListMemoryManager& memoryManager)
    : memoryManager_(memoryManager) {
  records_.reset(TryNewArray<ImageRecord>(std::size_t{capacity} + 1));
  if (!records_) return;
  capacity_ = capacity;
  for (int i = 0; i < kPaletteEntries; ++i)
    colourMap_[i] = i;
  valid_ = 1;
}

PixmapStore::~PixmapStore() {
  EndAccess();
  for (ImageId id = 1; id <= capacity_; ++id) {
    ImageRecord& record = records_[id];
    for (; record.holds > 0; --record.holds)
      memoryManager_.EndAccess(record.handle, 0);
    if (record.handle != 0) memoryManager_.Free(record.handle);
  }
}

int PixmapStore::IsValidID(ImageId id) const {
  return id >= 1 && id <= capacity_ && !records_[id].IsFree() ? 1 : 0;
}

const ImageRecord* PixmapStore::Record(ImageId id) const {
  return id >= 1 && id <= capacity_ ? &records_[id] : nullptr;
}

ObjectRectangle* PixmapStore::Rectangle(ImageId id) {
  return IsValidID(id) ? records_[id].rectangle.get() : nullptr;
}

void PixmapStore::MarkDrawn(ImageId id) {
  if (IsValidID(id)) records_[id].drawn = 1;
}

int PixmapStore::KindFromName(const char* fileName) const {
  const char* dot = std::strrchr(fileName, '.');
  if (dot == nullptr) return kKindNone;
  const char* ext = dot + 1;
  if (EqualsIgnoringAsciiCase(ext, "PCX")) return kKindPcx;
  if (EqualsIgnoringAsciiCase(ext, "BPC")) return kKindBpc;
  if (EqualsIgnoringAsciiCase(ext, "HPC")) return kKindHpc;
  if (EqualsIgnoringAsciiCase(ext, "TPC")) return kKindTpc;
  if (EqualsIgnoringAsciiCase(ext, "JPG")) return kKindJpeg;
  return kKindNone;
}

bool PixmapStore::CopyName(const char* text, std::unique_ptr<char[]>* out) {
  const std::size_t n = std::strlen(text);
  out->reset(TryNewArray<char>(n + 1));
  if (!*out) return false;
  std::memcpy(out->get(), text, n + 1);
  return true;
}

void PixmapStore::AttachRectangle(ImageRecord& record, const char* objectName,
                                  const Vertex3D* corners) {
  record.rectangle.reset();
  if (objectName == nullptr) return;
  std::unique_ptr<ObjectRectangle> rectangle(TryNew<ObjectRectangle>());
  if (!rectangle || !CopyName(objectName, &rectangle->objectName)) return;
  for (int i = 0; i < 4; ++i) {
    rectangle->corners[i] = corners ? corners[i] : Vertex3D{};
    rectangle->screenCorners[i] = rectangle->corners[i];
  }
  record.rectangle = std::move(rectangle);
}

void PixmapStore::ResetRecord(ImageRecord& record) {
  if (record.handle != 0) memoryManager_.Free(record.handle);
  record = ImageRecord{};
}

ImageId PixmapStore::FindFree() const {
  for (ImageId id = 1; id <= capacity_; ++id) {
    if (records_[id].IsFree()) return id;
  }
  return 0;
}

ImageId PixmapStore::FindShared(const char* fileName, bool releasableRequested,
                                bool honourReleasable) {
  for (ImageId id = 1; id <= capacity_; ++id) {
    const ImageRecord& r = records_[id];
    if (r.handle == 0 || (r.flags & kFlagUnshared) != 0) continue;
    if (honourReleasable && (r.flags & kFlagReleasable) != 0 && !releasableRequested) continue;
    if (r.name && std::strcmp(r.name.get(), fileName) == 0) return id;
  }
  return 0;
}

ImageId PixmapStore::LoadFile(const char* fileName, const char* objectName, const Vertex3D* corners,
                              int kind, int unshared) {
  return LoadFileReleasable(fileName, objectName, corners, kind, unshared, 0);
}

ImageId PixmapStore::LoadFileReleasable(const char* fileName, const char* objectName,
                                        const Vertex3D* corners, int kind, int unshared,
                                        int releasable) {
  if (!valid_ || fileName == nullptr) return 0;
  if (!unshared) {
    const ImageId shared = FindShared(fileName, releasable != 0, true);
    if (shared != 0) return shared;
  }
  const ImageId id = FindFree();
  if (id == 0) {
    lastMessage_ = "Table full";
    return 0;
  }
  ImageRecord& record = records_[id];
  record.flags = (unshared ? kFlagUnshared : 0) | (releasable ? kFlagReleasable : 0);
  if (!CopyName(fileName, &record.name)) {
    lastMessage_ = "Cannot record file name";
    record = ImageRecord{};
    return 0;
  }
  AttachRectangle(record, objectName, corners);
  record.drawn = 0;
  record.kind = kind != kKindNone ? kind : KindFromName(fileName);
  if (LoadRecord(record, 1)) return id;
  ResetRecord(record);
  return 0;
}

int PixmapStore::LoadRecord(ImageRecord& record, int firstLoad) {
  filePaletteValid_ = 0;
  const int oldWidth = record.width, oldHeight = record.height;
  int read = 0;
  {
    ImageFile file;
    if (!file.Open(record.name.get())) {
      lastMessage_ = "Cannot open file";
      if (!firstLoad) record.flags |= kFlagReleased;
      return 0;
    }
    switch (record.kind) {
      case kKindBpc:
      case kKindHpc:
      case kKindTpc:
        record.bytesPerPixel = record.kind - 1;
        read = ReadXPC(file, record, record.bytesPerPixel);
        break;
      case kKindPcx:
      case kKindPcx24:
        // Taken from what the file holds on every load: the file may have changed since.
        read = ReadPCX(file, record);
        if (read == 1) {
          record.bytesPerPixel = 1;
          record.kind = kKindPcx;
        } else if (read == 2) {
          record.bytesPerPixel = 3;
          record.kind = kKindPcx24;
        }
        break;
      default:
        lastMessage_ = "No such kind";
        break;
    }
  }
  if (read && !firstLoad && (record.width != oldWidth || record.height != oldHeight)) {
    // Renderers hold the old size; an image that changed shape on disk stays released.
    memoryManager_.Free(record.handle);
    record.handle = 0;
    record.width = oldWidth;
    record.height = oldHeight;
    lastMessage_ = "Error loading picture";
    read = 0;
  }
  if (read) {
    const int releasable = record.flags & kFlagReleasable;
    record.flags &= ~kFlagReleasable;
    const int converted = ConvertToFormat(record, record.kind);
    record.flags |= releasable;
    if (converted) {
      if (!firstLoad) record.flags &= ~kFlagReleased;
      record.rowBytes = record.bytesPerPixel * record.width;
      return 1;
    }
  }
  if (!firstLoad) record.flags |= kFlagReleased;
  return 0;
}

int PixmapStore::Width(ImageId id) {
  return IsValidID(id) ? records_[id].width : 0;
}

int PixmapStore::Height(ImageId id) {
  return IsValidID(id) ? records_[id].height : 0;
}

void PixmapStore::EndAccess() {
  if (accessHandle_ != 0) memoryManager_.EndAccess(accessHandle_, accessOffset_);
  accessHandle_ = 0;
  accessOffset_ = 0;
}

int PixmapStore::Restore(ImageId id) {
  ImageRecord& record = records_[id];
  if ((record.flags & kFlagReleased) == 0) return 1;
  if (record.restoreFailedFrame == frame_) return 0;
  if (SwapIn(id)) {
    record.restoreFailedFrame = 0;
    record.idleRestoreFailed = false;
    return 1;
  }
  record.restoreFailedFrame = frame_;
  return 0;
}

std::uint8_t* PixmapStore::AccessRows(ImageId id, int* rows, int x, int y, int* rowsBefore) {
  if (!IsValidID(id) || rows == nullptr) return nullptr;
  // Ended first: restoring may release the image that the open access points into.
  EndAccess();
  if (!Restore(id)) return nullptr;
  const ImageRecord& record = records_[id];
  if (record.handle == 0 || record.rowBytes <= 0 || x < 0 || x >= record.width || y < 0 ||
      y >= record.height || *rows < 1) {
    return nullptr;
  }
  if (*rows > record.height - y) *rows = record.height - y;
  const std::size_t rowBytes = static_cast<std::size_t>(record.rowBytes);
  const std::size_t lead = static_cast<std::size_t>(x) * record.bytesPerPixel;
  const std::size_t offset = static_cast<std::size_t>(y) * rowBytes + lead;
  const std::size_t wanted = static_cast<std::size_t>(*rows) * rowBytes - lead;
  std::size_t granted = wanted;
  std::size_t before = static_cast<std::size_t>(y) * rowBytes;
  std::uint8_t* address = memoryManager_.Access(record.handle, offset, &granted, &before);
  if (address == nullptr) return nullptr;
  accessHandle_ = record.handle;
  accessOffset_ = offset;
  if (granted < wanted) {
    const int reachable = static_cast<int>((lead + granted) / rowBytes);
    // Not even the rest of row y: nothing a caller could use.
    if (reachable < 1) {
      EndAccess();
      return nullptr;
    }
    *rows = reachable;
  }
  if (rowsBefore != nullptr) *rowsBefore = static_cast<int>(before / rowBytes);
  return address;
}

PixelHold PixmapStore::HoldPixels(ImageId id) {
  // The size first: a compressed image only learns it from its first decode.
  const int width = Width(id);
  const int height = Height(id);
  if (width <= 0 || height <= 0 || !Restore(id)) return {};
  ImageRecord& record = records_[id];
  if (record.handle == 0 || record.rowBytes <= 0) return {};
  const std::size_t bytes =
      static_cast<std::size_t>(record.rowBytes) * static_cast<std::size_t>(height);
  std::size_t granted = bytes;
  std::uint8_t* address = memoryManager_.Access(record.handle, 0, &granted, nullptr);
  if (address == nullptr) return {};
  if (granted < bytes) {
    memoryManager_.EndAccess(record.handle, 0);
    return {};
  }
  ++record.holds;
  return PixelHold{address, width, height, record.bytesPerPixel, record.rowBytes, id};
}

void PixmapStore::ReleaseHold(ImageId id) {
  if (!Held(id)) return;
  ImageRecord& record = records_[id];
  --record.holds;
  memoryManager_.EndAccess(record.handle, 0);
}

void PixmapStore::ReleaseAll() {
  EndAccess();
}

void PixmapStore::SetPixelFormat(int code) {
  if (code >= kPixelFormatIndexed && code <= kPixelFormatBgr) pixelFormat_ = code;
}

void PixmapStore::SetPalette(const ColorRGB* palette, int greyBase, int greyCount) {
  targetPalette_ = palette;
  greyBase_ = greyBase;
  greyCount_ = greyCount;
}

MemoryHandle PixmapStore::AllocatePixels(std::uint64_t bytes, std::uint64_t unit) {
  if (bytes == 0 || bytes > kMaxPixelBlockBytes || unit == 0 || unit > bytes) return 0;
  const auto unit32 = static_cast<std::uint32_t>(unit);
  MemoryHandle handle = memoryManager_.Allocate(bytes, unit32);
  if (handle != 0) return handle;

  auto isCandidate = [this](ImageId id) {
    const ImageRecord& r = records_[id];
    if ((r.flags & kFlagReleasable) == 0 || (r.flags & kFlagReleased) != 0 || r.handle == 0 ||
        r.holds != 0) {
      return false;
    }
    return restoringId_ == 0 || Compare(id, restoringId_) < 0;
  };
  std::uint64_t releasableBytes = 0;
  for (ImageId id = 1; id <= capacity_; ++id) {
    if (isCandidate(id)) releasableBytes += memoryManager_.Size(records_[id].handle);
  }
  if (releasableBytes < bytes) return 0;

  for (;;) {
    ImageId victim = 0;
    for (ImageId id = 1; id <= capacity_; ++id) {
      if (!isCandidate(id)) continue;
      if (victim == 0 || Compare(victim, id) > 0) victim = id;
    }
    if (victim == 0 || !SwapOut(victim)) return 0;
    handle = memoryManager_.Allocate(bytes, unit32);
    if (handle != 0) return handle;
  }
}

int PixmapStore::SwapOut(ImageId id) {
  if (!IsValidID(id)) return 0;
  ImageRecord& record = records_[id];
  if ((record.flags & kFlagReleased) != 0) return 1;
  if ((record.flags & kFlagReleasable) == 0 || record.holds != 0) {
    lastMessage_ = "Can not be swapped out.";
    return 0;
  }
  if (record.handle != 0 && record.handle == accessHandle_) EndAccess();
  record.flags |= kFlagReleased;
  memoryManager_.Free(record.handle);
  record.handle = 0;
  return 1;
}

int PixmapStore::SwapIn(ImageId id) {
  if (!IsValidID(id)) return 0;
  ImageRecord& record = records_[id];
  if ((record.flags & kFlagReleased) == 0) return 1;
  // A trial block of the converted size makes room before the file is read again.
  const std::uint64_t bytes =
      static_cast<std::uint64_t>(record.height) * static_cast<std::uint64_t>(record.rowBytes);
  const MemoryHandle trial = AllocatePixels(bytes, static_cast<std::uint64_t>(record.rowBytes));
  if (trial == 0) {
    lastMessage_ = "Memory Not Enough.";
    return 0;
  }
  memoryManager_.Free(trial);
  return LoadRecord(record, 0);
}

MemoryHandle PixmapStore::AllocateFilePixels(ImageFile& file, std::uint64_t bytes,
                                             std::uint64_t rowBytes, std::uint64_t pixelsStart) {
  const MemoryHandle handle = AllocatePixels(bytes, rowBytes);
  if (handle == 0) {
    lastMessage_ = "No available memory from memory manager";
    return 0;
  }
  if (!file.Seek(pixelsStart)) {
    memoryManager_.Free(handle);
    lastMessage_ = "Error loading picture";
    return 0;
  }
  return handle;
}

ImageId PixmapStore::SwapInOne() {
  ImageId best = 0;
  for (ImageId id = 1; id <= capacity_; ++id) {
    const ImageRecord& r = records_[id];
    if ((r.flags & kFlagReleased) == 0 || r.handle != 0) continue;
    // The idle restore is not an access: an image that failed waits until it is drawn again.
    if (r.restoreFailedFrame != 0 || r.idleRestoreFailed) continue;
    if (best == 0 || Compare(best, id) < 0) best = id;
  }
  if (best == 0) return 0;
  restoringId_ = best;
  const int restored = SwapIn(best);
  restoringId_ = 0;
  if (!restored) {
    records_[best].idleRestoreFailed = true;
    return 0;
  }
  records_[best].restoreFailedFrame = 0;
  return best;
}

int PixmapStore::Compare(ImageId, ImageId) const {
  return 0;
}

}  // namespace gyrovue::imaging
