// The texture images of one scene object, held in blocks of the shared memory manager and
// converted to one pixel format. Memory is treated as scarce: when a block cannot be had, the
// store releases other images' pixels and restores them when they are next needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/geometry_values.h"
#include "imaging/colour_conversion.h"
#include "imaging/list_memory_manager.h"

namespace gyrovue::imaging {

class ImageFile;

// 1 to the store's capacity; 0 means "no image".
using ImageId = std::uint32_t;

// Image kinds, decided from the file name's extension.
inline constexpr int kKindNone = 0;
inline constexpr int kKindPcx = 1;    // "PCX", one 8-bit plane
inline constexpr int kKindBpc = 2;    // "BPC", 1 byte per pixel
inline constexpr int kKindHpc = 3;    // "HPC", 2 bytes per pixel
inline constexpr int kKindTpc = 4;    // "TPC", 3 bytes per pixel
inline constexpr int kKindJpeg = 5;   // "JPG"
inline constexpr int kKindPcx24 = 6;  // a PCX file that turned out to have three planes

// Pixel formats of a store: palette index; 16-bit 5-6-5 low byte first; blue, green, red.
inline constexpr int kPixelFormatIndexed = 1;
inline constexpr int kPixelFormat565 = 2;
inline constexpr int kPixelFormatBgr = 3;

inline constexpr int kFlagUnshared = 1;
inline constexpr int kFlagReleasable = 2;
inline constexpr int kFlagReleased = 4;

// Sizes come from untrusted files: no image may have a longer side or a larger pixel block.
inline constexpr int kMaxImageSide = 32767;
inline constexpr std::uint64_t kMaxPixelBlockBytes = std::uint64_t{1} << 28;

// The palettes are 256 entries of red, green, blue.
inline constexpr int kPaletteEntries = 256;

// A named rectangle on the wall an image covers; the user can point at it in the view.
struct ObjectRectangle {
  Vertex3D corners[4];        // model coordinates, as registered
  Vertex3D screenCorners[4];  // written by the scene's last draw
  std::unique_ptr<char[]> objectName;
};

struct ImageRecord {
  int width = 0;
  int height = 0;
  int flags = 0;
  int drawn = 0;
  std::unique_ptr<char[]> name;
  int kind = kKindNone;
  MemoryHandle handle = 0;
  int bytesPerPixel = 0;
  int rowBytes = 0;
  std::unique_ptr<ObjectRectangle> rectangle;
  // The frame in which the last restore of this image failed, 0 when it did not. A failed image
  // is tried again at most once per frame and never by the idle restore.
  std::uint64_t restoreFailedFrame = 0;
  // The idle restore failed (it may release fewer images than an access); it waits for an access.
  bool idleRestoreFailed = false;
  // Open holds on the pixels (HoldPixels); a held image is never released.
  std::uint32_t holds = 0;

  bool IsFree() const { return handle == 0 && flags == 0; }
};

// An image's whole pixel block, held in place for drawing: until the hold is released the image is
// neither released nor moved, so several images can be held at once.
struct PixelHold {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  int bytesPerPixel = 0;
  int rowBytes = 0;
  ImageId id = 0;  // what ReleaseHold takes; 0 when nothing is held

  bool Held() const { return id != 0; }
};

class PixmapStore {
 public:
  PixmapStore(std::uint32_t capacity, ListMemoryManager& memoryManager);
  virtual ~PixmapStore();
  PixmapStore(const PixmapStore&) = delete;
  PixmapStore& operator=(const PixmapStore&) = delete;

  int IsValid() const { return valid_; }
  const char* LastMessage() const { return lastMessage_; }

