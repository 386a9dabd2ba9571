#include "imaging/jpeg_decoder.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <type_traits>

#include "foundation/numeric.h"
#include "imaging/colour_conversion.h"
#include "imaging/diagnostics.h"
#include "imaging/pixmap/pixmap_store.h"

namespace gyrovue::imaging {
namespace {

constexpr std::size_t kPieceBytes = 4096;
constexpr std::size_t kPushBackBytes = 4;
// A crafted progressive file can hold thousands of scans of the same image.
constexpr int kMaxScans = 500;

// Everything the decoder's callbacks and the recovery point share. It holds no C++ object with a
// destructor, so jumping out of the decoder back to the recovery point skips nothing.
struct DecodeSession {
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errorManager;
  jpeg_source_mgr sourceManager;
  jpeg_progress_mgr progress;
  std::jmp_buf recovery;
  const JpegDecodeRequest* request;
  std::size_t sourceOffset;
  JOCTET buffer[kPushBackBytes + kPieceBytes];
  MemoryHandle target;
  std::size_t targetBytes;
  std::size_t rowBytes;
  int width, height;
  int rowsWritten;
  bool tooLarge;
  bool created;
};
static_assert(std::is_trivially_destructible_v<DecodeSession>);

DecodeSession* SessionOf(j_common_ptr cinfo) {
  return static_cast<DecodeSession*>(cinfo->client_data);
}

void OutputMessage(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  (*cinfo->err->format_message)(cinfo, text);
  WriteDecoderMessage(text);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  std::longjmp(SessionOf(cinfo)->recovery, 1);
}

void ProgressMonitor(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > kMaxScans) {
    WriteDecoderMessage("Too many scans in JPEG file");
    std::longjmp(SessionOf(cinfo)->recovery, 1);
  }
}

void InitSource(j_decompress_ptr) {}

void TermSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr cinfo) {
  DecodeSession* s = SessionOf(reinterpret_cast<j_common_ptr>(cinfo));
  const JpegDecodeRequest& r = *s->request;
  JOCTET* data = s->buffer + kPushBackBytes;
  std::size_t copied = 0;
  if (s->sourceOffset < r.sourceSize) {
    std::size_t length = std::min(r.sourceSize - s->sourceOffset, kPieceBytes);
    const std::uint8_t* p = r.memoryManager->Access(r.source, s->sourceOffset, &length, nullptr);
    if (p != nullptr) {
      std::memcpy(data, p, length);
      r.memoryManager->EndAccess(r.source, s->sourceOffset);
      s->sourceOffset += length;
      copied = length;
    }
  }
  if (copied == 0) {
    // Counted with the decoder's own corrupt-data warnings: only the first one of an image shows.
    if (cinfo->err->num_warnings == 0) WriteDecoderMessage("Premature EOF in JPEG file");
    cinfo->err->num_warnings++;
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
  DecodeSession* s = SessionOf(reinterpret_cast<j_common_ptr>(cinfo));
  jpeg_source_mgr* src = cinfo->src;
  const auto n = static_cast<std::size_t>(count);
  if (n <= src->bytes_in_buffer) {
    src->next_input_byte += n;
    src->bytes_in_buffer -= n;
    return;
  }
  const std::size_t beyond = n - src->bytes_in_buffer;
  const std::size_t left = s->request->sourceSize - s->sourceOffset;
  s->sourceOffset += beyond < left ? beyond : left;
  src->bytes_in_buffer = 0;
}

// Converts `count` decoded rows (interleaved, `components` per pixel) into the target block.
void StoreRows(DecodeSession* s, JSAMPARRAY rows, int count, int components) {
  if (s->target == 0) return;
  const JpegDecodeRequest& r = *s->request;
  const int bpp = r.bytesPerPixel;
  const int width = s->width;
  int done = 0;
  while (done < count) {
    const std::size_t offset = static_cast<std::size_t>(s->rowsWritten + done) * s->rowBytes;
    if (offset >= s->targetBytes) break;
    std::size_t length = static_cast<std::size_t>(count - done) * s->rowBytes;
    std::uint8_t* t = r.memoryManager->Access(s->target, offset, &length, nullptr);
    if (t == nullptr) break;
    const int granted = static_cast<int>(length / s->rowBytes);
    for (int i = 0; i < granted; ++i) {
      const JSAMPLE* in = rows[done + i];
      std::uint8_t* out = t + static_cast<std::size_t>(i) * s->rowBytes;
      if (components == 3) {
        if (bpp == 2) {
          PackRow565(in, out, static_cast<std::size_t>(width), ChannelOrder::kRgb);
        } else if (bpp == 3) {
          for (int x = 0; x < width; ++x) {
            out[3 * x] = in[3 * x + 2];
            out[3 * x + 1] = in[3 * x + 1];
            out[3 * x + 2] = in[3 * x];
          }
        } else {
          for (int x = 0; x < width; ++x) {
            const int v = (in[3 * x] + in[3 * x + 1] + in[3 * x + 2]) / 3;
            out[x] = GreyIndex(v, r.greyBase, r.greyCount);
          }
        }
      } else {
        if (bpp == 2) {
          for (int x = 0; x < width; ++x) {
            const std::uint16_t v = Pack565(in[x], in[x], in[x]);
            out[2 * x] = static_cast<std::uint8_t>(v);
            out[2 * x + 1] = static_cast<std::uint8_t>(v >> 8);
          }
        } else if (bpp == 3) {
          for (int x = 0; x < width; ++x)
            out[3 * x] = out[3 * x + 1] = out[3 * x + 2] = in[x];
        } else {
          for (int x = 0; x < width; ++x)
            out[x] = GreyIndex(in[x], r.greyBase, r.greyCount);
        }
      }
    }
    r.memoryManager->EndAccess(s->target, offset);
    if (granted == 0) break;
    done += granted;
  }
  s->rowsWritten += done;
}

// Obtains the pixel block once the size is known; false when the image is too large for one.
bool StartOutput(DecodeSession* s) {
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
  s->rowBytes = static_cast<std::size_t>(s->width) * r.bytesPerPixel;
  s->rowsWritten = 0;
  if (s->target != 0) {
    // The block was sized from the last decode of the same data.
    if (s->width != r.knownWidth || s->height != r.knownHeight) return false;
  } else if (r.allocateTarget != nullptr) {
    s->target = r.allocateTarget(r.allocateContext, bytes, s->rowBytes);
  }
  s->targetBytes = s->target != 0 ? static_cast<std::size_t>(bytes) : 0;
  return true;
}

enum class RunResult { kDone, kJumped, kStopped };

// The recovery point. Only trivially destructible data lives in this frame and in the session,
// and no memory access is open while the decoder runs, so the jump back from the error exit is
// safe; the decoder's memory goes with jpeg_destroy_decompress.
RunResult RunDecoder(DecodeSession* s) {
  if (setjmp(s->recovery) != 0) {
    if (s->created) jpeg_destroy_decompress(&s->cinfo);
    s->created = false;
    return RunResult::kJumped;
  }
  jpeg_create_decompress(&s->cinfo);
  s->created = true;
  s->cinfo.client_data = s;
  s->cinfo.mem->max_memory_to_use = static_cast<long>(kMaxPixelBlockBytes);
  s->cinfo.src = &s->sourceManager;
  s->cinfo.progress = &s->progress;
  jpeg_read_header(&s->cinfo, TRUE);

  if (s->cinfo.num_components == 1) {
    s->cinfo.out_color_space = JCS_GRAYSCALE;
  } else if (s->cinfo.num_components == 3) {
    s->cinfo.out_color_space = JCS_RGB;
  } else {
    // CMYK, YCCK and stranger layouts have no red, green and blue to take.
    ERREXIT(&s->cinfo, JERR_CONVERSION_NOTIMPL);
  }
  s->cinfo.quantize_colors = FALSE;
  if (!StartOutput(s) || s->target == 0) {
    // Without a block nothing would be kept; the size is all that was wanted.
    jpeg_destroy_decompress(&s->cinfo);
    s->created = false;
    return RunResult::kStopped;
  }
  jpeg_start_decompress(&s->cinfo);
  const int components = s->cinfo.output_components;
  if ((components != 1 && components != 3) ||
      s->cinfo.output_width != static_cast<JDIMENSION>(s->width) ||
      s->cinfo.output_height != static_cast<JDIMENSION>(s->height)) {
    ERREXIT(&s->cinfo, JERR_CONVERSION_NOTIMPL);
  }
  // Rows at an odd address: the SIMD colour converter writes aligned rows with stores that
  // bypass the cache, and reading them back for conversion would then come from memory.
  const int groupRows = s->cinfo.rec_outbuf_height;
  const std::size_t rowLength = static_cast<std::size_t>(s->width) * components;
  const std::size_t stride = (rowLength + 63) / 64 * 64;
  auto* base = static_cast<JSAMPLE*>(
      (*s->cinfo.mem->alloc_large)(reinterpret_cast<j_common_ptr>(&s->cinfo), JPOOL_IMAGE,
                                   stride * static_cast<std::size_t>(groupRows) + 64));
  auto rows = static_cast<JSAMPARRAY>((*s->cinfo.mem->alloc_small)(
      reinterpret_cast<j_common_ptr>(&s->cinfo), JPOOL_IMAGE, sizeof(JSAMPROW) * groupRows));
  for (int i = 0; i < groupRows; ++i)
    rows[i] = base + 1 + stride * static_cast<std::size_t>(i);

  while (s->cinfo.output_scanline < s->cinfo.output_height) {
    const JDIMENSION got = jpeg_read_scanlines(&s->cinfo, rows, static_cast<JDIMENSION>(groupRows));
    StoreRows(s, rows, static_cast<int>(got), components);
  }
  jpeg_finish_decompress(&s->cinfo);
  jpeg_destroy_decompress(&s->cinfo);
  s->created = false;
  return RunResult::kDone;
}

}  // namespace

