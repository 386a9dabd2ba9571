/*
 * Maps file names and numeric codes to the library's enums. The extension is the text after the
 * last dot, so "a.b.pcx" is a PCX, while "dir.d/file" yields "d/file" and matches nothing. The
 * three-plane PCX kind is missing from the table because a name cannot reveal the plane count.
 */
#include "imaging/image_format.h"

#include "foundation/ascii.h"

namespace gyrovue::imaging {

ImageKind KindFromName(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return ImageKind::kUnknown;
  const std::string_view extension = fileName.substr(dot + 1);
  struct Named {
    std::string_view extension;
    ImageKind kind;
  };
  static constexpr Named kNames[] = {{"PCX", ImageKind::kPcx},
                                     {"BPC", ImageKind::kBpc},
                                     {"HPC", ImageKind::kHpc},
                                     {"TPC", ImageKind::kTpc},
                                     {"JPG", ImageKind::kJpeg}};
  for (const Named& named : kNames) {
    if (EqualsIgnoringAsciiCase(extension, named.extension)) return named.kind;
  }
  return ImageKind::kUnknown;
}

PixelFormat PixelFormatFromCode(int code) {
  switch (code) {
    case 1:
      return PixelFormat::kIndexed;
    case 2:
      return PixelFormat::k565;
    case 3:
      return PixelFormat::kBgr;
    default:
      return PixelFormat::kFileLayout;
  }
}

}  // namespace gyrovue::imaging
