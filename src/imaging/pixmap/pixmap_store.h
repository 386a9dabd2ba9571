// The texture images of one scene object, held in blocks of the shared memory manager and
// converted to one pixel format. Memory is treated as scarce: when a block cannot be had, the
// store releases other images' pixels and restores them when they are next needed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/file_source.h"
#include "foundation/geometry_values.h"
#include "imaging/image_format.h"
#include "imaging/list_memory_manager.h"
#include "imaging/memory_block.h"
#include "imaging/pixmap/step_outcome.h"

namespace gyrovue::imaging {

// 1 to the store's capacity; 0 means "no image".
using ImageId = std::uint32_t;

enum class ImageFlag : std::uint8_t {
  kUnshared = 1,    // never handed out to a second load of the same name
  kReleasable = 2,  // its pixels may be released to make room
  kReleased = 4,    // its pixels are not in memory
};

// A set of ImageFlag.
class ImageFlags {
 public:
  constexpr ImageFlags() = default;
  // Implicit, so that one flag reads as the set holding only it.
  constexpr ImageFlags(ImageFlag flag) : bits_(Bit(flag)) {}

  constexpr bool Has(ImageFlag flag) const { return (bits_ & Bit(flag)) != 0; }
  constexpr bool None() const { return bits_ == 0; }
  constexpr void Set(ImageFlag flag, bool on = true) {
    bits_ = static_cast<std::uint8_t>(on ? bits_ | Bit(flag) : bits_ & ~Bit(flag));
  }
  friend constexpr ImageFlags operator|(ImageFlags a, ImageFlags b) {
    ImageFlags both;
    both.bits_ = static_cast<std::uint8_t>(a.bits_ | b.bits_);
    return both;
  }
  friend constexpr bool operator==(ImageFlags, ImageFlags) = default;

 private:
  static constexpr std::uint8_t Bit(ImageFlag flag) { return static_cast<std::uint8_t>(flag); }
  std::uint8_t bits_ = 0;
};

// A named rectangle on the wall an image covers; the user can point at it in the view.
struct ObjectRectangle {
  Vertex3D corners[4];        // model coordinates, as registered
  Vertex3D screenCorners[4];  // written by the scene's last draw
  std::unique_ptr<char[]> objectName;
};

struct ImageRecord {
  int width = 0;
  int height = 0;
  ImageFlags flags;
  bool drawn = false;  // set once a polygon with this image was drawn; never cleared
  std::unique_ptr<char[]> name;
  ImageKind kind = ImageKind::kUnknown;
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

  bool IsFree() const { return handle == 0 && flags.None(); }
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

class PixmapStore : public PixelAllocator {
 public:
  // Image files are read from the file system.
  PixmapStore(std::uint32_t capacity, ListMemoryManager& memoryManager);
  // Image files are read from `files`, which outlives the store.
  PixmapStore(std::uint32_t capacity, ListMemoryManager& memoryManager, FileSource& files);
  virtual ~PixmapStore();
  PixmapStore(const PixmapStore&) = delete;
  PixmapStore& operator=(const PixmapStore&) = delete;

  bool IsValid() const { return valid_; }
  // The text of the last failure, "" before the first.
  const char* LastMessage() const { return lastMessage_; }

  // `corners` (four of them) may be null; kind kUnknown decides from the name.
  virtual ImageId LoadFile(const char* fileName, const char* objectName, const Vertex3D* corners,
                           ImageKind kind, bool unshared);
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
  virtual void SetPixelFormat(PixelFormat format);
  virtual void SetPalette(const ColorRGB* palette, int greyBase, int greyCount);
  // Restores the released image that faces the viewer most; its ID, or 0 when none was restored.
  virtual ImageId SwapInOne();
  // The only way pixel blocks are obtained: releases other images when memory is short.
  MemoryHandle AllocatePixels(std::uint64_t bytes, std::uint64_t unit) override;
  virtual bool IsValidID(ImageId id) const;

  std::uint32_t Capacity() const { return capacity_; }
  PixelFormat Format() const { return pixelFormat_; }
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
                             ImageKind kind, bool unshared, bool releasable);
  // Reads the record's file again by its kind and brings it into the store's format.
  virtual StepOutcome LoadRecord(ImageRecord& record, bool firstLoad);
  virtual StepOutcome SwapIn(ImageId id);
  virtual StepOutcome SwapOut(ImageId id);
  // Above 0 when `a` faces the viewer more than `b`, below 0 when less.
  virtual int Compare(ImageId a, ImageId b) const;

  // SwapIn with the once-per-frame rule for images whose restore failed.
  StepOutcome Restore(ImageId id);
  // Keeps the text of a failed outcome for LastMessage(); true when the step succeeded.
  bool Note(const StepOutcome& outcome);
  void ResetRecord(ImageRecord& record);
  bool CopyName(const char* text, std::unique_ptr<char[]>* out);
  void AttachRectangle(ImageRecord& record, const char* objectName, const Vertex3D* corners);

  ImageRecord& RecordOf(ImageId id) { return records_[id]; }
  const ImageRecord& RecordOf(ImageId id) const { return records_[id]; }
  ImageId FindShared(const char* fileName, bool releasableRequested, bool honourReleasable);
  ImageId FindFree() const;

  SystemFileSource systemFiles_;  // the source of a store made without one
  FileSource& files_;
  std::uint32_t capacity_ = 0;
  std::unique_ptr<ImageRecord[]> records_;  // capacity + 1; record 0 is never used
  ListMemoryManager& memoryManager_;
  MemoryHandle accessHandle_ = 0;
  std::size_t accessOffset_ = 0;
  const ColorRGB* targetPalette_ = nullptr;
  int greyBase_ = 0;
  int greyCount_ = 255;
  bool valid_ = false;
  const char* lastMessage_ = "";
  PixelFormat pixelFormat_ = PixelFormat::kFileLayout;
  ImageId restoringId_ = 0;
  std::uint64_t frame_ = 1;

 private:
  ListMemoryManager& PixelMemory() override { return memoryManager_; }
  // Whether AllocatePixels may release `id` to make room.
  bool IsReleaseCandidate(ImageId id) const;
  // The bytes of every candidate's block together.
  std::uint64_t ReleasableBytes() const;
  // The candidate facing the viewer least, the lowest ID among equals; 0 when there is none.
  ImageId LeastFacedCandidate() const;
};

}  // namespace gyrovue::imaging
