/*
 * Makes RGB pictures, three bytes a pixel with the top row first, either by drawing the start
 * picture at a wanted size or by decoding an uncompressed BMP. Drawing allocates the picture, then
 * paints from back to front through a canvas that drops pixels outside it. Decoding reads the file
 * whole, checks the headers, then the extents, and only then copies, because the copying code
 * tests no bounds itself. Failure leaves an empty picture, and the BMP functions also give a short
 * reason when the caller supplies a string for it.
 */
#include "app/splash_picture.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "foundation/allocation.h"
#include "foundation/numeric.h"
#include "foundation/path_resolution.h"
#include "platform/texts.h"

namespace gyrovue::app {
namespace {

// --- The built-in picture -----------------------------------------------------------------

struct Glyph {
  char letter;
  // Top to bottom, each string kGlyphWidth characters long; '#' is a set pixel and anything else
  // is left unpainted.
  const char* rows[7];
};

// A 5 x 7 font with just what the start picture says.
constexpr Glyph kFont[] = {
    {'A', {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"}},
    {'C', {".###.", "#...#", "#....", "#....", "#....", "#...#", ".###."}},
    {'D', {"####.", "#...#", "#...#", "#...#", "#...#", "#...#", "####."}},
    {'E', {"#####", "#....", "#....", "####.", "#....", "#....", "#####"}},
    {'F', {"#####", "#....", "#....", "####.", "#....", "#....", "#...."}},
    {'G', {".###.", "#...#", "#....", "#.###", "#...#", "#...#", ".####"}},
    {'I', {".###.", "..#..", "..#..", "..#..", "..#..", "..#..", ".###."}},
    {'L', {"#....", "#....", "#....", "#....", "#....", "#....", "#####"}},
    {'N', {"#...#", "#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#"}},
    {'O', {".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'P', {"####.", "#...#", "#...#", "####.", "#....", "#....", "#...."}},
    {'R', {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"}},
    {'S', {".####", "#....", "#....", ".###.", "....#", "....#", "####."}},
    {'U', {"#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."}},
    {'V', {"#...#", "#...#", "#...#", "#...#", "#...#", ".#.#.", "..#.."}},
    {'Y', {"#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."}},
    {'.', {".....", ".....", ".....", ".....", ".....", ".##..", ".##.."}},
    {'>', {".#...", "..#..", "...#.", "....#", "...#.", "..#..", ".#..."}},
};
constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// The glyph's five columns and one blank column between letters.
constexpr int kGlyphAdvance = 6;

// Null for a character the font lacks, such as a space or a lower-case letter.
const Glyph* GlyphOf(char c) {
  for (const Glyph& g : kFont) {
    if (g.letter == c) return &g;
  }
  return nullptr;
}

struct Rgb {
  int r, g, b;
};

// All drawing ends in Put, which clips, so shapes may run past the edges. The picture needs its
// memory and its size before anything is drawn.
class Canvas {
 public:
  explicit Canvas(RgbPicture& picture) : p_(picture) {}

  void Put(int x, int y, Rgb c) {
    if (x < 0 || y < 0 || x >= p_.width || y >= p_.height) return;
    // The cast makes the sum and product std::size_t, not int. In a picture 640 wide, pixel (2, 1)
    // starts at byte (640 + 2) * 3 = 1926.
    std::uint8_t* q = p_.rgb.get() + (static_cast<std::size_t>(y) * p_.width + x) * 3;
    q[0] = static_cast<std::uint8_t>(std::clamp(c.r, 0, 255));
    q[1] = static_cast<std::uint8_t>(std::clamp(c.g, 0, 255));
    q[2] = static_cast<std::uint8_t>(std::clamp(c.b, 0, 255));
  }

  void Line(int x0, int y0, int x1, int y1, Rgb c) {
    // One step per pixel of the longer axis leaves no gaps. From (0, 0) to (4, 2) there are 4
    // steps, and y runs 0, 0, 1, 1, 2; both end points are painted.
    const int steps = std::max(std::abs(x1 - x0), std::abs(y1 - y0));
    for (int k = 0; k <= steps; ++k) {
      // A line of a single point has no steps, and dividing by them would be a division by zero.
      const int x = steps == 0 ? x0 : x0 + (x1 - x0) * k / steps;
      const int y = steps == 0 ? y0 : y0 + (y1 - y0) * k / steps;
      Put(x, y, c);
    }
  }

  // `text` centred on column cx with its top at `top`, each font pixel a square of `scale`.
  void Text(std::string_view text, int cx, int top, int scale, Rgb c) {
    // The blank column after the last letter is taken off, or the text would sit left of centre.
    // Three letters at scale 2 are 3 * 6 * 2 - 2 = 34 wide.
    const int width = static_cast<int>(text.size()) * kGlyphAdvance * scale - scale;
    int x = cx - width / 2;
    for (char ch : text) {
      if (const Glyph* g = GlyphOf(ch)) Letter(*g, x, top, scale, c);
      // Moves on even when nothing was drawn, which is how a space becomes a gap.
      x += kGlyphAdvance * scale;
    }
  }

 private:
  void Letter(const Glyph& g, int left, int top, int scale, Rgb c) {
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int col = 0; col < kGlyphWidth; ++col) {
        if (g.rows[row][col] == '#') Square(left + col * scale, top + row * scale, scale, c);
      }
    }
  }

  void Square(int left, int top, int side, Rgb c) {
    for (int dy = 0; dy < side; ++dy) {
      for (int dx = 0; dx < side; ++dx)
        Put(left + dx, top + dy, c);
    }
  }

  RgbPicture& p_;
};

void DrawSkyAndFloor(Canvas& canvas, int width, int height, int horizon) {
  for (int y = 0; y < height; ++y) {
    Rgb c;
    if (y < horizon) {
      // `t` runs from 0 at the top to just under 256 at the horizon. With the horizon at 264, row
      // 132 gives 128 and the colour {25, 25, 58}.
      const int t = y * 256 / std::max(1, horizon);
      c = {10 + 30 * t / 256, 14 + 22 * t / 256, 38 + 40 * t / 256};
    } else {
      // Starts again at 0 on the horizon; the floor darkens from {30, 22, 58} towards {10, 10, 28}
      // at the bottom edge.
      const int t = (y - horizon) * 256 / std::max(1, height - horizon);
      c = {30 - 20 * t / 256, 22 - 12 * t / 256, 58 - 30 * t / 256};
    }
    for (int x = 0; x < width; ++x)
      canvas.Put(x, y, c);
  }
}

void DrawFloorTiles(Canvas& canvas, int width, int height, int horizon) {
  const Rgb grid{64, 84, 150};
  const int vx = width / 2;
  // Rays from one vanishing point to the bottom edge, a sixth of the width apart there. At width
  // 600 they end between x = -900 and 1500; clipping drops the parts outside.
  for (int k = -12; k <= 12; ++k)
    canvas.Line(vx, horizon, vx + k * width / 6, height - 1, grid);
  for (int k = 1; k <= 8; ++k) {
    // Squaring k widens the gaps towards the viewer. With horizon 264 and height 480 the first
    // rows are 267 and 277; k = 8 gives 480, just below the picture, and is clipped.
    const int y = horizon + (height - horizon) * k * k / 64;
    canvas.Line(0, y, width - 1, y, grid);
  }
  // Drawn last so that it covers the upper ends of the rays.
  canvas.Line(0, horizon, width - 1, horizon, Rgb{120, 140, 210});
}

// The name with its shadow, and how to open a scene, centred above the horizon.
void DrawTitle(Canvas& canvas, int width, int horizon) {
  const int vx = width / 2;
  // Letter sizes follow the width: 640 gives 8 for the title and 2 for the hints. The lower limit
  // of 1 keeps text in narrow pictures from vanishing at scale 0.
  const int big = std::max(1, width / 80);
  const int small = std::max(1, width / 240);
  const int titleTop = horizon / 2 - kGlyphHeight * big / 2;
  // The shadow goes first, since the title painted next must cover it where they overlap.
  canvas.Text(texts::kSplashTitle, vx + big / 2 + 1, titleTop + big / 2 + 1, big, Rgb{40, 20, 10});
  canvas.Text(texts::kSplashTitle, vx, titleTop, big, Rgb{244, 204, 120});
  canvas.Text(texts::kSplashOpenHint, vx, titleTop + (kGlyphHeight + 4) * big, small,
              Rgb{200, 210, 240});
  // Ten small pixels below the first hint: seven for its letters and three of space.
  canvas.Text(texts::kSplashDropHint, vx, titleTop + (kGlyphHeight + 4) * big + 10 * small, small,
              Rgb{150, 160, 200});
}

// --- BMP reading ---------------------------------------------------------------------------

constexpr std::size_t kFileHeaderBytes = 14;
constexpr std::size_t kInfoHeaderBytes = 40;

// Little-endian, put together byte by byte, so neither the host's byte order nor alignment
// matters. The caller must know that four bytes exist at `at`. The casts come before the shifts
// because a high byte shifted by 24 could overflow an int.
std::uint32_t U32(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
         static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
std::uint16_t U16(std::span<const std::uint8_t> b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8);
}

// Returns false so that a check can refuse and leave in one statement; `why` may be null.
bool Refuse(std::string* why, const char* reason) {
  if (why != nullptr) *why = reason;
  return false;
}

// What the headers say, once checked.
struct BmpLayout {
  std::int32_t width = 0;
  std::int32_t height = 0;
  bool topDown = false;
  std::uint16_t bits = 0;
  std::size_t paletteAt = 0;
  std::uint32_t paletteEntries = 0;
  std::uint32_t pixelOffset = 0;
  std::uint64_t rowBytes = 0;
};

// The file and info headers: a supported kind of bitmap of an accepted size.
bool ReadBmpHeaders(std::span<const std::uint8_t> bytes, BmpLayout* layout, std::string* why) {
  // Must come first: the fixed offsets read below and in CheckBmpExtent all lie within these 54
  // bytes, and the next subtraction relies on it too.
  if (bytes.size() < kFileHeaderBytes + kInfoHeaderBytes) return Refuse(why, "too short");
  if (bytes[0] != 'B' || bytes[1] != 'M') return Refuse(why, "not a bitmap");
  layout->pixelOffset = U32(bytes, 10);
  const std::uint32_t infoSize = U32(bytes, 14);
  // Longer info headers are accepted and their extra fields ignored. The upper bound keeps
  // `paletteAt` within the file.
  if (infoSize < kInfoHeaderBytes || infoSize > bytes.size() - kFileHeaderBytes)
    return Refuse(why, "unsupported header");
  const auto width = static_cast<std::int32_t>(U32(bytes, 18));
  const auto rawHeight = static_cast<std::int32_t>(U32(bytes, 22));
  layout->bits = U16(bytes, 28);
  if (U16(bytes, 26) != 1) return Refuse(why, "bad plane count");
  if (layout->bits != 8 && layout->bits != 24 && layout->bits != 32)
    return Refuse(why, "unsupported depth");
  if (U32(bytes, 30) != 0) return Refuse(why, "compressed");
  // INT32_MIN has no positive counterpart; it is far beyond the side limit anyway.
  if (rawHeight == INT32_MIN) return Refuse(why, "bad size");
  // A negative height marks rows stored from the top down; the size itself is its absolute value.
  layout->topDown = rawHeight < 0;
  const std::int32_t height = layout->topDown ? -rawHeight : rawHeight;
  if (width < 1 || height < 1 || width > kMaxBmpSide || height > kMaxBmpSide)
    return Refuse(why, "bad size");
  layout->width = width;
  layout->height = height;
  layout->paletteAt = kFileHeaderBytes + infoSize;
  return true;
}

// The palette (8 bits only) and the pixel rows lie inside the file.
bool CheckBmpExtent(std::span<const std::uint8_t> bytes, BmpLayout* layout, std::string* why) {
  // Relies on a layout that ReadBmpHeaders accepted: `paletteAt` is then no larger than the file,
  // so the subtraction below cannot wrap.
  if (layout->bits == 8) {
    const std::uint32_t coloursUsed = U32(bytes, 46);
    // Zero stands for the full 256 colours; each entry takes four bytes.
    layout->paletteEntries = coloursUsed == 0 ? 256 : coloursUsed;
    if (layout->paletteEntries > 256) return Refuse(why, "bad palette");
    if (std::size_t{layout->paletteEntries} * 4 > bytes.size() - layout->paletteAt)
      return Refuse(why, "palette cut short");
  }
  // Rows are padded to a multiple of four bytes: 5 pixels of 24 bits need 15 bytes and occupy 16.
  layout->rowBytes = (std::uint64_t(layout->width) * layout->bits + 31) / 32 * 4;
  const std::uint64_t pixelBytes = layout->rowBytes * std::uint64_t(layout->height);
  // Pixels may not begin inside the headers or palette. The offset is compared with the file size
  // before it is subtracted, since the unsigned difference would otherwise wrap to a huge number.
  if (layout->pixelOffset < layout->paletteAt + std::size_t{layout->paletteEntries} * 4 ||
      layout->pixelOffset > bytes.size() || pixelBytes > bytes.size() - layout->pixelOffset)
    return Refuse(why, "pixels cut short");
  return true;
}

// Pixel x of a file row, as blue, green, red.
const std::uint8_t* BgrOf(const std::uint8_t* row, std::int32_t x, const BmpLayout& layout,
                          const std::uint8_t* palette) {
  // Steps of three or four bytes; the fourth byte of a 32-bit pixel is never used.
  if (layout.bits != 8) return row + std::size_t(x) * (layout.bits / 8);
  // An index past the palette shows black, as the palette's unused entries would.
  static constexpr std::uint8_t kBlack[3] = {0, 0, 0};
  const std::uint8_t index = row[x];
  return index < layout.paletteEntries ? palette + std::size_t{index} * 4 : kBlack;
}

void CopyBmpPixels(std::span<const std::uint8_t> bytes, const BmpLayout& layout,
                   RgbPicture& picture) {
  const std::uint8_t* base = bytes.data() + layout.pixelOffset;
  const std::uint8_t* palette = bytes.data() + layout.paletteAt;
  for (std::int32_t y = 0; y < layout.height; ++y) {
    // Files usually store the bottom row first: with height 3, picture row 0 comes from file row
    // 2.
    const std::int32_t fileRow = layout.topDown ? y : layout.height - 1 - y;
    const std::uint8_t* row = base + layout.rowBytes * std::uint64_t(fileRow);
    std::uint8_t* to = picture.rgb.get() + std::size_t(y) * std::size_t(layout.width) * 3;
    for (std::int32_t x = 0; x < layout.width; ++x, to += 3) {
      const std::uint8_t* bgr = BgrOf(row, x, layout, palette);
      // The file keeps blue first, the picture red first.
      to[0] = bgr[2];
      to[1] = bgr[1];
      to[2] = bgr[0];
    }
  }
}

}  // namespace

RgbPicture BuiltInSplash(int width, int height) {
  RgbPicture picture;
  if (width <= 0 || height <= 0) return picture;
  std::uint64_t bytes = 0;
  // The byte count is checked as a product before use, so a huge size yields an empty picture
  // instead of a wrapped, too small allocation.
  if (!CheckedProductBelow(kMaxAllocationBytes, &bytes, std::uint64_t(width), std::uint64_t(height),
                           3))
    return picture;
  picture.rgb = TryMakeUniqueArray<std::uint8_t>(bytes);
  if (!picture.rgb) return picture;
  // Set before drawing: the canvas clips against these, and with both still 0 it would paint
  // nothing.
  picture.width = width;
  picture.height = height;
  Canvas canvas(picture);
  // A night-blue sky over a floor whose tiles run to the horizon.
  const int horizon = height * 11 / 20;
  DrawSkyAndFloor(canvas, width, height, horizon);
  DrawFloorTiles(canvas, width, height, horizon);
  DrawTitle(canvas, width, horizon);
  return picture;
}

bool ParseBmp(std::span<const std::uint8_t> bytes, RgbPicture* out, std::string* why) {
  *out = RgbPicture{};
  BmpLayout layout;
  // The order matters, as the extent check works on fields the header check fills in.
  if (!ReadBmpHeaders(bytes, &layout, why) || !CheckBmpExtent(bytes, &layout, why)) return false;
  // Built apart from `out`, which receives it only when complete.
  RgbPicture picture;
  // The rows are known to lie in the file by now, so this is at most three times the file's size,
  // reached by 8-bit bitmaps.
  picture.rgb =
      TryMakeUniqueArray<std::uint8_t>(std::size_t(layout.width) * std::size_t(layout.height) * 3);
  if (!picture.rgb) return Refuse(why, "no memory");
  picture.width = layout.width;
  picture.height = layout.height;
  CopyBmpPixels(bytes, layout, picture);
  *out = std::move(picture);
  return true;
}

bool ReadBmpFile(const std::string& path, RgbPicture* out, std::string* why) {
  *out = RgbPicture{};
  FileHandle file = OpenRegularFile(path);
  if (!file) return Refuse(why, "cannot open");
  if (std::fseek(file.get(), 0, SEEK_END) != 0) return Refuse(why, "cannot read");
  const long length = std::ftell(file.get());
  if (length < 0 || static_cast<std::uint64_t>(length) > kMaxBmpFileBytes)
    return Refuse(why, "too large");
  // The position is still at the end from measuring the length; without this the read would get
  // nothing.
  std::rewind(file.get());
  const auto size = static_cast<std::size_t>(length);
  std::unique_ptr<std::uint8_t[]> data = TryMakeUniqueArray<std::uint8_t>(size);
  if (!data) return Refuse(why, "no memory");
  // A file that became shorter since it was measured ends here and is not parsed in part.
  if (std::fread(data.get(), 1, size, file.get()) != size) return Refuse(why, "cannot read");
  // The parsed picture has memory of its own, so the file buffer can be freed on return.
  return ParseBmp(std::span<const std::uint8_t>(data.get(), size), out, why);
}

}  // namespace gyrovue::app
