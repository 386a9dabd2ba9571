// Reducing a picture to 256 colours or fewer for the indexed texture kinds (BPC, 8-bit PCX): the
// picture's own colours when it has that few, else a palette found by median cut with
// variance-minimising splits, refined by a few rounds of k-means, and optional ordered
// dithering.
#pragma once

#include "imaging/pixel_buffer.h"

namespace gyrovue::imaging {

struct QuantiseOptions {
  int colours = kPaletteEntries;  // at most this many entries, 2 to 256
  bool dither = false;            // an 8 x 8 ordered pattern, which trades error for smoothness
  // The texels that pack to 0 are see-through (texel_transparency.h): index 0 is black and
  // theirs alone, and no other entry packs to 0.
  bool keepZeroApart = false;
};

enum class QuantiseResult {
  kIndexed,
  kTooManyColours,  // IndexExactColours only
  kNoMemory,
  kBadOptions,
};

// The picture's own colours, in the order they first appear (after the see-through black, when
// kept apart); kTooManyColours when they do not fit in `options.colours` entries. Never dithers.
QuantiseResult IndexExactColours(const PixelBuffer& rgb, const QuantiseOptions& options,
                                 IndexedImage& out);

// IndexExactColours when the colours fit, else a palette of `options.colours` entries made for
// the picture.
QuantiseResult Quantise(const PixelBuffer& rgb, const QuantiseOptions& options, IndexedImage& out);

}  // namespace gyrovue::imaging
