/*
 * Makes the surface pair a window draws through and lends out the back one, one frame at a time.
 * StartDisplay turns a mode code into a frame size, fits the window to it, creates both surfaces
 * and probes how their 16-bit pixels are stored. LockFrame then lends the back surface's memory to
 * a FrameTarget, and UnlockFrame ends the loan. The backLocked_ flag ties these together: it
 * refuses a second lock and tells ReleaseDisplay to unlock before the surface goes.
 */
#include "display/display.h"

#include <cstdint>

namespace gyrovue::display {
namespace {

// Pure red, green and blue in 5-5-5, then in 5-6-5.
constexpr std::uint16_t kProbeWords[6] = {0x7C00, 0x03E0, 0x001F, 0xF800, 0x07E0, 0x001F};
constexpr platform::Rgb24 kPure[3] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}};

bool ReadsPure(platform::Surface& surface, int first) {
  for (int i = 0; i < 3; ++i) {
    platform::Rgb24 c;
    if (!surface.ReadPixel(first + i, 0, &c) || !(c == kPure[i])) return false;
  }
  return true;
}

}  // namespace

bool FrameSizeOfMode(int modeCode, int* width, int* height) {
  switch (modeCode) {
    case kMode320x240:
      *width = 320;
      *height = 240;
      return true;
    case kMode480x360:
      *width = 480;
      *height = 360;
      return true;
    case kMode640x480:
      *width = 640;
      *height = 480;
      return true;
    default:
      return false;
  }
}

SurfaceLayout ProbeSurfaceLayout(platform::Surface& surface) {
  if (!surface.PutBitmap16(0, 0, kProbeWords, 6, 1)) return SurfaceLayout::Unknown;
  // Blue is 0x001F in both sets, so red and green decide. On a 5-6-5 surface the word 0x7C00 means
  // red 15 and green 32, which is not pure red, so the test moves on to the words from pixel 3.
  if (ReadsPure(surface, 0)) return SurfaceLayout::Rgb555;
  if (ReadsPure(surface, 3)) return SurfaceLayout::Rgb565;
  return SurfaceLayout::Unknown;
}

int Display::StartDisplay(platform::Window& window, int modeCode) {
  int width = 0;
  int height = 0;
  if (!FrameSizeOfMode(modeCode, &width, &height)) return 0;
  ReleaseDisplay();
  pixelFormatCode_ = kPixelFormatCode;
  frameWidth_ = width;
  frameHeight_ = height;
  if (!window.SetClientSize(width, height)) return 0;

  primary_ = window.CreatePrimarySurface();
  if (!primary_) primary_ = window.CreatePrimarySurface();
  if (!primary_) return 0;
  back_ = window.CreateBackSurface(width, height);
  if (!back_) back_ = window.CreateBackSurface(width, height);
  if (!back_) return 0;

  layout_ = ProbeSurfaceLayout(*primary_);
  modeCode_ = modeCode;
  return 1;
}

void Display::ReleaseDisplay() {
  if (back_ && backLocked_) back_->Unlock();
  backLocked_ = false;
  back_.reset();
  primary_.reset();
}

FrameTarget Display::Describe() const {
  FrameTarget target;
  target.width = frameWidth_;
  target.height = frameHeight_;
  target.bytesPerPixel = FrameBytesPerPixel();
  target.layout = layout_;
  return target;
}

bool Display::LockFrame(FrameTarget* target) {
  // The assignment below replaces the whole target, which also clears an address left from an
  // earlier frame. The caller's stillFrame would be reset with it, so it is carried across.
  const bool stillFrame = target->stillFrame;
  *target = Describe();
  target->stillFrame = stillFrame;
  if (!back_ || backLocked_) return false;
  platform::LockedPixels locked;
  if (!back_->Lock(&locked) || !locked.address) return false;
  backLocked_ = true;
  target->address = locked.address;
  target->pitch = locked.pitch;
  // The frame never reaches past the surface, whatever size was asked for.
  if (back_->Width() < target->width) target->width = back_->Width();
  if (back_->Height() < target->height) target->height = back_->Height();
  return true;
}

void Display::UnlockFrame(FrameTarget* target) {
  if (back_ && backLocked_) back_->Unlock();
  backLocked_ = false;
  target->address = nullptr;
  target->pitch = 0;
}

}  // namespace gyrovue::display
