/*
 * Gives a pixel buffer its zeroed block; the sides and pixel size are stored only once the block
 * is held, so a failed call leaves the buffer empty.
 */
#include "imaging/pixel_buffer.h"

#include <cstring>

namespace gyrovue::imaging {

bool PixelBuffer::Allocate(int width, int height, int bytesPerPixel) {
  data_.reset();
  width_ = height_ = bytesPerPixel_ = 0;
  if (width < 1 || height < 1 || width > kMaxImageSide || height > kMaxImageSide ||
      bytesPerPixel < 1 || bytesPerPixel > 3) {
    return false;
  }
  // Widened to 64 bits before multiplying, so the limit is checked against the true product: 640 x
  // 480 x 3 gives 921600.
  const std::uint64_t bytes = std::uint64_t{static_cast<std::uint32_t>(width)} *
                              static_cast<std::uint32_t>(height) *
                              static_cast<std::uint32_t>(bytesPerPixel);
  if (bytes > kMaxPixelBlockBytes) return false;
  data_ = TryAllocateBlock<std::uint8_t[]>(static_cast<std::size_t>(bytes));
  if (data_ == nullptr) return false;
  std::memset(data_.get(), 0, static_cast<std::size_t>(bytes));
  width_ = width;
  height_ = height;
  bytesPerPixel_ = bytesPerPixel;
  return true;
}

}  // namespace gyrovue::imaging
