// How colours are packed into the frame's 16-bit pixels: 5-6-5, red in the high bits.
#pragma once

#include "platform/pixel_packing.h"

namespace gyrovue::display {

// Bytes per pixel of every frame this system draws (an 8-bit palette format would be 1).
inline constexpr int kPixelFormatCode = 2;

using platform::BlueOfPixel;
using platform::GreenOfPixel;
using platform::PackColor;
using platform::RedOfPixel;

}  // namespace gyrovue::display
