/*
 * Keeps images in numbered records whose pixels lie in memory-manager blocks, and loads, shares,
 * releases and reloads them. A load first looks for an indexed record of the same file and chains
 * a sharer to it; otherwise it reads the file into a free record. Sharers copy the handle and size
 * of the record owning the block, so Publish must follow a change to the owner. When an allocation
 * fails, releasable images without holds give up their blocks, and the next access brings them
 * back through Restore and SwapIn. Callers reach pixels through one open row access or through
 * counted holds.
 */
#include "imaging/pixmap/pixmap_store.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "foundation/allocation.h"
#include "imaging/pixmap/file_pixels.h"
#include "platform/texts.h"

namespace gyrovue::imaging {

PixmapStore::PixmapStore(std::uint32_t capacity, ListMemoryManager& memoryManager)
    : PixmapStore(capacity, memoryManager, systemFiles_) {}

PixmapStore::PixmapStore(std::uint32_t capacity, ListMemoryManager& memoryManager,
                         FileSource& files)
    : files_(files), memoryManager_(memoryManager), names_(capacity) {
  // One record more than the capacity, because ID 0 means "none" and its record is never handed
  // out: a capacity of 3 uses records 1 to 3.
  records_.reset(TryNewArray<ImageRecord>(std::size_t{capacity} + 1));
  if (!records_ || !names_.Valid()) {
    records_.reset();
    return;
  }
  capacity_ = capacity;
  valid_ = true;
}

// Accesses end before blocks are freed. Holds are counted per record but were opened on the
// owner's block, so freeing needs a second loop: in a single one, an owner's block could be gone
// before a later sharer's holds on it had ended.
PixmapStore::~PixmapStore() {
  EndAccess();
  for (ImageId id = 1; id <= capacity_; ++id) {
    ImageRecord& record = records_[id];
    const MemoryHandle block = records_[OwnerOf(id)].handle;
    for (; record.holds > 0; --record.holds)
      memoryManager_.EndAccess(block, 0);
  }
  // Only owners free: every sharer's handle is a copy of its owner's.
  for (ImageId id = 1; id <= capacity_; ++id) {
    if (records_[id].pixelOwner == 0 && records_[id].handle != 0)
      memoryManager_.Free(records_[id].handle);
  }
}

bool PixmapStore::IsValidID(ImageId id) const {
  return id >= 1 && id <= capacity_ && !records_[id].IsFree();
}

// Unlike IsValidID, this also answers for a free record; only an ID outside the table gives null.
const ImageRecord* PixmapStore::Record(ImageId id) const {
  return id >= 1 && id <= capacity_ ? &records_[id] : nullptr;
}

ObjectRectangle* PixmapStore::Rectangle(ImageId id) {
  return IsValidID(id) ? records_[id].rectangle.get() : nullptr;
}

void PixmapStore::MarkDrawn(ImageId id) {
  if (IsValidID(id)) records_[id].drawn = true;
}

// Only a failure replaces the last message. NotTried answers false as well but leaves the message
// of the earlier, real failure standing.
bool PixmapStore::Note(const StepOutcome& outcome) {
  if (outcome.result == StepResult::kFailed) lastMessage_ = outcome.message;
  return outcome.Succeeded();
}

bool PixmapStore::CopyName(const char* text, std::unique_ptr<char[]>* out) {
  const std::size_t n = std::strlen(text);
  out->reset(TryNewArray<char>(n + 1));
  if (!*out) return false;
  std::memcpy(out->get(), text, n + 1);
  return true;
}

// The rectangle is optional: without an object name, or without memory for it, the image simply
// has none and the load goes on. Null corners become default vertices.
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
  // The ID comes from the record's position, so `record` must be an element of records_ and not a
  // copy.
  const auto id = static_cast<ImageId>(&record - records_.get());
  // An exclusive upper bound: a rectangle on record 5 raises it to at least 6. FreeRecord does not
  // lower it.
  rectanglesBelow_ = std::max(rectanglesBelow_, id + 1);
}

