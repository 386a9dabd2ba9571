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
  // Distinct relations past this many are refused like a failed allocation: a stroke file of a
  // gigabyte could otherwise ask for tens of millions of them.
  static constexpr std::uint32_t kMaxRelations = 1'000'000;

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
  std::uint32_t AddStroke(const Vertex3D& start, const Vertex3D& end, const Vector3D& direction,
                          bool exclusive);
  // Replaces any earlier name. False for a bad index or when the copy (or, for the first name,
  // the index of names) cannot be made.
  bool NameStroke(std::uint32_t index, const char* name);
  // The lowest index whose name is exactly `name`, or 0.
  std::uint32_t FindStroke(const char* name);
  bool RelateByName(const char* first, const char* second);
  // Registers `second` as relative to `first`. A pair related before answers true and adds
  // nothing; false for a bad index, when memory runs out, or for a new pair past kMaxRelations.
  bool Relate(std::uint32_t first, std::uint32_t second);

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
  // The strokes of each name are a list in index order, found through a hash of the name; a
  // lookup goes to the head of its list at once however many strokes share the name.
  bool MakeNameIndex();
  std::uint32_t& BucketOf(const char* name);
  // The head of the list of strokes named `name`, 0 when none.
  std::uint32_t HeadOf(const char* name);
  void LinkName(std::uint32_t index);
  void UnlinkName(std::uint32_t index);
  // The relations made so far as (first << 32 | second) in an open-addressed table; 0 is free.
  bool RelationKnown(std::uint64_t key) const;
  bool RoomForRelation();
  void AddRelation(std::uint64_t key);

  std::unique_ptr<Stroke[]> strokes_;  // capacity + 1; entry 0 holds no stroke
  std::uint32_t capacity_ = 0;
  std::uint32_t count_ = 0;
  VertexTable* vertices_;
  VertexTable* normals_;
  imaging::PixmapStore* textureStore_;
  int shadingFormat_;
  int lastFlag_;
  std::unique_ptr<Transform3D> placement_;

  // The name index, made with the first name: the bucket heads and, per stroke, the next
  // stroke of its name, the previous one (for the head: the last one) and the next head in its
  // bucket.
  std::unique_ptr<std::uint32_t[]> nameBlock_;
  std::uint32_t* nameBuckets_ = nullptr;
  std::uint32_t* nameNext_ = nullptr;
  std::uint32_t* namePrev_ = nullptr;
  std::uint32_t* bucketNext_ = nullptr;
  std::uint32_t nameBucketMask_ = 0;

  std::unique_ptr<std::uint64_t[]> relationSlots_;
  std::uint32_t relationSlotCount_ = 0;  // a power of two, or 0
  std::uint32_t relationCount_ = 0;
};

}  // namespace gyrovue::geometry
