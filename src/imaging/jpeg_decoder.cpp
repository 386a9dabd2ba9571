#include "imaging/jpeg_decoder.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <type_traits>

#include "foundation/numeric.h"
#include "imaging/colour_conversion.h"
#include "imaging/diagnostics.h"
#include "imaging/image_format.h"
#include "platform/texts.h"

namespace gyrovue::imaging {
namespace {

constexpr std::size_t kPieceBytes = 4096;
constexpr std::size_t kPushBackBytes = 4;
// A crafted progressive file can hold thousands of scans of the same image.
constexpr int kMaxScans = 500;

struct GreyRamp {
  int base;
  int count;
};

// Converts one decoded row of `width` pixels (three components or one) into the target format.
using RowWriter = void (*)(const JSAMPLE* in, std::uint8_t* out, std::size_t width, GreyRamp ramp);

void RgbTo565(const JSAMPLE* in, std::uint8_t* out, std::size_t width, GreyRamp) {
  PackRow565(in, out, width, ChannelOrder::kRgb);
}

void RgbToBgr(const JSAMPLE* in, std::uint8_t* out, std::size_t width, GreyRamp) {
  for (std::size_t x = 0; x < width; ++x) {
    out[3 * x] = in[3 * x + 2];
    out[3 * x + 1] = in[3 * x + 1];
    out[3 * x + 2] = in[3 * x];
  }
}

void RgbToGrey(const JSAMPLE* in, std::uint8_t* out, std::size_t width, GreyRamp ramp) {
  for (std::size_t x = 0; x < width; ++x) {
    const int v = (in[3 * x] + in[3 * x + 1] + in[3 * x + 2]) / 3;
    out[x] = GreyIndex(v, ramp.base, ramp.count);
  }
}

void GreyTo565(const JSAMPLE* in, std::uint8_t* out, std::size_t width, GreyRamp) {
  for (std::size_t x = 0; x < width; ++x) {
    const std::uint16_t v = Pack565(in[x], in[x], in[x]);
    out[2 * x] = static_cast<std::uint8_t>(v);
    out[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
  }
}

void GreyToBgr(const JSAMPLE* in, std::uint8_t* out, std::size_t width, GreyRamp) {
  for (std::size_t x = 0; x < width; ++x)
    out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
}

void GreyToGrey(const JSAMPLE* in, std::uint8_t* out, std::size_t width, GreyRamp ramp) {
  for (std::size_t x = 0; x < width; ++x)
    out[x] = GreyIndex(in[x], ramp.base, ramp.count);
}

// By output components (1 or 3) and target bytes per pixel; a size other than 2 or 3 gets the
// grey-ramp index.
RowWriter WriterFor(int components, int bytesPerPixel) {
  const bool colour = components == 3;
  if (bytesPerPixel == 2) return colour ? RgbTo565 : GreyTo565;
  if (bytesPerPixel == 3) return colour ? RgbToBgr : GreyToBgr;
  return colour ? RgbToGrey : GreyToGrey;
}

// Everything the decoder's callbacks and the recovery point share. It holds no C++ object with a
// destructor, so jumping out of the decoder back to the recovery point skips nothing.
struct DecodeSession {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errorManager;
  jpeg_source_mgr sourceManager;
  jpeg_progress_mgr progress;
  std::jmp_buf recovery;
  const JpegDecodeRequest* request;
  ListMemoryManager* memory;
  std::size_t sourceOffset;
  JOCTET buffer[kPushBackBytes + kPieceBytes];
  MemoryHandle target;
  std::size_t targetBytes;
  std::size_t rowBytes;
  int width, height;
  int rowsWritten;
  RowWriter writeRow;
  bool tooLarge;
  bool overBudget;
  bool created;
  // An inspection: silent, at the smallest scale, into no block, and over once the data ends.
  bool probe;
  // Where the data ran out, once it did; in the first half of the rows the image is of no use.
  bool dataEnded;
  bool endedEarly;
  // The decoder was stopped on purpose, not by an error.
  bool stopped;
};
static_assert(std::is_trivially_destructible_v<DecodeSession>);

DecodeSession* SessionOf(j_common_ptr cinfo) {
  return static_cast<DecodeSession*>(cinfo->client_data);
}

DecodeSession* SessionOf(j_decompress_ptr cinfo) {
  return static_cast<DecodeSession*>(cinfo->client_data);
}

// The decoder's messages, unless the data is only being inspected.
void Say(const DecodeSession* s, const char* text) {
  if (!s->probe) WriteDecoderMessage(text);
}

void OutputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  Say(SessionOf(cinfo), text);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(SessionOf(cinfo)->recovery, 1);
}

[[noreturn]] void Stop(DecodeSession* s) {
  s->stopped = true;
  std::longjmp(s->recovery, 1);
}

// Notes where the data ran out. In a file of several scans the first one reaches every row, so
// only a first scan that stops short leaves rows without any data.
void NoteDataEnd(DecodeSession* s) {
  if (s->dataEnded) return;
  s->dataEnded = true;
  const jpeg_decompress_struct& c = s->cinfo;
  s->endedEarly = c.input_scan_number <= 1 && c.total_iMCU_rows > 0 &&
                  JDIMENSION{2} * c.input_iMCU_row < c.total_iMCU_rows;
}

// A decode that ran out of data early ends there; an inspection ends there in any case.
void StopAtDataEnd(DecodeSession* s) {
  NoteDataEnd(s);
  if (s->endedEarly || s->probe) Stop(s);
}

// libjpeg's own warnings; the end-of-image marker met inside the coded data is a file that stops
// short, like one whose bytes run out.
void EmitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;  // trace messages, never shown
  // Only the first corrupt-data warning of an image is shown.
  if (cinfo->err->num_warnings == 0) (*cinfo->err->output_message)(cinfo);
  cinfo->err->num_warnings++;
  if (cinfo->err->msg_code == JWRN_HIT_MARKER &&
      reinterpret_cast<j_decompress_ptr>(cinfo)->unread_marker == JPEG_EOI) {
    StopAtDataEnd(SessionOf(cinfo));
  }
}

void ProgressMonitor(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    Say(SessionOf(cinfo), texts::kTooManyJpegScans);
    std::longjmp(SessionOf(cinfo)->recovery, 1);
  }
}