// Takes the record neither out of a sharer chain nor out of the name index, so it is only for a
// record that has not entered either, as after a failed load.
void PixmapStore::FreeRecord(ImageId id) {
  ImageRecord& record = records_[id];
  if (record.pixelOwner == 0 && record.handle != 0) memoryManager_.Free(record.handle);
  record = ImageRecord{};
  if (id < lowestFree_) lowestFree_ = id;
}

// Reserves nothing: until the caller fills the record, a second call answers the same ID. The scan
// starts at lowestFree_, below which every record is taken; FreeRecord moves that mark back down.
ImageId PixmapStore::FindFree() {
  for (ImageId id = lowestFree_; id <= capacity_; ++id) {
    if (records_[id].IsFree()) {
      // Whether the caller takes it or not, every record below it is taken.
      lowestFree_ = id;
      return id;
    }
  }
  // With the table full, later calls end at once instead of scanning it again, until a record is
  // freed.
  lowestFree_ = capacity_ + 1;
  return 0;
}

namespace {

// Copies what follows from the owner's block. The sharer keeps its own name, rectangle, holds and
// remaining flags, and the copied handle gives it no right to free the block.
void Mirror(const ImageRecord& owner, ImageRecord& sharer) {
  sharer.width = owner.width;
  sharer.height = owner.height;
  sharer.kind = owner.kind;
  sharer.handle = owner.handle;
  sharer.bytesPerPixel = owner.bytesPerPixel;
  sharer.rowBytes = owner.rowBytes;
  sharer.flags.Set(ImageFlag::kReleased, owner.flags.Has(ImageFlag::kReleased));
}

}  // namespace

// Walks the chain that starts at the owner and ends at 0. Skipping this after a release would
// leave sharers with the handle of a freed block.
void PixmapStore::Publish(ImageId owner) {
  const ImageRecord& o = records_[owner];
  for (ImageId id = o.nextSharer; id != 0; id = records_[id].nextSharer)
    Mirror(o, records_[id]);
}

void PixmapStore::Index(ImageId owner, bool plain) {
  ImageRecord& record = records_[owner];
  // A name the index has no room for only loses its sharing.
  if (!names_.Insert(owner, record.name.get())) return;
  // An owner loaded without an object name can itself answer later requests without one, so these
  // need no sharer record.
  if (plain) record.plainRecord = owner;
}

// True means that the file was found, not that a record could be made: `*id` is 0 if adding the
// sharer failed. The caller then returns that 0 instead of reading the file a second time.
bool PixmapStore::Share(const char* fileName, const char* objectName, const Vertex3D* corners,
                        bool releasable, ImageId* id) {
  const ImageId owner = names_.Find(fileName, [this, fileName](ImageId candidate) {
    return std::strcmp(records_[candidate].name.get(), fileName) == 0;
  });
  if (owner == 0) return false;
  // A caller that needs permanent pixels cannot use a block that may be released. The other way
  // round is allowed: a releasable request may share a permanent block.
  if (records_[owner].flags.Has(ImageFlag::kReleasable) && !releasable) return false;
  const bool plain = objectName == nullptr;
  // Records without an object name have no rectangle to tell them apart, so all such requests get
  // one ID and use up one record at most.
  if (plain && records_[owner].plainRecord != 0) {
    *id = records_[owner].plainRecord;
    return true;
  }
  *id = AddSharer(owner, fileName, objectName, corners);
  if (plain && *id != 0) records_[owner].plainRecord = *id;
  return true;
}

ImageId PixmapStore::AddSharer(ImageId owner, const char* fileName, const char* objectName,
                               const Vertex3D* corners) {
  const ImageId id = FindFree();
  if (id == 0) {
    Note(StepOutcome::Failed(texts::kStoreTableFull));
    return 0;
  }
  ImageRecord& record = records_[id];
  if (!CopyName(fileName, &record.name)) {
    Note(StepOutcome::Failed(texts::kCannotRecordFileName));
    FreeRecord(id);
    return 0;
  }
  ImageRecord& o = records_[owner];
  // Brings over whether the block may be released and whether it currently is; the record must
  // agree with its owner on both.
  record.flags = o.flags;
  record.flags.Set(ImageFlag::kUnshared, false);
  AttachRectangle(record, objectName, corners);
  record.pixelOwner = owner;
  // The new sharer goes in right behind the owner: if owner 2 leads to 5, adding 8 makes the chain
  // 2, 8, 5.
  record.nextSharer = o.nextSharer;
  o.nextSharer = id;
  Mirror(o, record);
  return id;
}

