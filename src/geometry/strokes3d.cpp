#include "geometry/strokes3d.h"

#include <cstring>
#include <utility>

#include "foundation/allocation.h"
#include "render/projector.h"

namespace gyrovue::geometry {

namespace {

// Iterative, so that a stroke related a million times cannot exhaust the stack.
void FreeLinks(StrokeLink* link) {
  while (link != nullptr) {
    StrokeLink* next = link->next;
    delete link;
    link = next;
  }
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
    : vertices(&vertices),
      normals(&normals),
      textureStore(textureStore),
      shadingFormat(shadingFormat),
      lastFlag(lastFlag),
      placement(std::move(givenPlacement)) {
  if (!valid) return;
  valid = 0;
  if (!placement) {
    placement.reset(TryNew<Transform3D>());
    if (!placement) return;
  }
  if (capacity > kMaxStrokes) return;
  strokes.reset(TryNewArray<Stroke>(std::size_t{capacity} + 1));
  if (!strokes) return;
  this->capacity = capacity;
  valid = 1;
}

Strokes3D::~Strokes3D() = default;

void Strokes3D::GetTotals(int& AItemsTotal, int& AVerticesTotal, int& AVerticesPerItem,
                          int& AColorBytesPerItem) {
  // count <= kMaxStrokes, so four times it fits an int.
  AItemsTotal = static_cast<int>(count);
  AVerticesTotal = static_cast<int>(4 * count);
  AVerticesPerItem = 4;
  AColorBytesPerItem = 12;
}

void Strokes3D::DropTransformedCopies() {
  vertices->MakeTransformedCopy(nullptr);
  normals->MakeTransformedCopy(nullptr);
}

void Strokes3D::Draw(render::Projector& projector, Transform3D& transform) {
  if (!valid) return;
  transform.SelectMatrix(0);
  const int verticesCopied = vertices->MakeTransformedCopy(&transform);
  transform.SelectMatrix(2);
  const int normalsCopied = verticesCopied ? normals->MakeTransformedCopy(&transform) : 0;
  transform.SelectMatrix(0);
  if (!verticesCopied || !normalsCopied) {
    DropTransformedCopies();
    return;
  }
  // The reserved vertices are left as they are: no record ever refers to them.
  std::uint32_t first = 0;
  projector.ReserveVertices(4 * count, first);
  DropTransformedCopies();
}

void Strokes3D::ResetPlacement() {
  Object3D::ResetPlacement();
  if (placement) placement->Reset();
}

void Strokes3D::ApplyTransform(Transform3D& transform) {
  const int selected = transform.SelectedMatrix();
  Object3D::ApplyTransform(transform);
  transform.SelectMatrix(0);
  vertices->Transform(transform);
  transform.SelectMatrix(2);
  normals->Transform(transform);
  transform.SelectMatrix(selected);
}

const char* Strokes3D::ClassName() {
  return "Strokes3D";
}

int Strokes3D::IsA(const char* name) {
  if (name != nullptr && std::strcmp(name, "Strokes3D") == 0) return 1;
  return Object3D::IsA(name);
}

std::uint32_t Strokes3D::AddStroke(const Vertex3D& start, const Vertex3D& end,
                                   const Vector3D& direction, int exclusive) {
  if (!valid || count >= capacity) return 0;
  const std::uint32_t startIndex = vertices->AddVertex(start, exclusive);
  const std::uint32_t endIndex = startIndex ? vertices->AddVertex(end, exclusive) : 0;
  const std::uint32_t directionIndex = endIndex ? normals->AddVertex(AsVertex(direction), 1) : 0;
  if (directionIndex == 0) {
    if (endIndex) vertices->ReleaseVertex(endIndex);
    if (startIndex) vertices->ReleaseVertex(startIndex);
    return 0;
  }
  Stroke& stroke = strokes[count + 1];
  stroke.start = startIndex;
  stroke.end = endIndex;
  stroke.direction = directionIndex;
  return ++count;
}

int Strokes3D::NameStroke(std::uint32_t index, const char* name) {
  if (!valid || index == 0 || index > count || name == nullptr) return 0;
  const std::size_t length = std::strlen(name);
  std::unique_ptr<char[]> copy(TryNewArray<char>(length + 1));
  if (!copy) return 0;
  std::memcpy(copy.get(), name, length + 1);
  strokes[index].name = std::move(copy);
  return 1;
}

std::uint32_t Strokes3D::FindStroke(const char* name) {
  if (!valid || name == nullptr) return 0;
  for (std::uint32_t i = 1; i <= count; ++i) {
    const char* own = strokes[i].name.get();
    if (own != nullptr && std::strcmp(own, name) == 0) return i;
  }
  return 0;
}

int Strokes3D::RelateByName(const char* first, const char* second) {
  return Relate(FindStroke(first), FindStroke(second));
}

int Strokes3D::Relate(std::uint32_t first, std::uint32_t second) {
  if (!valid || first == 0 || first > count || second == 0 || second > count) return 0;
  StrokeLink* dependent = TryNew<StrokeLink>();
  if (dependent == nullptr) return 0;
  StrokeLink* reference = TryNew<StrokeLink>();
  if (reference == nullptr) {
    delete dependent;
    return 0;
  }
  dependent->stroke = second;
  dependent->next = strokes[first].dependents;
  strokes[first].dependents = dependent;
  reference->stroke = first;
  reference->next = strokes[second].referenced;
  strokes[second].referenced = reference;
  return 1;
}

const Stroke* Strokes3D::StrokeAt(std::uint32_t index) const {
  if (!strokes || index == 0 || index > count) return nullptr;
  return &strokes[index];
}

}  // namespace gyrovue::geometry
