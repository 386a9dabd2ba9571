// The `convert` subcommand, and the conversion that `new-scene` shares with it.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "commands.h"
#include "foundation/geometry_values.h"
#include "imaging/image_import.h"

namespace gyrovue::tool {

extern const Command kConvertCommand;

struct PictureConversion {
  std::string in;
  std::string out;
  imaging::PictureKind outKind = imaging::PictureKind::kUnknown;
  std::optional<int> quality;  // JPEG only; 90 when not given
  bool dither = false;         // BPC only
  std::optional<ColorRGB> transparent;
};

struct ConvertedPicture {
  std::string error;  // empty on success
  int width = 0;
  int height = 0;
  std::string layout;   // what was written, for the user: "24-bit PCX", "BPC, 256 colours", ...
  std::string warning;  // something the user should know, or empty
};

// Reads `conversion.in` (its kind from its extension) and writes `conversion.out` whole or not at
// all. The options must suit the output kind (ConversionOptionError).
ConvertedPicture ConvertPicture(const PictureConversion& conversion);

// What is wrong with the options for the output kind, or "".
std::string ConversionOptionError(const PictureConversion& conversion);

// "pcx, bpc, hpc, tpc, jpg, png": what `convert` writes, and reads.
const char* KnownExtensions();

// Writes `bytes` beside `path` and renames the file over it, so that a failure leaves nothing
// half written; false with the reason in *error.
bool WriteFileWhole(const std::string& path, std::span<const std::uint8_t> bytes,
                    std::string* error);

}  // namespace gyrovue::tool