ImageId PixmapStore::LoadFile(const char* fileName, const char* objectName, const Vertex3D* corners,
                              ImageKind kind, bool unshared) {
  return LoadFileReleasable(fileName, objectName, corners, kind, unshared, false);
}

// Until LoadRecord succeeds, each failure gives the record back, so a failed load uses up no ID.
ImageId PixmapStore::LoadFileReleasable(const char* fileName, const char* objectName,
                                        const Vertex3D* corners, ImageKind kind, bool unshared,
                                        bool releasable) {
  if (!valid_ || fileName == nullptr) return 0;
  ImageId shared = 0;
  if (!unshared && Share(fileName, objectName, corners, releasable, &shared)) return shared;
  const ImageId id = FindFree();
  if (id == 0) {
    Note(StepOutcome::Failed(texts::kStoreTableFull));
    return 0;
  }
  ImageRecord& record = records_[id];
  if (unshared) record.flags.Set(ImageFlag::kUnshared);
  if (releasable) record.flags.Set(ImageFlag::kReleasable);
  if (!CopyName(fileName, &record.name)) {
    Note(StepOutcome::Failed(texts::kCannotRecordFileName));
    FreeRecord(id);
    return 0;
  }
  AttachRectangle(record, objectName, corners);
  record.drawn = false;
  record.kind = kind != ImageKind::kUnknown ? kind : KindFromName(fileName);
  if (!Note(LoadRecord(record, true))) {
    FreeRecord(id);
    return 0;
  }
  // Indexed only after the pixels are there, so a file that failed is read anew by the next
  // request. An unshared record stays out of the index and is never found by others.
  if (!unshared) Index(id, objectName == nullptr);
  return id;
}

namespace {

// The longest file of `kind` that can hold a usable image; longer ones are not read at all.
std::uint64_t MaxFileBytes(ImageKind kind) {
  switch (kind) {
    case ImageKind::kPcx:
    case ImageKind::kPcx24:
      return kMaxPcxFileBytes;
    case ImageKind::kBpc:
    case ImageKind::kHpc:
    case ImageKind::kTpc:
      return kMaxXpcFileBytes;
    case ImageKind::kUnknown:
    case ImageKind::kJpeg:
      break;
  }
  return kMaxFileBytes;
}

}  // namespace

