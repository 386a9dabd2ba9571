// The camera that draws: maps clip space to pixels, truncates polygons to integer screen points
// and fills each polygon record of the frame into the frame target it is given.
#pragma once

#include <cstdint>
#include <memory>

#include "display/frame.h"
#include "render/camera3d.h"
#include "render/raster_types.h"

namespace gyrovue::render {

class Projector : public Camera3D {
 public:
  // The view window is scaleX / 2.5 by scaleY / 1.8 world units at distance `near`; it maps onto
  // the pixels centreX +- scaleX, centreY +- scaleY.
  Projector(const Vector3D& right, const Vector3D& up, const Vector3D& forward,
            const Vertex3D& position, float near, int scaleX, int scaleY, int centreX, int centreY);

  // Clip space to pixels and back, in place; z is kept.
  void Project(Vertex3D& p) override;
  void Unproject(Vertex3D& p) override;

  // kx * Near becomes the horizontal focal length in pixels (ky * Near the vertical one).
  virtual void SetViewScale(float kx, float ky);

  // Truncates the polygon (clipped first unless `inside`) to ScreenPoints, closed: entry n
  // repeats entry 0. Answers the number of points, 0 when nothing is to be drawn. When the
  // polygon is clipped, *attributes (if given) is redirected to the interpolated attributes and
  // *clipped (if given) to the clipped vertices; both stay valid until the next clip.
  virtual unsigned ClipToScreen(const int* indices, unsigned n, int inside,
                                const std::uint8_t** attributes, int attributeSize,
                                Vertex3D** clipped);

  void DrawPolygon(const int* indices, const std::uint8_t* record, int inside) override;

  // The frame the next RenderPolygons draws into; a frame with no address draws nothing.
  void SetFrameTarget(const display::FrameTarget& frame) { Frame = frame; }
  const display::FrameTarget& CurrentFrameTarget() const { return Frame; }

  const ScreenPoint* GetScreenPoints() const { return ScreenPoints.get(); }
  unsigned ScreenPointCapacity() const { return ScreenCapacity; }
  int GetCentreX() const { return CentreX; }
  int GetCentreY() const { return CentreY; }
  int GetScaleX() const { return ScaleX; }
  int GetScaleY() const { return ScaleY; }

 protected:
  // Room for n points and the closing one; false when it cannot be had.
  bool MakeRoom(unsigned n);
  // Fetches, clips, opens the texture and fills one textured record (types 4 to 7).
  void DrawTextured(const int* indices, unsigned n, const std::uint8_t* record, int inside);

  int CentreX;
  int CentreY;
  int ScaleX;
  int ScaleY;
  std::unique_ptr<ScreenPoint[]> ScreenPoints;
  unsigned ScreenCapacity = 0;  // points that fit, not counting the closing one
  // The clipped colours of a type 2 polygon, grown like ScreenPoints.
  std::unique_ptr<ColorRGB[]> Colours;
  unsigned ColourCapacity = 0;
  display::FrameTarget Frame;
};

}  // namespace gyrovue::render
