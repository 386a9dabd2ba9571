// Writers of the texture files the viewer reads: PCX (one indexed plane with its palette, or three
// planes of red, green and blue) and the three xPC layouts. Each builds the whole file in memory;
// the caller decides where it goes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/file_source.h"
#include "imaging/pcx_reader.h"
#include "imaging/pixel_buffer.h"
#include "imaging/xpc_reader.h"

namespace gyrovue::imaging {

// Version 5, run-length coded, 8 bits per plane, from (0, 0); each plane line `width` rounded up
// to even, as the format asks.
PcxFileHeader PcxHeaderFor(int width, int height, int planes);

// Run-length codes `line` into `out`, which has room for 2 x line.size() bytes, and answers the
// bytes written. Runs stop at 63 and at the end of `line`; a single byte of 192 or more becomes a
// run of one, since it would read as a run count.
std::size_t EncodePcxRuns(std::span<const std::uint8_t> line, std::uint8_t* out);

// An indexed picture as one plane followed by its palette. False when no memory.
bool EncodePcx8(const IndexedImage& image, FileBytes& out);
// Red, green, blue pixels as three planes. False when no memory.
bool EncodePcx24(const PixelBuffer& rgb, FileBytes& out);

XpcFileHeader XpcHeaderFor(int width, int height);

// The xPC layouts. Their header holds each side in 16 bits, which every PixelBuffer fits.
// BPC: indices, then the 768 bytes of the palette.
bool EncodeBpc(const IndexedImage& image, FileBytes& out);
// HPC: red, green, blue packed 5-6-5 as the viewer packs them, low byte first.
bool EncodeHpc(const PixelBuffer& rgb, FileBytes& out);
// TPC: blue, green, red.
bool EncodeTpc(const PixelBuffer& rgb, FileBytes& out);

}  // namespace gyrovue::imaging
