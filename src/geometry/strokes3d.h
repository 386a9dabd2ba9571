// A set of line strokes between pairs of points, each with a direction, optionally named and
// related to one another by name. The strokes take room in the projector's frame like any item,
// but they contribute nothing to the picture.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/geometry_values.h"
#include "foundation/object3d.h"
#include "foundation/transform3d.h"
#include "foundation/vertex_tables.h"
#include "render/scene_item.h"

namespace gyrovue::imaging {
class PixmapStore;
}  // namespace gyrovue::imaging

namespace gyrovue::geometry {

// One entry of a stroke's relation list, newest first.
struct StrokeLink {
  std::uint32_t stroke = 0;
  std::unique_ptr<StrokeLink> next;
};

struct Stroke {
  Stroke() = default;
  ~Stroke();
  Stroke(const Stroke&) = delete;
  Stroke& operator=(const Stroke&) = delete;

  std::uint32_t start = 0;                 // vertex table index
  std::uint32_t end = 0;                   // vertex table index
  std::uint32_t direction = 0;             // normal table index
  std::unique_ptr<StrokeLink> referenced;  // strokes this one was registered as relative to
  std::unique_ptr<StrokeLink> dependents;  // strokes registered as relative to this one
  std::unique_ptr<char[]> name;
};

class Strokes3D : public Object3D, public render::SceneItem {
 public:
  // Larger sets are refused like a failed allocation, so that four projector vertices per
  // stroke always fit the totals.
  static constexpr std::uint32_t kMaxStrokes = std::uint32_t{1} << 24;

  // The tables and the store stay the creator's; a given `placement` becomes this object's.
  // `shadingFormat` and `lastFlag` are kept for the creator and change nothing here.
  Strokes3D(std::uint32_t capacity, VertexTable& vertices, VertexTable& normals,
            imaging::PixmapStore* textureStore, int shadingFormat, int lastFlag,
            std::unique_ptr<Transform3D> placement = nullptr);
  ~Strokes3D() override;

  ItemTotals GetTotals() override;
  // Reserves four projector vertices per stroke and submits nothing.
  void Draw(render::Projector& projector, Transform3D& transform) override;
  void ResetPlacement() override;
  // Keeps the caller's matrix selection.
  void ApplyTransform(Transform3D& transform) override;
  const char* ClassName() override;
  bool IsA(const char* name) override;

  // With `exclusive` 0 a start or end point equal to a stored one shares its slot; the direction
  // always gets a slot of its own. The new stroke's index, or 0 when a table or the set is full.
  virtual std::uint32_t AddStroke(const Vertex3D& start, const Vertex3D& end,
                                  const Vector3D& direction, bool exclusive);
  // Replaces any earlier name. False for a bad index or when the copy cannot be made.
  virtual bool NameStroke(std::uint32_t index, const char* name);
  // The lowest index whose name is exactly `name`, or 0.
  virtual std::uint32_t FindStroke(const char* name);
  virtual bool RelateByName(const char* first, const char* second);
  // Registers `second` as relative to `first`; relating a pair again adds entries again.
  virtual bool Relate(std::uint32_t first, std::uint32_t second);

  // Null for 0 and for indices above Count().
  const Stroke* StrokeAt(std::uint32_t index) const;
  std::uint32_t Count() const { return count_; }
  std::uint32_t Capacity() const { return capacity_; }
  imaging::PixmapStore* TextureStore() const { return textureStore_; }
  int ShadingFormat() const { return shadingFormat_; }
  int LastFlag() const { return lastFlag_; }

 private:
  // Discards the transformed copies of both tables.
  void DropTransformedCopies();

  std::unique_ptr<Stroke[]> strokes_;  // capacity + 1; entry 0 holds no stroke
  std::uint32_t capacity_ = 0;
  std::uint32_t count_ = 0;
  VertexTable* vertices_;
  VertexTable* normals_;
  imaging::PixmapStore* textureStore_;
  int shadingFormat_;
  int lastFlag_;
  std::unique_ptr<Transform3D> placement_;
};

}  // namespace gyrovue::geometry
