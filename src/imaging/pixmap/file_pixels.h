// One image file's bytes made into a pixel block in a store's pixel format: the reader of its
// kind, then the conversion. The store decides when; this part knows only the bytes.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/geometry_values.h"
#include "imaging/image_format.h"
#include "imaging/memory_block.h"
#include "imaging/pixmap/step_outcome.h"

namespace gyrovue::imaging {

// The pixel format a store keeps, and the display palette with its grey ramp.
struct StoreFormat {
  PixelFormat format = PixelFormat::kFileLayout;
  const ColorRGB* targetPalette = nullptr;
  int greyBase = 0;
  int greyCount = 255;
};

struct ImageSize {
  int width = 0;
  int height = 0;
};

struct FilePixels {
  StepOutcome outcome;
  ScopedBlock pixels;  // height rows of width x bytesPerPixel bytes; empty on failure
  int width = 0;
  int height = 0;
  int bytesPerPixel = 0;
  ImageKind kind = ImageKind::kUnknown;  // as given, but kPcx24 for a PCX file of three planes
};

// Reads `bytes` as an image of `kind` (a PCX or xPC kind) into a block from `allocator`. With
// `keepSize`, an image of any other size fails before anything is allocated: whoever drew the
// image before holds its size.
FilePixels ReadFilePixels(ImageKind kind, std::span<const std::uint8_t> bytes,
                          const StoreFormat& store, const ImageSize* keepSize,
                          PixelAllocator& allocator);

}  // namespace gyrovue::imaging
