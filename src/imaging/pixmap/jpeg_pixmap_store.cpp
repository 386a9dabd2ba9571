#include "imaging/pixmap/jpeg_pixmap_store.h"

#include <utility>

#include "foundation/allocation.h"
#include "imaging/jpeg_decoder.h"
#include "platform/texts.h"

namespace gyrovue::imaging {
namespace {

// The bytes per pixel of a decode: 1 for format 1, 2 for format 2, 3 for anything else.
int DecodedBytesPerPixel(PixelFormat format) {
  if (format == PixelFormat::kIndexed) return 1;
  return format == PixelFormat::k565 ? 2 : 3;
}

// The text for a file the source did not answer with its bytes.
const char* ReadFailure(FileReadStatus status) {
  switch (status) {
    case FileReadStatus::kMissing:
    case FileReadStatus::kNotRegular:
      return texts::kCannotOpenJpegFile;
    case FileReadStatus::kTooLarge:
      return texts::kJpegFileTooLarge;
    case FileReadStatus::kNoMemory:
      return texts::kNoJpegDataMemory;
    case FileReadStatus::kRead:
    case FileReadStatus::kReadError:
      break;
  }
  return texts::kJpegReadError;
}

}  // namespace

JpegPixmapStore::JpegPixmapStore(std::uint32_t capacity, ListMemoryManager& memoryManager,
                                 JpegStatusCallback statusCallback)
    : DirectedPixmapStore(capacity, memoryManager), statusCallback_(std::move(statusCallback)) {
  MakeCompressedTable();
}

JpegPixmapStore::JpegPixmapStore(std::uint32_t capacity, ListMemoryManager& memoryManager,
                                 FileSource& files, JpegStatusCallback statusCallback)
    : DirectedPixmapStore(capacity, memoryManager, files),
      statusCallback_(std::move(statusCallback)) {
  MakeCompressedTable();
}

void JpegPixmapStore::MakeCompressedTable() {
  if (!valid_) return;
  jpeg_.reset(TryNewArray<CompressedData>(std::size_t{capacity_} + 1));
  valid_ = jpeg_ != nullptr;
}

JpegPixmapStore::~JpegPixmapStore() {
  if (!jpeg_) return;
  for (ImageId id = 1; id <= capacity_; ++id) {
    if (jpeg_[id].jpegHandle != 0) memoryManager_.Free(jpeg_[id].jpegHandle);
  }
}

bool JpegPixmapStore::IsJpeg(ImageId id) const {
  return IsValidID(id) && jpeg_[OwnerOf(id)].jpegHandle != 0;
}

void JpegPixmapStore::Report(JpegStatus status, const ImageRecord& record) {
  if (statusCallback_) statusCallback_(status, record.name ? record.name.get() : "");
}

ImageId JpegPixmapStore::LoadFile(const char* fileName, const char* objectName,
                                  const Vertex3D* corners, ImageKind kind, bool unshared) {
  if (!valid_ || fileName == nullptr) return 0;
  const ImageKind resolved = kind != ImageKind::kUnknown ? kind : KindFromName(fileName);
  if (resolved != ImageKind::kJpeg)
    return DirectedPixmapStore::LoadFile(fileName, objectName, corners, resolved, unshared);
  // Found whatever its state, decoded or not: a file's data and pixels are held once.
  ImageId shared = 0;
  if (!unshared && Share(fileName, objectName, corners, true, &shared)) return shared;
  const ImageId id = FindFree();
  if (id == 0) {
    Note(StepOutcome::Failed(texts::kStoreTableFull));
    return 0;
  }
  ScopedBlock data;
  std::size_t size = 0;
  if (!Note(ReadCompressed(fileName, &data, &size))) return 0;
  if (!Note(Inspect(data.Get(), size))) return 0;
  ImageRecord& record = RecordOf(id);
  if (!CopyName(fileName, &record.name)) {
    Note(StepOutcome::Failed(texts::kCannotRecordFileName));
    FreeRecord(id);
    return 0;
  }
  // No pixels yet: the image starts released, with its size unknown until the first decode.
  record.flags = ImageFlags(ImageFlag::kReleasable) | ImageFlag::kReleased;
  record.flags.Set(ImageFlag::kUnshared, unshared);
  record.kind = ImageKind::kJpeg;
  AttachRectangle(record, objectName, corners);
  jpeg_[id] = CompressedData{data.Release(), size, false, nullptr};
  if (!unshared) Index(id, objectName == nullptr);
  return id;
}

StepOutcome JpegPixmapStore::ReadCompressed(const char* fileName, ScopedBlock* block,
                                            std::size_t* size) {
  FileBytes bytes;
  const FileReadStatus status = files_.Read(fileName, bytes, kMaxJpegFileBytes);
  if (status != FileReadStatus::kRead) return StepOutcome::Failed(ReadFailure(status));
  if (bytes.Size() == 0) return StepOutcome::Failed(texts::kJpegReadError);
  // Room is made for the data as for pixels: without it, a full budget would lose the image.
  ScopedBlock data = AllocatePixelBlock(*this, bytes.Size(), 1);
  if (!data) return StepOutcome::Failed(texts::kNoJpegDataMemory);
  if (!WriteBlock(memoryManager_, data.Get(), bytes.Bytes()))
    return StepOutcome::Failed(texts::kCannotAccessMemory);
  *block = std::move(data);
  *size = bytes.Size();
  return StepOutcome::Done();
}

JpegDecodeRequest JpegPixmapStore::RequestFor(MemoryHandle data, std::size_t size) {
  return JpegDecodeRequest{.allocator = this,
                           .source = data,
                           .sourceSize = size,
                           .bytesPerPixel = DecodedBytesPerPixel(pixelFormat_),
                           .greyBase = greyBase_,
                           .greyCount = greyCount_,
                           .memoryLimit = memoryManager_.ByteBudget()};
}

StepOutcome JpegPixmapStore::Inspect(MemoryHandle data, std::size_t size) {
  const JpegDecodeResult result = InspectJpeg(RequestFor(data, size));
  // What the decoder cannot read is left to the first decode, which says so in its own words.
  const char* refused =
      result == JpegDecodeResult::kDecoderError ? nullptr : JpegFailureText(result);
  if (refused == nullptr) return StepOutcome::Done();
  return StepOutcome::Failed(refused);
}

bool JpegPixmapStore::EnsureDimensions(ImageId id) {
  if (!IsJpeg(id) || jpeg_[OwnerOf(id)].dimensionsKnown) return true;
  // An access like any other: the image is about to be drawn, so it may push out images that
  // face the viewer more. Restricted like the idle restore, it could fail where drawing it would
  // not, and the frame would lose the texture for good.
  return Note(Restore(id));
}

int JpegPixmapStore::Width(ImageId id) {
  if (!EnsureDimensions(id)) return 0;
  return PixmapStore::Width(id);
}

int JpegPixmapStore::Height(ImageId id) {
  if (!EnsureDimensions(id)) return 0;
  return PixmapStore::Height(id);
}

StepOutcome JpegPixmapStore::SwapIn(ImageId id) {
  if (IsJpeg(id)) return Decode(id);
  return DirectedPixmapStore::SwapIn(id);
}

StepOutcome JpegPixmapStore::SwapOut(ImageId id) {
  if (IsJpeg(id)) {
    const ImageRecord& owner = RecordOf(OwnerOf(id));
    if (!owner.flags.Has(ImageFlag::kReleased) && owner.blockHolds == 0)
      Report(JpegStatus::kReleasing, owner);
  }
  return DirectedPixmapStore::SwapOut(id);
}

bool JpegPixmapStore::DecodeJpeg(ImageId id) {
  return Note(Decode(id));
}

MemoryHandle JpegPixmapStore::BlockForKnownSize(const ImageRecord& record) {
  const std::uint64_t rowBytes =
      static_cast<std::uint64_t>(record.width) * static_cast<std::uint64_t>(record.bytesPerPixel);
  return AllocatePixels(rowBytes * static_cast<std::uint64_t>(record.height), rowBytes);
}

StepOutcome JpegPixmapStore::DecodeFailed(const ImageRecord& record, const char* message) {
  // Kept before the report, so that the callback sees it.
  const StepOutcome failed = StepOutcome::Failed(message);
  Note(failed);
  Report(JpegStatus::kDecodeFailed, record);
  return failed;
}

StepOutcome JpegPixmapStore::Decode(ImageId id) {
  if (!IsValidID(id)) return StepOutcome::NotTried();
  const ImageId owner = OwnerOf(id);
  const StepOutcome decoded = DecodeOwner(owner);
  Publish(owner);
  return decoded;
}

StepOutcome JpegPixmapStore::DecodeOwner(ImageId id) {
  ImageRecord& record = RecordOf(id);
  if (!IsJpeg(id) || record.handle != 0) return StepOutcome::Done();
  CompressedData& data = jpeg_[id];
  if (data.permanentFailure != nullptr) return StepOutcome::Failed(data.permanentFailure);
  Report(JpegStatus::kDecodeStarts, record);
  record.bytesPerPixel = DecodedBytesPerPixel(pixelFormat_);
  JpegDecodeRequest request = RequestFor(data.jpegHandle, data.jpegSize);
  if (data.dimensionsKnown) {
    request.target = BlockForKnownSize(record);
    if (request.target == 0) return DecodeFailed(record, texts::kNoManagerMemory);
    request.knownWidth = record.width;
    request.knownHeight = record.height;
  }
  JpegDecodeOutcome outcome = DecodeJpegInto(request);
  // The data never changes, so what it says against itself holds for every later decode.
  if (const char* failure = JpegFailureText(outcome.result)) {
    data.permanentFailure = failure;
    return DecodeFailed(record, failure);
  }
  if (!data.dimensionsKnown) {
    record.width = outcome.width;
    record.height = outcome.height;
    record.rowBytes = record.bytesPerPixel * outcome.width;
    data.dimensionsKnown = true;
  }
  if (outcome.result != JpegDecodeResult::kDecoded)
    return DecodeFailed(record, texts::kNoManagerMemory);
  record.handle = outcome.target.Release();
  record.flags.Set(ImageFlag::kReleased, false);
  Report(JpegStatus::kDecoded, record);
  return StepOutcome::Done();
}

}  // namespace gyrovue::imaging