void InitSource(j_decompress_ptr) {}

void TermSource(j_decompress_ptr) {}

// The next piece of compressed data into `data`; 0 when it is exhausted or cannot be reached.
// Called by the decoder, but it calls nothing that could jump, so its access always ends.
std::size_t CopyNextPiece(DecodeSession* s, JOCTET* data) {
  const JpegDecodeRequest& r = *s->request;
  if (s->sourceOffset >= r.sourceSize) return 0;
  const BlockAccess piece(*s->memory, r.source, s->sourceOffset,
                          std::min(r.sourceSize - s->sourceOffset, kPieceBytes));
  if (piece.Bytes() == nullptr) return 0;
  std::memcpy(data, piece.Bytes(), piece.Length());
  s->sourceOffset += piece.Length();
  return piece.Length();
}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  DecodeSession* s = SessionOf(cinfo);
  JOCTET* data = s->buffer + kPushBackBytes;
  std::size_t copied = CopyNextPiece(s, data);
  if (copied == 0) {
    // Counted with the decoder's own corrupt-data warnings: only the first one of an image shows.
    if (cinfo->err->num_warnings == 0) Say(s, texts::kPrematureJpegEnd);
    cinfo->err->num_warnings++;
    StopAtDataEnd(s);
    data[0] = 0xFF;
    data[1] = JPEG_EOI;
    copied = 2;
  }
  cinfo->src->next_input_byte = data;
  cinfo->src->bytes_in_buffer = copied;
  return TRUE;
}

void SkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  DecodeSession* s = SessionOf(cinfo);
  jpeg_source_mgr* src = cinfo->src;
  const auto n = static_cast<std::size_t>(count);
  if (n <= src->bytes_in_buffer) {
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
    return;
  }
  const std::size_t beyond = n - src->bytes_in_buffer;
  const std::size_t left = s->request->sourceSize - s->sourceOffset;
  s->sourceOffset += std::min(beyond, left);
  src->bytes_in_buffer = 0;
}

