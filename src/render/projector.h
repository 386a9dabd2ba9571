// The camera that draws: it holds the frame's polygon list, sorts it by depth, clips what crosses
// the view, truncates each polygon to integer screen points and hands it, as one screen polygon,
// to the rasterizer, which fills it into the frame target.
//
// Frame order: BeginFrame; each item reserves and fills vertices in Polygons(), ProjectReserved,
// and adds its records; RenderPolygons; EndFrame. Screen polygons and everything they point to
// stay valid until EndFrame.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "display/frame.h"
#include "render/camera3d.h"
#include "render/depth_sorter.h"
#include "render/frame_arena.h"
#include "render/frame_polygon_list.h"
#include "render/polygon_clipper.h"
#include "render/raster_types.h"
#include "render/screen_polygon.h"
#include "render/texture_view.h"

namespace gyrovue::render {

class BandWorkers;
class TexturedItem;
struct TexturedItemHeader;

// Derived from the camera rather than holding one: navigation, the scene and the lights take the
// viewer's pose as a Camera3D, and the screen mapping is the one thing the projector adds to it.
class Projector : public Camera3D {
 public:
  // The view window is scaleX / 2.5 by scaleY / 1.8 world units at distance `near`; it maps onto
  // the pixels centreX +- scaleX, centreY +- scaleY.
  Projector(const Vector3D& right, const Vector3D& up, const Vector3D& forward,
            const Vertex3D& position, float near, int scaleX, int scaleY, int centreX, int centreY);

  // Clip space to pixels and back, in place; z is kept.
  void Project(Vertex3D& p) const override;
  void Unproject(Vertex3D& p) const override;

  // kx * Near becomes the horizontal focal length in pixels (ky * Near the vertical one).
  void SetViewScale(float kx, float ky);

  // FramePolygonList::Begin for this frame; false when nothing may be drawn.
  bool BeginFrame(unsigned maxPolygons, unsigned maxVertices, unsigned rowLength,
                  int attributeBytes);
  FramePolygonList& Polygons() { return polygons_; }
  const FramePolygonList& Polygons() const { return polygons_; }
  // Projects the vertices reserved from `first` on through this camera.
  void ProjectReserved(unsigned first, const std::uint8_t* mask, const Transform3D* placement);
  // Culls, sorts by `mode` and draws every remaining polygon, farthest first. With `bands` of more
  // than one thread, the screen polygons are built here, in that order, their textures held, and
  // filled by the bands as they come; the textures are released once the bands are done. When a
  // texture cannot be held for the ones held already, the bands finish what they have, those
  // textures are released, and the rest of the frame is drawn here polygon by polygon, as
  // without bands. Either way the frame's pixels, and what the textured items are told, are the
  // same. With `clear`, the frame is first cleared to 0, in bands by the bands themselves.
  void RenderPolygons(SortMode mode, BandWorkers* bands = nullptr, bool clear = false);
  // Whether the last RenderPolygons drew its frame in bands.
  bool LastFrameInBands() const { return lastFrameInBands_; }
  // Frees the frame's polygon list and sort list; the storage of screen polygons and the clip
  // buffers are kept for the next frame.
  void EndFrame();

  // The frame the next RenderPolygons draws into; a frame with no address draws nothing.
  void SetFrameTarget(const display::FrameTarget& frame) { frame_ = frame; }
  const display::FrameTarget& CurrentFrameTarget() const { return frame_; }

  // Truncates the polygon (clipped first unless `inside`) to integer points in `out`, closed:
  // point count repeats point 0; the vertex attributes, clipped with it, go with them. Answers the
  // number of points, 0 when nothing is to be drawn. When the polygon was clipped, *clipped (if
  // given) points at the clipped vertices until the next clip.
  unsigned ClipToScreen(const int* indices, unsigned n, bool inside,
                        const VertexAttributes& attributes, ScreenPolygon& out,
                        const Vertex3D** clipped = nullptr);

  // Draws one sorted polygon: its screen polygon is built and filled into the frame.
  void DrawPolygon(const int* indices, const std::uint8_t* record, bool inside);

  int GetCentreX() const { return centreX_; }
  int GetCentreY() const { return centreY_; }
  int GetScaleX() const { return scaleX_; }
  int GetScaleY() const { return scaleY_; }
  // Bytes the frame's screen polygons hold, kept from frame to frame.
  std::size_t ScreenStorageReserved() const { return arena_.Reserved(); }

