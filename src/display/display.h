// The display: the window's primary surface and the off-screen back surface the frames are drawn
// into, the frame's size and how the window stores 16-bit pixels. One instance in the viewer.
#pragma once

#include <memory>

#include "display/frame.h"
#include "display/pixel_format.h"
#include "platform/surface.h"
#include "platform/window.h"

namespace gyrovue::display {

// Display mode codes the viewer asks for, one per window size.
inline constexpr int kMode320x240 = 7;
inline constexpr int kMode480x360 = 10;
inline constexpr int kMode640x480 = 11;

// The frame size of a mode code; false for codes without one.
bool FrameSizeOfMode(int modeCode, int* width, int* height);

// Finds out how a surface stores 16-bit pixels by putting pure red, green and blue in both layouts
// into its top-left six pixels and reading them back. The six pixels stay until something repaints
// them.
SurfaceLayout ProbeSurfaceLayout(platform::Surface& surface);

class Display {
 public:
  Display() = default;
  ~Display() { ReleaseDisplay(); }
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Fixes the window's client area at the mode's frame size and makes both surfaces (each tried
  // twice). Releases a previous display first. 1 ready, 0 failed; an unknown mode code fails
  // before anything is released. After a failure, what was made stays until ReleaseDisplay.
  int StartDisplay(platform::Window& window, int modeCode);

  // Releases the back surface, then the primary surface. Safe when nothing was made.
  void ReleaseDisplay();

  bool IsStarted() const { return primary_ != nullptr && back_ != nullptr; }

  int PixelFormatCode() const { return pixelFormatCode_; }
  int ModeCode() const { return modeCode_; }
  SurfaceLayout Layout() const { return layout_; }
  int FrameWidth() const { return frameWidth_; }
  int FrameHeight() const { return frameHeight_; }
  int FrameBytesPerPixel() const { return pixelFormatCode_; }
  int FrameRowBytes() const { return pixelFormatCode_ * frameWidth_; }

  platform::Surface* PrimarySurface() { return primary_.get(); }
  platform::Surface* BackSurface() { return back_.get(); }

  // The frame description without memory: size, bytes per pixel and layout; not locked.
  FrameTarget Describe() const;

  // Locks the back surface and fills `target` with its address and pitch (from the lock) and the
  // frame description; `stillFrame` is left as it is. On failure `target` holds no address.
  bool LockFrame(FrameTarget* target);
  // Unlocks the back surface; `target` no longer holds an address.
  void UnlockFrame(FrameTarget* target);

 private:
  std::unique_ptr<platform::Surface> primary_;
  std::unique_ptr<platform::Surface> back_;
  bool backLocked_ = false;
  int pixelFormatCode_ = kPixelFormatCode;
  int modeCode_ = 0;
  SurfaceLayout layout_ = SurfaceLayout::Rgb565;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
};

}  // namespace gyrovue::display