// Converts `count` decoded rows into the target block, as many at a time as one access grants.
// Runs between two decoder calls, so no jump can pass its access.
void StoreRows(DecodeSession* s, JSAMPARRAY rows, int count) {
  if (s->target == 0) return;
  const GreyRamp ramp{s->request->greyBase, s->request->greyCount};
  const auto width = static_cast<std::size_t>(s->width);
  int done = 0;
  while (done < count) {
    const std::size_t offset = static_cast<std::size_t>(s->rowsWritten + done) * s->rowBytes;
    if (offset >= s->targetBytes) break;
    const BlockAccess out(*s->memory, s->target, offset,
                          static_cast<std::size_t>(count - done) * s->rowBytes);
    const int granted = static_cast<int>(out.Length() / s->rowBytes);
    for (int i = 0; i < granted; ++i)
      s->writeRow(rows[done + i], out.Bytes() + static_cast<std::size_t>(i) * s->rowBytes, width,
                  ramp);
    if (granted == 0) break;
    done += granted;
  }
  s->rowsWritten += done;
}

// What a decode of the image needs: the output pixels, one iMCU row of samples in each of the
// decoder's stages, and for a file of several scans (progressive, or one component per scan) the
// coefficients of the whole image, which it holds until the last scan is in.
std::uint64_t DecodeBytes(const jpeg_decompress_struct& c, int bytesPerPixel) {
  const std::uint64_t width = c.image_width;
  std::uint64_t bytes = width * c.image_height * static_cast<std::uint64_t>(bytesPerPixel);
  constexpr std::uint64_t kStages = 4;  // main and context rows, upsampling, colour conversion
  bytes += kStages * width * static_cast<std::uint64_t>(c.num_components) *
           static_cast<std::uint64_t>(c.max_v_samp_factor) * DCTSIZE;
  if (!c.progressive_mode && c.comps_in_scan >= c.num_components) return bytes;
  for (int i = 0; i < c.num_components; ++i) {
    const jpeg_component_info& component = c.comp_info[i];
    const auto h = static_cast<std::uint64_t>(component.h_samp_factor);
    const auto v = static_cast<std::uint64_t>(component.v_samp_factor);
    const std::uint64_t across = (component.width_in_blocks + h - 1) / h * h;
    const std::uint64_t down = (component.height_in_blocks + v - 1) / v * v;
    bytes += across * down * DCTSIZE2 * sizeof(JCOEF);
  }
  return bytes;
}

// The checks on the header's size: no side or pixel block beyond the caps, and a decode within
// the memory limit.
bool SizeAllowed(DecodeSession* s) {
  const JpegDecodeRequest& r = *s->request;
  s->width = static_cast<int>(s->cinfo.image_width);
  s->height = static_cast<int>(s->cinfo.image_height);
  std::uint64_t bytes = 0;
  if (s->cinfo.image_width > static_cast<unsigned>(kMaxImageSide) ||
      s->cinfo.image_height > static_cast<unsigned>(kMaxImageSide) ||
      !CheckedProductBelow(kMaxPixelBlockBytes, &bytes, s->cinfo.image_width, s->cinfo.image_height,
                           static_cast<std::uint64_t>(r.bytesPerPixel))) {
    s->tooLarge = true;
    return false;
  }
  if (r.memoryLimit != 0 && DecodeBytes(s->cinfo, r.bytesPerPixel) > r.memoryLimit) {
    s->overBudget = true;
    return false;
  }
  return true;
}

// Obtains the pixel block once the size is known; false when the image is not the size the block
// was made for.
bool StartOutput(DecodeSession* s) {
  const JpegDecodeRequest& r = *s->request;
  const std::uint64_t bytes = static_cast<std::uint64_t>(s->width) *
                              static_cast<std::uint64_t>(s->height) *
                              static_cast<std::uint64_t>(r.bytesPerPixel);
  s->rowBytes = static_cast<std::size_t>(s->width) * static_cast<std::size_t>(r.bytesPerPixel);
  s->rowsWritten = 0;
  if (s->target != 0) {
    // The block was sized from the last decode of the same data.
    if (s->width != r.knownWidth || s->height != r.knownHeight) return false;
  } else {
    s->target = r.allocator->AllocatePixels(bytes, s->rowBytes);
  }
  s->targetBytes = s->target != 0 ? static_cast<std::size_t>(bytes) : 0;
  return true;
}

void CreateDecoder(DecodeSession* s) {
  jpeg_create_decompress(&s->cinfo);
  s->created = true;
  s->cinfo.client_data = s;
  s->cinfo.mem->max_memory_to_use = static_cast<long>(kMaxPixelBlockBytes);
  s->cinfo.src = &s->sourceManager;
  s->cinfo.progress = &s->progress;
}