 private:
  // A texture held for a screen polygon, to be marked drawn and released once it is filled.
  struct PendingTexture {
    TexturedItem* item = nullptr;
    std::uint32_t token = 0;
  };

  // How long a texture held for a polygon is kept. Each texture is marked drawn when it is held
  // for a polygon that is then filled, so a texture kept for several polygons is marked once.
  enum class HoldReuse : std::uint8_t {
    kNone,   // released once its polygon is filled (DrawPolygon)
    kRun,    // kept while the polygons drawn one after another use it: released before any other
             // texture is asked for, so the store sees the holds and releases one thread drawing
             // polygon by polygon makes, less those that would end and begin again at once
    kFrame,  // kept until the bands are done: one hold per texture and frame
  };

  // A texture kept for the polygons after the one it was held for.
  struct KeptHold {
    TexturedItem* item = nullptr;
    std::uint32_t texture = 0;  // the header's texture id
    HeldTexture held;
  };
  // Lookup of the textures kept for the frame's bands; a texture whose slot another took is held
  // again (every hold is listed in held_ and released with the others).
  static constexpr std::size_t kKeptSlots = 64;

  // How building a screen polygon went.
  enum class Built : std::uint8_t {
    kPolygon,     // there is one to draw
    kNothing,     // nothing is to be drawn
    kHoldsInWay,  // its texture could be held only with the textures held now released
  };

  // A row of a polygon to draw: its first `n` indices; `checked` when the depth sort has already
  // checked them against the frame's vertices.
  struct Row {
    const int* indices = nullptr;
    unsigned n = 0;
    bool checked = false;
  };

  // The screen polygon of one record.
  Built BuildScreenPolygon(const Row& row, const std::uint8_t* record, bool inside,
                           ScreenPolygon& out, PendingTexture& texture);
  Built BuildTextured(const Row& row, const std::uint8_t* record, bool inside, ScreenPolygon& out,
                      PendingTexture& texture);
  // ClipToScreen of a row.
  unsigned ClipRow(const Row& row, bool inside, const VertexAttributes& attributes,
                   ScreenPolygon& out, const Vertex3D** clipped = nullptr);
  // The row of a sorted polygon.
  Row SortedRow(const SortEntry& entry) const;
  void DrawSorted(const SortEntry& entry);
  // Fills a built screen polygon and marks and releases a texture held for it alone.
  void FillBuilt(const ScreenPolygon& polygon, const PendingTexture& texture);
  // Builds the screen polygons in order and hands each to the bands, which draw it meanwhile;
  // false when the frame has to go on on this thread after all, from sorted[*resume] on.
  // With `clear`, the frame is cleared in any case, by the bands or, when they cannot be had,
  // here.
  bool DrawInBands(std::span<const SortEntry> sorted, BandWorkers& bands, bool clear,
                   std::size_t* resume);
  void ReleaseHeld();
  void ReleaseRun();
  // The texture of a textured record reaching the screen, held or reused as reuse_ says;
  // `pending` is set to what the caller releases once the polygon is filled (kNone only).
  HeldTexture HoldFor(TexturedItem* item, const TexturedItemHeader& header,
                      PendingTexture& pending);
  // Points and attributes in the frame's storage.
  bool StoreInside(const int* indices, unsigned n, const VertexAttributes& attributes,
                   ScreenPolygon& out);
  bool StoreClipped(const ClippedPolygon& clipped, int attributeSize, ScreenPolygon& out);
  const std::uint8_t* CopyAttributes(const std::uint8_t* bytes, unsigned n, int size);

  int centreX_;
  int centreY_;
  int scaleX_;
  int scaleY_;
  FramePolygonList polygons_;
  DepthSorter sorter_;
  PolygonClipper clipper_;
  FrameArena arena_;
  display::FrameTarget frame_;
  // The textures held while a frame is drawn in bands; the storage is kept from frame to frame.
  std::vector<PendingTexture> held_;
  std::array<KeptHold, kKeptSlots> kept_{};
  KeptHold run_;
  HoldReuse reuse_ = HoldReuse::kNone;
  bool lastFrameInBands_ = false;
};

}  // namespace gyrovue::render
