#include "geometry/strokes3d.h"

#include <cstring>
#include <utility>

#include "foundation/allocation.h"
#include "render/projector.h"

namespace gyrovue::geometry {

namespace {

// Iterative, so that a stroke related a million times cannot exhaust the stack.
void FreeLinks(std::unique_ptr<StrokeLink>& list) {
  std::unique_ptr<StrokeLink> link = std::move(list);
  while (link != nullptr)
    link = std::move(link->next);
}

Vertex3D AsVertex(const Vector3D& v) {
  return Vertex3D{v.x, v.y, v.z};
}

}  // namespace

Stroke::~Stroke() {
  FreeLinks(referenced);
  FreeLinks(dependents);
}

Strokes3D::Strokes3D(std::uint32_t capacity, VertexTable& vertices, VertexTable& normals,
                     imaging::PixmapStore* textureStore, int shadingFormat, int lastFlag,
                     std::unique_ptr<Transform3D> givenPlacement)
    : vertices_(&vertices),
      normals_(&normals),
      textureStore_(textureStore),
      shadingFormat_(shadingFormat),
      lastFlag_(lastFlag),
      placement_(std::move(givenPlacement)) {
  if (!valid_) return;
  valid_ = false;
  if (!placement_) {
    placement_.reset(TryNew<Transform3D>());
    if (!placement_) return;
  }
  if (capacity > kMaxStrokes) return;
  strokes_.reset(TryNewArray<Stroke>(std::size_t{capacity} + 1));
  if (!strokes_) return;
  this->capacity_ = capacity;
  valid_ = true;
}

Strokes3D::~Strokes3D() = default;

ItemTotals Strokes3D::GetTotals() {
  // count_ <= kMaxStrokes, so four times it fits an int.
  return ItemTotals{static_cast<int>(count_), static_cast<int>(4 * count_), 4, 12};
}

void Strokes3D::DropTransformedCopies() {
  vertices_->MakeTransformedCopy(nullptr);
  normals_->MakeTransformedCopy(nullptr);
}

void Strokes3D::Draw(render::Projector& projector, Transform3D& transform) {
  if (!valid_) return;
  transform.SelectMatrix(Transform3D::Matrix::kPoints);
  const int verticesCopied = vertices_->MakeTransformedCopy(&transform);
  transform.SelectMatrix(Transform3D::Matrix::kNormals);
  const int normalsCopied = verticesCopied ? normals_->MakeTransformedCopy(&transform) : 0;
  transform.SelectMatrix(Transform3D::Matrix::kPoints);
  if (!verticesCopied || !normalsCopied) {
    DropTransformedCopies();
    return;
  }
  // The reserved vertices are left as they are: no record ever refers to them.
  std::uint32_t first = 0;
  projector.Polygons().ReserveVertices(4 * count_, first);
  DropTransformedCopies();
}

void Strokes3D::ResetPlacement() {
  Object3D::ResetPlacement();
  if (placement_) placement_->Reset();
}

void Strokes3D::ApplyTransform(Transform3D& transform) {
  const Transform3D::Matrix selected = transform.SelectedMatrix();
  Object3D::ApplyTransform(transform);
  transform.SelectMatrix(Transform3D::Matrix::kPoints);
  vertices_->Transform(transform);
  transform.SelectMatrix(Transform3D::Matrix::kNormals);
  normals_->Transform(transform);
  transform.SelectMatrix(selected);
}

const char* Strokes3D::ClassName() {
  return "Strokes3D";
}

bool Strokes3D::IsA(const char* name) {
  if (name != nullptr && std::strcmp(name, "Strokes3D") == 0) return true;
  return Object3D::IsA(name);
}

std::uint32_t Strokes3D::AddStroke(const Vertex3D& start, const Vertex3D& end,
                                   const Vector3D& direction, bool exclusive) {
  if (!valid_ || count_ >= capacity_) return 0;
  const std::uint32_t startIndex = vertices_->AddVertex(start, exclusive);
  const std::uint32_t endIndex = startIndex ? vertices_->AddVertex(end, exclusive) : 0;
  const std::uint32_t directionIndex = endIndex ? normals_->AddVertex(AsVertex(direction), 1) : 0;
  if (directionIndex == 0) {
    if (endIndex) vertices_->ReleaseVertex(endIndex);
    if (startIndex) vertices_->ReleaseVertex(startIndex);
    return 0;
  }
  Stroke& stroke = strokes_[count_ + 1];
  stroke.start = startIndex;
  stroke.end = endIndex;
  stroke.direction = directionIndex;
  return ++count_;
}

bool Strokes3D::NameStroke(std::uint32_t index, const char* name) {
  if (!valid_ || index == 0 || index > count_ || name == nullptr) return false;
  const std::size_t length = std::strlen(name);
  std::unique_ptr<char[]> copy(TryNewArray<char>(length + 1));
  if (!copy) return false;
  std::memcpy(copy.get(), name, length + 1);
  strokes_[index].name = std::move(copy);
  return true;
}

std::uint32_t Strokes3D::FindStroke(const char* name) {
  if (!valid_ || name == nullptr) return 0;
  for (std::uint32_t i = 1; i <= count_; ++i) {
    const char* own = strokes_[i].name.get();
    if (own != nullptr && std::strcmp(own, name) == 0) return i;
  }
  return 0;
}

bool Strokes3D::RelateByName(const char* first, const char* second) {
  return Relate(FindStroke(first), FindStroke(second));
}

bool Strokes3D::Relate(std::uint32_t first, std::uint32_t second) {
  if (!valid_ || first == 0 || first > count_ || second == 0 || second > count_) return false;
  std::unique_ptr<StrokeLink> dependent(TryNew<StrokeLink>());
  if (dependent == nullptr) return false;
  std::unique_ptr<StrokeLink> reference(TryNew<StrokeLink>());
  if (reference == nullptr) return false;
  dependent->stroke = second;
  dependent->next = std::move(strokes_[first].dependents);
  strokes_[first].dependents = std::move(dependent);
  reference->stroke = first;
  reference->next = std::move(strokes_[second].referenced);
  strokes_[second].referenced = std::move(reference);
  return true;
}

const Stroke* Strokes3D::StrokeAt(std::uint32_t index) const {
  if (!strokes_ || index == 0 || index > count_) return nullptr;
  return &strokes_[index];
}

}  // namespace gyrovue::geometry