// On a first load the size is taken from the file. On a reload the file must still have the
// recorded size, since callers may have kept it; a failure leaves the size in place for the next
// try.
StepOutcome PixmapStore::LoadRecord(ImageRecord& record, bool firstLoad) {
  StepOutcome outcome = StepOutcome::Done();
  FileBytes bytes;
  const FileReadStatus status = files_.Read(record.name.get(), bytes, MaxFileBytes(record.kind));
  if (status == FileReadStatus::kTooLarge) {
    outcome = StepOutcome::Failed(texts::kImageFileTooLarge);
  } else if (status != FileReadStatus::kRead) {
    outcome = StepOutcome::Failed(texts::kCannotOpenFile);
  } else {
    const ImageSize keep{record.width, record.height};
    const StoreFormat store{pixelFormat_, targetPalette_, greyBase_, greyCount_};
    // The record holds no block while its file is read, so making room cannot release it.
    FilePixels read =
        ReadFilePixels(record.kind, bytes.Bytes(), store, firstLoad ? nullptr : &keep, *this);
    outcome = read.outcome;
    if (outcome.Succeeded()) {
      record.handle = read.pixels.Release();
      record.width = read.width;
      record.height = read.height;
      record.kind = read.kind;
      record.bytesPerPixel = read.bytesPerPixel;
      record.rowBytes = read.bytesPerPixel * read.width;
    }
  }
  // After a failed first load the caller frees the whole record, so only a reload has to settle
  // this flag.
  if (!firstLoad) record.flags.Set(ImageFlag::kReleased, !outcome.Succeeded());
  return outcome;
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

// An image that failed is tried once per frame: after a failure in frame 12, further accesses in
// frame 12 get NotTried without touching the file, and frame 13 tries again.
StepOutcome PixmapStore::Restore(ImageId id) {
  const ImageId owner = OwnerOf(id);
  ImageRecord& record = records_[owner];
  if (!record.flags.Has(ImageFlag::kReleased)) return StepOutcome::Done();
  if (record.restoreFailedFrame == frame_) return StepOutcome::NotTried();
  roomHeld_ = false;
  const StepOutcome restored = SwapIn(owner);
  if (restored.Succeeded()) {
    record.restoreFailedFrame = 0;
    record.idleRestoreFailed = false;
  } else if (!roomHeld_) {
    // A failure for the holds in the way is not the image's: once they end it may well fit.
    record.restoreFailedFrame = frame_;
  }
  return restored;
}

// Answers the address of pixel x in row y and lowers `*rows` to the rows reachable from there. The
// address holds only until the access ends, which a later allocation can also cause by releasing
// this image.
std::uint8_t* PixmapStore::AccessRows(ImageId id, int* rows, int x, int y, int* rowsBefore) {
  if (!IsValidID(id) || rows == nullptr) return nullptr;
  // Ended first: restoring may release the image that the open access points into.
  EndAccess();
  if (!Note(Restore(id))) return nullptr;
  const ImageRecord& record = records_[OwnerOf(id)];
  if (record.handle == 0 || record.rowBytes <= 0 || x < 0 || x >= record.width || y < 0 ||
      y >= record.height || *rows < 1) {
    return nullptr;
  }
  if (*rows > record.height - y) *rows = record.height - y;
  const auto rowBytes = static_cast<std::size_t>(record.rowBytes);
  const std::size_t lead =
      static_cast<std::size_t>(x) * static_cast<std::size_t>(record.bytesPerPixel);
  // With 300 bytes a row, 3 bytes a pixel, x 10, y 2 and 4 rows, lead is 30, offset 630 and wanted
  // 1170.
  const std::size_t offset = static_cast<std::size_t>(y) * rowBytes + lead;
  const std::size_t wanted = static_cast<std::size_t>(*rows) * rowBytes - lead;
  std::size_t granted = wanted;
  std::size_t before = static_cast<std::size_t>(y) * rowBytes;
  std::uint8_t* address = memoryManager_.Access(record.handle, offset, &granted, &before);
  if (address == nullptr) return nullptr;
  // Stays open for the caller until the next AccessRows or EndAccess.
  accessHandle_ = record.handle;
  accessOffset_ = offset;
  if (granted < wanted) {
    // The lead counts as reached, as row y begins before the address. With lead 30 and 300 bytes a
    // row, 600 granted bytes give 630 / 300 = 2 rows, and 200 give none.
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

// Unlike AccessRows, this needs the whole block in one piece and survives later accesses. The
// refusal kRoomHeld tells the caller that only other holds stood in the way, so a later try may
// succeed.
PixelHold PixmapStore::HoldPixels(ImageId id) {
  PixelHold refused;
  refused.refusal = HoldRefusal::kUnavailable;
  if (!IsValidID(id)) return refused;
  roomHeld_ = false;
  // The size first: a compressed image only learns it from its first decode.
  const int width = Width(id);
  const int height = Height(id);
  if (width <= 0 || height <= 0 || !Note(Restore(id))) {
    if (roomHeld_) refused.refusal = HoldRefusal::kRoomHeld;
    return refused;
  }
  ImageRecord& owner = records_[OwnerOf(id)];
  if (owner.handle == 0 || owner.rowBytes <= 0) return refused;
  const std::size_t bytes =
      static_cast<std::size_t>(owner.rowBytes) * static_cast<std::size_t>(height);
  std::size_t granted = bytes;
  // Stays open until ReleaseHold.
  std::uint8_t* address = memoryManager_.Access(owner.handle, 0, &granted, nullptr);
  if (address == nullptr) return refused;
  if (granted < bytes) {
    memoryManager_.EndAccess(owner.handle, 0);
    return refused;
  }
  // Two counts: the record's own says how many holds this ID must give back, the owner's keeps the
  // shared block from being released. One hold each on owner 3 and sharer 7 makes the owner's
  // count 2.
  ++records_[id].holds;
  ++owner.blockHolds;
  return PixelHold{address, width, height, owner.bytesPerPixel, owner.rowBytes, id};
}

void PixmapStore::ReleaseHold(ImageId id) {
  if (!Held(id)) return;
  ImageRecord& owner = records_[OwnerOf(id)];
  --records_[id].holds;
  --owner.blockHolds;
  // The handle is still the one the hold was opened on, because SwapOut refuses a block with
  // holds.
  memoryManager_.EndAccess(owner.handle, 0);
}

// Ends only the open row access; holds stay and no pixels are released.
void PixmapStore::ReleaseAll() {
  EndAccess();
}

// Blocks already loaded keep their format; the new one applies from the next load or reload.
void PixmapStore::SetPixelFormat(PixelFormat format) {
  pixelFormat_ = format;
}

void PixmapStore::SetPalette(const ColorRGB* palette, int greyBase, int greyCount) {
  // Only the pointer is kept, so the palette must outlive the loads that use it.
  targetPalette_ = palette;
  greyBase_ = greyBase;
  greyCount_ = greyCount;
}

PixmapStore::VictimRule PixmapStore::CurrentVictimRule() const {
  // While an image is restored, only the ones facing the viewer less may make room for it.
  if (restoringId_ == 0) return {};
  return VictimRule{true, Facing(restoringId_)};
}

bool PixmapStore::IsReleaseCandidate(ImageId id, const VictimRule& rule, bool evenHeld) const {
  const ImageRecord& r = records_[id];
  if (r.pixelOwner != 0 || !r.flags.Has(ImageFlag::kReleasable) ||
      r.flags.Has(ImageFlag::kReleased) || r.handle == 0 || (r.blockHolds != 0 && !evenHeld)) {
    return false;
  }
  // Strictly less: images facing the viewer equally cannot push each other out in turn.
  return !rule.limited || Facing(id) < rule.facing;
}

std::uint64_t PixmapStore::ReleasableBytes(const VictimRule& rule, bool evenHeld) const {
  std::uint64_t bytes = 0;
  for (ImageId id = 1; id <= capacity_; ++id) {
    if (IsReleaseCandidate(id, rule, evenHeld)) bytes += memoryManager_.Size(records_[id].handle);
  }
  return bytes;
}

ImageId PixmapStore::LeastFacedCandidate(const VictimRule& rule) const {
  ImageId victim = 0;
  float least = 0;
  for (ImageId id = 1; id <= capacity_; ++id) {
    if (!IsReleaseCandidate(id, rule, false)) continue;
    const float facing = Facing(id);
    if (victim == 0 || facing < least) {
      victim = id;
      least = facing;
    }
  }
  return victim;
}

// Releases images only if that can make enough room. For 1000 bytes with 600 releasable and 200
// free it releases nothing; if held images would add 300 more, roomHeld_ records that the holds
// alone were in the way.
MemoryHandle PixmapStore::AllocatePixels(std::uint64_t bytes, std::uint64_t unit) {
  roomHeld_ = false;
  if (bytes == 0 || bytes > kMaxPixelBlockBytes || unit == 0 || unit > bytes) return 0;
  const auto unit32 = static_cast<std::uint32_t>(unit);
  MemoryHandle handle = memoryManager_.Allocate(bytes, unit32);
  if (handle != 0) return handle;
  const VictimRule rule = CurrentVictimRule();
  // Under a budget, what is still free counts towards the room as well.
  const std::uint64_t free =
      memoryManager_.ByteBudget() != kNoByteBudget ? memoryManager_.BytesFree() : 0;
  // Nothing is released when releasing everything that may go would not make room.
  if (ReleasableBytes(rule, false) + free < bytes) {
    roomHeld_ = ReleasableBytes(rule, true) + free >= bytes;
    return 0;
  }
  // Enough bytes in total need not satisfy the manager, so the allocation is retried after each
  // release. Each pass takes one candidate away, which ends the loop.
  for (;;) {
    const ImageId victim = LeastFacedCandidate(rule);
    if (victim == 0 || !Note(SwapOut(victim))) return 0;
    handle = memoryManager_.Allocate(bytes, unit32);
    if (handle != 0) return handle;
  }
}

StepOutcome PixmapStore::SwapOut(ImageId id) {
  if (!IsValidID(id)) return StepOutcome::NotTried();
  const ImageId owner = OwnerOf(id);
  ImageRecord& record = records_[owner];
  if (record.flags.Has(ImageFlag::kReleased)) return StepOutcome::Done();
  if (!record.flags.Has(ImageFlag::kReleasable) || record.blockHolds != 0)
    return StepOutcome::Failed(texts::kCannotBeSwappedOut);
  // Ended before the block is freed, as the open access points into it.
  if (record.handle != 0 && record.handle == accessHandle_) EndAccess();
  record.flags.Set(ImageFlag::kReleased);
  memoryManager_.Free(record.handle);
  record.handle = 0;
  Publish(owner);
  return StepOutcome::Done();
}

// The size left in the record by SwapOut tells how much room is needed. The trial block is freed
// at the end of its scope, so that the load can allocate the room it made.
StepOutcome PixmapStore::SwapIn(ImageId id) {
  if (!IsValidID(id)) return StepOutcome::NotTried();
  const ImageId owner = OwnerOf(id);
  ImageRecord& record = records_[owner];
  if (!record.flags.Has(ImageFlag::kReleased)) return StepOutcome::Done();
  {
    // A trial block of the converted size makes room before the file is read again.
    const auto rowBytes = static_cast<std::uint64_t>(record.rowBytes);
    const ScopedBlock trial =
        AllocatePixelBlock(*this, static_cast<std::uint64_t>(record.height) * rowBytes, rowBytes);
    if (!trial) return StepOutcome::Failed(texts::kMemoryNotEnough);
  }
  const StepOutcome loaded = LoadRecord(record, false);
  Publish(owner);
  return loaded;
}

// Restores at most one image per call, the released owner facing the viewer most; on a tie the
// lowest ID wins.
ImageId PixmapStore::SwapInOne() {
  ImageId best = 0;
  float most = 0;
  for (ImageId id = 1; id <= capacity_; ++id) {
    const ImageRecord& r = records_[id];
    if (r.pixelOwner != 0 || !r.flags.Has(ImageFlag::kReleased) || r.handle != 0) continue;
    // The idle restore is not an access: an image that failed waits until it is drawn again.
    if (r.restoreFailedFrame != 0 || r.idleRestoreFailed) continue;
    const float facing = Facing(id);
    if (best == 0 || facing > most) {
      best = id;
      most = facing;
    }
  }
  if (best == 0) return 0;
  // Set only around SwapIn: it limits which images AllocatePixels may release, and left set it
  // would restrict ordinary loads and accesses too.
  restoringId_ = best;
  const StepOutcome restored = SwapIn(best);
  restoringId_ = 0;
  if (!Note(restored)) {
    // Keeps the next idle calls from trying the same image again and lets them move on to others;
    // a successful Restore clears it.
    records_[best].idleRestoreFailed = true;
    return 0;
  }
  records_[best].restoreFailedFrame = 0;
  return best;
}

int PixmapStore::Compare(ImageId a, ImageId b) const {
  if (!IsValidID(a) || !IsValidID(b)) return 0;
  const float c = Facing(a);
  const float d = Facing(b);
  if (c > d) return 1;
  if (c < d) return -1;
  return 0;
}

// With the same answer for every image, victims go by lowest ID, and the idle restore releases
// nothing, since 0 is not less than 0.
float PixmapStore::Facing(ImageId) const {
  return 0;
}

}  // namespace gyrovue::imaging
