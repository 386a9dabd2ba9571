/*
 * Keeps a surface's pixels in a 5-6-5 QImage that a canvas can paint from directly. ShowOn gives
 * the canvas the address of image_, and the destructor withdraws it. Fill, CopyFrom and
 * PutBitmap16 refuse to run while the surface is locked, and ask for a repaint once they have
 * written; for a lock holder, Unlock does so.
 */
#include "platform/qt/image_surface.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/pixel_packing.h"
#include "platform/qt/canvas.h"

namespace gyrovue::platform::qt {

std::unique_ptr<ImageSurface> ImageSurface::Create(int width, int height) {
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) {
    return nullptr;
  }
  // QImage reports a failed allocation as a null image rather than throwing.
  QImage image(width, height, QImage::Format_RGB16);
  if (image.isNull()) return nullptr;
  // A new QImage's memory is uninitialised.
  image.fill(Qt::black);
  return std::unique_ptr<ImageSurface>(new (std::nothrow) ImageSurface(std::move(image)));
}

ImageSurface::~ImageSurface() {
  if (canvas_) canvas_->StopShowing(&image_);
}

void ImageSurface::ShowOn(Canvas* canvas) {
  canvas_ = canvas;
  if (canvas_) canvas_->Show(&image_);
}

void ImageSurface::Changed() {
  if (canvas_) canvas_->update();
}

bool ImageSurface::Fill(std::uint16_t value) {
  if (locked_) return false;
  // Row by row, since QImage pads rows to 4 bytes: 3 pixels take 6 bytes of an 8-byte row.
  for (int y = 0; y < image_.height(); ++y) {
    platform::FillPixels(Row(y), static_cast<std::size_t>(image_.width()), value);
  }
  Changed();
  return true;
}

bool ImageSurface::CopyFrom(const Surface& source) {
  if (locked_) return false;
  int sourcePitch = 0;
  const std::uint16_t* from = SurfaceAccess::Pixels(source, &sourcePitch);
  if (!from) return false;
  // The same first pixel means the source is this surface, and memcpy must not get overlapping
  // ranges.
  if (from == Row(0)) return true;
  const int w = std::min(Width(), source.Width());
  const int h = std::min(Height(), source.Height());
  for (int y = 0; y < h; ++y) {
    // sourcePitch counts pixels, not bytes. Only the common top-left part is copied; the rest
    // keeps its content.
    std::memcpy(Row(y), from + static_cast<std::size_t>(y) * sourcePitch,
                sizeof(std::uint16_t) * static_cast<std::size_t>(w));
  }
  Changed();
  return true;
}

bool ImageSurface::Lock(LockedPixels* out) {
  *out = {};
  if (locked_) return false;
  locked_ = true;
  *out = {Row(0), Pitch()};
  return true;
}

void ImageSurface::Unlock() {
  if (!locked_) return;
  locked_ = false;
  Changed();
}

// `words` holds rows of `width` pixels without padding. Parts outside the surface are skipped: at
// x = -2, columns 0 and 1 are dropped and column 2 lands at 0. The sums are long long so that a
// large x or y cannot overflow.
bool ImageSurface::PutBitmap16(int x, int y, const std::uint16_t* words, int width, int height) {
  if (locked_ || !words || width < 0 || height < 0) return false;
  for (int row = 0; row < height; ++row) {
    const long long ty = static_cast<long long>(y) + row;
    if (ty < 0 || ty >= Height()) continue;
    std::uint16_t* target = Row(static_cast<int>(ty));
    for (int col = 0; col < width; ++col) {
      const long long tx = static_cast<long long>(x) + col;
      if (tx < 0 || tx >= Width()) continue;
      target[tx] = words[static_cast<std::size_t>(row) * width + col];
    }
  }
  Changed();
  return true;
}

bool ImageSurface::ReadPixel(int x, int y, Rgb24* out) const {
  if (x < 0 || y < 0 || x >= Width() || y >= Height()) return false;
  // Qt's own widening of 5-6-5 is what the window shows.
  const QRgb c = image_.pixel(x, y);
  *out = {static_cast<std::uint8_t>(qRed(c)), static_cast<std::uint8_t>(qGreen(c)),
          static_cast<std::uint8_t>(qBlue(c))};
  return true;
}

const std::uint16_t* ImageSurface::PixelsForCopy(int* pitch) const {
  // Refusing here keeps a copy from being taken of half-written pixels.
  if (locked_) return nullptr;
  *pitch = Pitch();
  return reinterpret_cast<const std::uint16_t*>(image_.constScanLine(0));
}

}  // namespace gyrovue::platform::qt