// The decoder's memory goes with it.
void DestroyDecoder(DecodeSession* s) {
  if (s->created) jpeg_destroy_decompress(&s->cinfo);
  s->created = false;
}

void ChooseOutputColours(DecodeSession* s) {
  if (s->cinfo.num_components == 1) {
    s->cinfo.out_color_space = JCS_GRAYSCALE;
  } else if (s->cinfo.num_components == 3) {
    s->cinfo.out_color_space = JCS_RGB;
  } else {
    // CMYK, YCCK and stranger layouts have no red, green and blue to take.
    ERREXIT(&s->cinfo, JERR_CONVERSION_NOTIMPL);
  }
  s->cinfo.quantize_colors = FALSE;
}

// Starts the decompression and answers the rows it decodes into, from the decoder's own pool.
JSAMPARRAY StartRows(DecodeSession* s) {
  jpeg_start_decompress(&s->cinfo);
  const int components = s->cinfo.output_components;
  if ((components != 1 && components != 3) ||
      s->cinfo.output_width != static_cast<JDIMENSION>(s->width) ||
      s->cinfo.output_height != static_cast<JDIMENSION>(s->height)) {
    ERREXIT(&s->cinfo, JERR_CONVERSION_NOTIMPL);
  }
  s->writeRow = WriterFor(components, s->request->bytesPerPixel);
  // Rows at an odd address: the SIMD colour converter writes aligned rows with stores that
  // bypass the cache, and reading them back for conversion would then come from memory.
  const auto groupRows = static_cast<std::size_t>(s->cinfo.rec_outbuf_height);
  const std::size_t rowLength = static_cast<std::size_t>(s->width) * components;
  const std::size_t stride = (rowLength + 63) / 64 * 64;
  auto* common = reinterpret_cast<j_common_ptr>(&s->cinfo);
  auto* base = static_cast<JSAMPLE*>(
      (*s->cinfo.mem->alloc_large)(common, JPOOL_IMAGE, stride * groupRows + 64));
  auto rows = static_cast<JSAMPARRAY>(
      (*s->cinfo.mem->alloc_small)(common, JPOOL_IMAGE, sizeof(JSAMPROW) * groupRows));
  for (std::size_t i = 0; i < groupRows; ++i)
    rows[i] = base + 1 + stride * i;
  return rows;
}

void ReadRows(DecodeSession* s, JSAMPARRAY rows) {
  const auto groupRows = static_cast<JDIMENSION>(s->cinfo.rec_outbuf_height);
  while (s->cinfo.output_scanline < s->cinfo.output_height) {
    const JDIMENSION got = jpeg_read_scanlines(&s->cinfo, rows, groupRows);
    StoreRows(s, rows, static_cast<int>(got));
  }
}

// Runs the decoder over the data at the smallest scale, rows dropped, until it ends or runs out.
void ScanToDataEnd(DecodeSession* s) {
  s->cinfo.scale_num = 1;
  s->cinfo.scale_denom = 8;
  s->cinfo.do_fancy_upsampling = FALSE;
  s->cinfo.dct_method = JDCT_IFAST;
  jpeg_start_decompress(&s->cinfo);
  auto* common = reinterpret_cast<j_common_ptr>(&s->cinfo);
  const auto groupRows = static_cast<JDIMENSION>(s->cinfo.rec_outbuf_height);
  JSAMPARRAY rows = (*s->cinfo.mem->alloc_sarray)(
      common, JPOOL_IMAGE, s->cinfo.output_width * s->cinfo.output_components, groupRows);
  while (s->cinfo.output_scanline < s->cinfo.output_height)
    jpeg_read_scanlines(&s->cinfo, rows, groupRows);
  jpeg_finish_decompress(&s->cinfo);
}

// Whether the last two bytes of the data are an end-of-image marker.
bool EndsWithEndMarker(ListMemoryManager& memory, const JpegDecodeRequest& r) {
  if (r.sourceSize < 2) return false;
  std::uint8_t last[2] = {};
  for (std::size_t i = 0; i < 2; ++i) {
    const BlockAccess byte(memory, r.source, r.sourceSize - 2 + i, 1);
    if (byte.Bytes() == nullptr) return false;
    last[i] = *byte.Bytes();
  }
  return last[0] == 0xFF && last[1] == JPEG_EOI;
}

enum class RunResult { kDone, kJumped, kStopped };

