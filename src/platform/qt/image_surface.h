// Surfaces kept in QImages of 5-6-5 pixels: the primary one, which a Canvas shows, and off-screen
// back surfaces.
#pragma once

#include <QImage>
#include <QPointer>
#include <memory>

#include "platform/surface.h"

namespace gyrovue::platform::qt {

class Canvas;

class ImageSurface final : public Surface {
 public:
  // Null when the size is not positive, too large, or the memory cannot be had. Pixels start
  // black.
  static std::unique_ptr<ImageSurface> Create(int width, int height);
  ~ImageSurface() override;

  ImageSurface(const ImageSurface&) = delete;
  ImageSurface& operator=(const ImageSurface&) = delete;

  // Makes this the surface `canvas` shows; every change asks the canvas to repaint itself.
  void ShowOn(Canvas* canvas);

  int Width() const override { return image_.width(); }
  int Height() const override { return image_.height(); }
  bool Fill(std::uint16_t value) override;
  bool CopyFrom(const Surface& source) override;
  bool Lock(LockedPixels* out) override;
  void Unlock() override;
  // Memory surfaces are never taken away; the lost state exists for the interface's sake.
  bool IsLost() const override { return false; }
  bool Restore() override { return true; }
  bool PutBitmap16(int x, int y, const std::uint16_t* words, int width, int height) override;
  bool ReadPixel(int x, int y, Rgb24* out) const override;

  const QImage& Image() const { return image_; }

 protected:
  const std::uint16_t* PixelsForCopy(int* pitch) const override;

 private:
  explicit ImageSurface(QImage image) : image_(std::move(image)) {}
  std::uint16_t* Row(int y) { return reinterpret_cast<std::uint16_t*>(image_.scanLine(y)); }
  int Pitch() const { return static_cast<int>(image_.bytesPerLine() / 2); }
  void Changed();

  QImage image_;
  bool locked_ = false;
  QPointer<Canvas> canvas_;
};

}  // namespace gyrovue::platform::qt
