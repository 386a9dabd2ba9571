// Any picture an author may bring, read into red, green and blue: the viewer's texture kinds
// through the viewer's own readers, and PNG. For the tools that make textures; the viewer reads
// its textures through its stores.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "imaging/pixel_buffer.h"

namespace gyrovue::imaging {

enum class PictureKind { kUnknown, kPcx, kBpc, kHpc, kTpc, kJpeg, kPng };

// From the text after the file name's last dot, in any case; "jpeg" counts as "jpg".
PictureKind PictureKindFromName(std::string_view fileName);

// The extension written for `kind` ("pcx", ...); "" for kUnknown.
const char* ExtensionOf(PictureKind kind);

// The picture in `bytes`, read as `kind`, into `rgb`. Indexed pictures without a palette of their
// own read as greys (the viewer has no colours for them: it shows them black). Answers "" on
// success, else what is wrong, in the readers' words.
std::string ImportPicture(std::span<const std::uint8_t> bytes, PictureKind kind, PixelBuffer& rgb);

}  // namespace gyrovue::imaging