  // `corners` (four of them) may be null; `kind` 0 decides from the name.
  virtual ImageId LoadFile(const char* fileName, const char* objectName, const Vertex3D* corners,
                           int kind, int unshared);
  virtual int Width(ImageId id);
  virtual int Height(ImageId id);
  // Address of pixel (x, y). On entry *rows is the number of rows wanted from row y; on return
  // it is lowered to the rows reachable from the address, and *rowsBefore (when given) holds the
  // rows reachable below it. Valid until the next AccessRows or EndAccess on this store.
  virtual std::uint8_t* AccessRows(ImageId id, int* rows, int x, int y, int* rowsBefore);
  virtual void EndAccess();
  // Restores the image when it is released (a compressed one is decoded the first time) and
  // holds its pixels; nothing is held when that fails or the block is not in one piece.
  PixelHold HoldPixels(ImageId id);
  // Ends one hold that HoldPixels answered.
  void ReleaseHold(ImageId id);
  bool Held(ImageId id) const { return IsValidID(id) && records_[id].holds != 0; }
  virtual void ReleaseAll();
  virtual void SetPixelFormat(int code);
  virtual void SetPalette(const ColorRGB* palette, int greyBase, int greyCount);
  // Restores the released image that faces the viewer most; its ID, or 0 when none was restored.
  virtual ImageId SwapInOne();
  // The only way pixel blocks are obtained: releases other images when memory is short.
  virtual MemoryHandle AllocatePixels(std::uint64_t bytes, std::uint64_t unit);
  virtual int IsValidID(ImageId id) const;
  virtual int KindFromName(const char* fileName) const;

  std::uint32_t Capacity() const { return capacity_; }
  int PixelFormat() const { return pixelFormat_; }
  // Any record from 1 to capacity, free or not; null outside that range.
  const ImageRecord* Record(ImageId id) const;
  // The object rectangle of a registered image, or null; the scene writes its screen corners.
  ObjectRectangle* Rectangle(ImageId id);
  // Set once a polygon with this image was drawn; never cleared.
  void MarkDrawn(ImageId id);
  // Starts a new frame: images whose restore failed may be tried once more.
  void NextFrame() { ++frame_; }

 protected:
  // The load shared by the derived stores; `releasable` marks the image as one that may be
  // released to make room.
  ImageId LoadFileReleasable(const char* fileName, const char* objectName, const Vertex3D* corners,
                             int kind, int unshared, int releasable);
  virtual int LoadRecord(ImageRecord& record, int firstLoad);
  virtual int SwapIn(ImageId id);
  virtual int SwapOut(ImageId id);
  virtual int Compare(ImageId a, ImageId b) const;
  virtual int ReadPCX(ImageFile& file, ImageRecord& record);
  virtual int ReadXPC(ImageFile& file, ImageRecord& record, int bytesPerPixel);
  virtual void BuildColourMap(const ColorRGB* palette);
  virtual int ConvertToFormat(ImageRecord& record, int kind);

  // SwapIn with the once-per-frame rule for images whose restore failed.
  int Restore(ImageId id);
  // A block for the pixels a reader is about to copy, with `file` placed at `pixelsStart`; 0, with
  // the message set, when there is no memory or the file cannot be placed (the block is freed).
  MemoryHandle AllocateFilePixels(ImageFile& file, std::uint64_t bytes, std::uint64_t rowBytes,
                                  std::uint64_t pixelsStart);
  // The row conversion: a new block of `targetBytes` per pixel converted from `source`, or 0.
  MemoryHandle ConvertRows(MemoryHandle source, int width, int height, int sourceBytes,
                           int targetBytes, const RowConverter& converter);
  void ResetRecord(ImageRecord& record);
  bool CopyName(const char* text, std::unique_ptr<char[]>* out);
  void AttachRectangle(ImageRecord& record, const char* objectName, const Vertex3D* corners);

  ImageRecord& RecordOf(ImageId id) { return records_[id]; }
  const ImageRecord& RecordOf(ImageId id) const { return records_[id]; }
  ImageId FindShared(const char* fileName, bool releasableRequested, bool honourReleasable);
  ImageId FindFree() const;

  std::uint32_t capacity_ = 0;
  std::unique_ptr<ImageRecord[]> records_;  // capacity + 1; record 0 is never used
  ListMemoryManager& memoryManager_;
  MemoryHandle accessHandle_ = 0;
  std::size_t accessOffset_ = 0;
  const ColorRGB* targetPalette_ = nullptr;
  int greyBase_ = 0;
  int greyCount_ = 255;
  int colourMap_[kPaletteEntries] = {};
  ColorRGB filePalette_[kPaletteEntries] = {};
  int filePaletteValid_ = 0;
  int valid_ = 0;
  const char* lastMessage_ = "";
  int pixelFormat_ = 0;
  ImageId restoringId_ = 0;
  std::uint64_t frame_ = 1;
};

}  // namespace gyrovue::imaging
