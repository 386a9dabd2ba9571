// The texture images of one scene object, held in blocks of the shared memory manager and
// converted to one pixel format. Memory is treated as scarce: when a block cannot be had, the
// store releases other images' pixels and restores them when they are next needed.
//
// A file's pixels are in memory once, however many walls show it. The first record registered for
// a file owns its block; registrations without an object rectangle share one record per file, and
// each registration with a rectangle gets a record of its own (its ID, rectangle, `drawn` flag and
// direction) that shares the owner's block. Releasing and restoring work on blocks: every record
// of a file mirrors the owner's size, layout, block and released flag, kept in step by the store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/file_source.h"
#include "foundation/flag_set.h"
#include "foundation/geometry_values.h"
#include "imaging/image_format.h"
#include "imaging/list_memory_manager.h"
#include "imaging/memory_block.h"
#include "imaging/pixmap/name_index.h"
#include "imaging/pixmap/step_outcome.h"

namespace gyrovue::imaging {

// 1 to the store's capacity; 0 means "no image".
using ImageId = std::uint32_t;

enum class ImageFlag : std::uint8_t {
  kUnshared = 1,    // never handed out to a second load of the same name
  kReleasable = 2,  // its pixels may be released to make room
  kReleased = 4,    // its pixels are not in memory
};

using ImageFlags = FlagSet<ImageFlag>;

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
  // Open holds through this ID (HoldPixels); a held image is never released.
  std::uint32_t holds = 0;

  // The record owning the pixels this one shows, 0 when it owns them itself.
  ImageId pixelOwner = 0;
  // The next record sharing the same owner's pixels; in the owner, the first of them.
  ImageId nextSharer = 0;

  // Kept by the owner only, for its block and every record sharing it:
  // the record handed to registrations without an object rectangle, 0 while there is none;
  ImageId plainRecord = 0;
  // the holds of all those records together;
  std::uint32_t blockHolds = 0;
  // the frame in which the last restore failed, 0 when it did not (a failed image is tried again
  // at most once per frame, and never by the idle restore);
  std::uint64_t restoreFailedFrame = 0;
  // and whether the idle restore failed (it may release fewer images than an access), so that the
  // image waits for an access.
  bool idleRestoreFailed = false;

  bool IsFree() const { return handle == 0 && flags.Empty(); }
};

// Why HoldPixels held nothing.
enum class HoldRefusal : std::uint8_t {
  kNone,
  // Only the images held now stand in the way: with their holds ended, there would be room.
  kRoomHeld,
  // Anything else: an unusable or missing file, or no room even with nothing held.
  kUnavailable,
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
  HoldRefusal refusal = HoldRefusal::kNone;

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
  // holds its pixels; nothing is held when that fails or the block is not in one piece, and the
  // answer's `refusal` says whether ending the holds open now would help. A restore that failed
  // only for the holds in its way may be tried again in the same frame.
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
  // Above every ID that has had a rectangle (1 when none has): a frame looks for rectangles
  // below it only, rather than through every record of a large store.
  ImageId RectanglesBelow() const { return rectanglesBelow_; }
  // Set once a polygon with this image was drawn; never cleared.
  void MarkDrawn(ImageId id);
  // Starts a new frame: images whose restore failed may be tried once more.
  void NextFrame() { ++frame_; }

 protected:
  // The load shared by the derived stores; `releasable` marks the image as one that may be
  // released to make room.
  ImageId LoadFileReleasable(const char* fileName, const char* objectName, const Vertex3D* corners,
                             ImageKind kind, bool unshared, bool releasable);
  // Looks the file up among those registered. True when it is one of them: then `*id` is the
  // record to hand out, 0 when none could be made (LastMessage() says why).
  bool Share(const char* fileName, const char* objectName, const Vertex3D* corners, bool releasable,
             ImageId* id);
  // Makes a newly loaded owner findable by its name; a registration without a rectangle is the
  // file's shared plain record.
  void Index(ImageId owner, bool plain);
  // Reads the record's file again by its kind and brings it into the store's format.
  virtual StepOutcome LoadRecord(ImageRecord& record, bool firstLoad);
  // Both work on the whole block of the image's file, for every record that shows it.
  virtual StepOutcome SwapIn(ImageId id);
  virtual StepOutcome SwapOut(ImageId id);
  // Above 0 when `a` faces the viewer more than `b`, below 0 when less; 0 for an invalid ID.
  int Compare(ImageId a, ImageId b) const;
  // How much the image's block faces the viewer: as much as the most facing record showing it.
  virtual float Facing(ImageId id) const;

  // SwapIn with the once-per-frame rule for images whose restore failed.
  StepOutcome Restore(ImageId id);
  // Keeps the text of a failed outcome for LastMessage(); true when the step succeeded.
  bool Note(const StepOutcome& outcome);
  // Frees the record (and the block it owns) after a failed registration.
  void FreeRecord(ImageId id);
  bool CopyName(const char* text, std::unique_ptr<char[]>* out);
  void AttachRectangle(ImageRecord& record, const char* objectName, const Vertex3D* corners);

  ImageRecord& RecordOf(ImageId id) { return records_[id]; }
  const ImageRecord& RecordOf(ImageId id) const { return records_[id]; }
  // The record owning the pixels that `id` shows (`id` itself for an owner).
  ImageId OwnerOf(ImageId id) const {
    const ImageId owner = records_[id].pixelOwner;
    return owner != 0 ? owner : id;
  }
  // Copies the owner's size, layout, block and released flag into every record sharing them.
  void Publish(ImageId owner);
  ImageId FindFree();

  SystemFileSource systemFiles_;  // the source of a store made without one
  FileSource& files_;
  std::uint32_t capacity_ = 0;
  std::unique_ptr<ImageRecord[]> records_;  // capacity + 1; record 0 is never used
  ImageId rectanglesBelow_ = 1;
  ListMemoryManager& memoryManager_;
  MemoryHandle accessHandle_ = 0;
  std::size_t accessOffset_ = 0;
  const ColorRGB* targetPalette_ = nullptr;
  int greyBase_ = 0;
  int greyCount_ = 255;
  bool valid_ = false;
  const char* lastMessage_ = "";
  PixelFormat pixelFormat_ = PixelFormat::kFileLayout;
  ImageId restoringId_ = 0;  // always an owner
  std::uint64_t frame_ = 1;

 private:
  // Which blocks AllocatePixels may release: those of owners facing the viewer less than the
  // image being restored, when one is.
  struct VictimRule {
    bool limited = false;
    float facing = 0;
  };

  ListMemoryManager& PixelMemory() override { return memoryManager_; }
  VictimRule CurrentVictimRule() const;
  // Whether AllocatePixels may release the block `id` owns; `evenHeld` counts held blocks too.
  bool IsReleaseCandidate(ImageId id, const VictimRule& rule, bool evenHeld) const;
  // The bytes of every candidate's block together, each block once.
  std::uint64_t ReleasableBytes(const VictimRule& rule, bool evenHeld) const;
  // The candidate facing the viewer least, the lowest ID among equals; 0 when there is none.
  ImageId LeastFacedCandidate(const VictimRule& rule) const;
  // A new record showing the owner's pixels, or 0.
  ImageId AddSharer(ImageId owner, const char* fileName, const char* objectName,
                    const Vertex3D* corners);

  NameIndex names_;
  ImageId lowestFree_ = 1;  // every record below it is taken
  // The last AllocatePixels failed only for the held blocks in its way.
  bool roomHeld_ = false;
};

}  // namespace gyrovue::imaging