// The recovery point. This frame and every frame the decoder may jump out of hold only
// trivially destructible data, and no memory access is open while the decoder runs, so the jump
// back from the error exit is safe.
RunResult RunDecoder(DecodeSession* s) {
  if (setjmp(s->recovery) != 0) {
    DestroyDecoder(s);
    return RunResult::kJumped;
  }
  CreateDecoder(s);
  jpeg_read_header(&s->cinfo, TRUE);
  ChooseOutputColours(s);
  if (!SizeAllowed(s)) {
    DestroyDecoder(s);
    return RunResult::kStopped;
  }
  if (s->probe) {
    // Data that ends with its marker is complete; only data cut short needs to be followed.
    if (!EndsWithEndMarker(*s->memory, *s->request)) ScanToDataEnd(s);
    DestroyDecoder(s);
    return RunResult::kDone;
  }
  if (!StartOutput(s) || s->target == 0) {
    // Without a block nothing would be kept; the size is all that was wanted.
    DestroyDecoder(s);
    return RunResult::kStopped;
  }
  ReadRows(s, StartRows(s));
  jpeg_finish_decompress(&s->cinfo);
  DestroyDecoder(s);
  return RunResult::kDone;
}

void PrepareSession(DecodeSession* s, const JpegDecodeRequest& request) {
  std::memset(s, 0, sizeof *s);
  s->request = &request;
  s->memory = &request.allocator->PixelMemory();
  s->target = request.target;
  s->cinfo.err = jpeg_std_error(&s->errorManager);
  s->errorManager.error_exit = ErrorExit;
  s->errorManager.output_message = OutputMessage;
  s->errorManager.emit_message = EmitMessage;
  s->sourceManager.init_source = InitSource;
  s->sourceManager.fill_input_buffer = FillInputBuffer;
  s->sourceManager.skip_input_data = SkipInputData;
  s->sourceManager.resync_to_restart = jpeg_resync_to_restart;
  s->sourceManager.term_source = TermSource;
  s->progress.progress_monitor = ProgressMonitor;
}

JpegDecodeResult ResultOf(RunResult run, const DecodeSession& s) {
  if (s.endedEarly) return JpegDecodeResult::kDataEndsEarly;
  // An inspection stops once it knows where the data ends.
  if (run == RunResult::kJumped)
    return s.stopped ? JpegDecodeResult::kDecoded : JpegDecodeResult::kDecoderError;
  if (s.tooLarge) return JpegDecodeResult::kTooLarge;
  if (s.overBudget) return JpegDecodeResult::kOverBudget;
  if (s.probe) return JpegDecodeResult::kDecoded;
  if (s.target == 0) return JpegDecodeResult::kNoTarget;
  // Stopped with a block: the data no longer has the size it had.
  return run == RunResult::kDone ? JpegDecodeResult::kDecoded : JpegDecodeResult::kDecoderError;
}

}  // namespace

JpegDecodeOutcome DecodeJpegInto(const JpegDecodeRequest& request) {
  JpegDecodeOutcome outcome;
  if (request.allocator == nullptr) return outcome;
  DecodeSession session;
  PrepareSession(&session, request);
  const RunResult run = RunDecoder(&session);
  outcome.result = ResultOf(run, session);
  outcome.width = session.width;
  outcome.height = session.height;
  outcome.target = ScopedBlock(*session.memory, session.target);
  return outcome;
}

JpegDecodeResult InspectJpeg(const JpegDecodeRequest& request) {
  if (request.allocator == nullptr) return JpegDecodeResult::kDecoderError;
  JpegDecodeRequest look = request;
  look.target = 0;
  DecodeSession session;
  PrepareSession(&session, look);
  session.probe = true;
  return ResultOf(RunDecoder(&session), session);
}

const char* JpegFailureText(JpegDecodeResult result) {
  switch (result) {
    case JpegDecodeResult::kDecoderError:
      return texts::kJpegDecoderFailed;
    case JpegDecodeResult::kTooLarge:
      return texts::kJpegImageTooLarge;
    case JpegDecodeResult::kOverBudget:
      return texts::kJpegTooLargeForTextures;
    case JpegDecodeResult::kDataEndsEarly:
      return texts::kJpegEndsEarly;
    case JpegDecodeResult::kDecoded:
    case JpegDecodeResult::kNoTarget:
      break;
  }
  return nullptr;
}

}  // namespace gyrovue::imaging