JpegDecodeOutcome DecodeJpegInto(const JpegDecodeRequest& request) {
  DecodeSession session;
  std::memset(&session, 0, sizeof session);
  DecodeSession* s = &session;
  s->request = &request;
  s->target = request.target;
  s->cinfo.err = jpeg_std_error(&s->errorManager);
  s->errorManager.error_exit = ErrorExit;
  s->errorManager.output_message = OutputMessage;
  s->sourceManager.init_source = InitSource;
  s->sourceManager.fill_input_buffer = FillInputBuffer;
  s->sourceManager.skip_input_data = SkipInputData;
  s->sourceManager.resync_to_restart = jpeg_resync_to_restart;
  s->sourceManager.term_source = TermSource;
  s->progress.progress_monitor = ProgressMonitor;

  const RunResult run = RunDecoder(s);
  JpegDecodeOutcome outcome;
  outcome.width = s->width;
  outcome.height = s->height;
  outcome.target = s->target;
  if (run == RunResult::kJumped) {
    outcome.result = JpegDecodeResult::kDecoderError;
  } else if (s->tooLarge) {
    outcome.result = JpegDecodeResult::kTooLarge;
  } else if (s->target == 0) {
    outcome.result = JpegDecodeResult::kNoTarget;
  } else if (run == RunResult::kStopped) {
    outcome.result = JpegDecodeResult::kDecoderError;
  } else {
    outcome.result = JpegDecodeResult::kDecoded;
  }
  return outcome;
}

}  // namespace gyrovue::imaging
