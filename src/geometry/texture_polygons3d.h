// The polygon mesh the scene draws: ColorPolygons3D with a front and a back texture per polygon,
// their coordinates and flags. Its Draw lights the mesh (when its shading method asks for it),
// decides per polygon which side is seen and submits coloured or textured records; the projector
// calls it back for the texture coordinates of the textured ones while the frame is rendered.
#pragma once

#include <cstdint>
#include <memory>

#include "geometry/color_polygons3d.h"
#include "render/textured_item.h"

namespace gyrovue::imaging {
class PixmapStore;
}  // namespace gyrovue::imaging

namespace gyrovue::geometry {

// Per-side texture flag bits.
inline constexpr std::uint8_t kTextureUnshaded = 0x01;
inline constexpr std::uint8_t kTextureZeroTransparent = 0x02;
inline constexpr std::uint8_t kTextureFlash = 0x04;  // front and back ids swap at every draw

// Layouts of the per-vertex shading data of textured records.
inline constexpr int kShadingFormatIntensity = 1;
inline constexpr int kShadingFormatRgb = 2;

// Texel coordinates of one polygon corner.
struct TexCoord {
  std::int32_t u = 0, v = 0;
};

class TexturePolygons3D : public ColorPolygons3D, public render::TexturedItem {
 public:
  // `textureStore` holds the texture ids and must outlive the object; `shadingFormat` is 1 or 2
  // (any other leaves the object invalid).
  TexturePolygons3D(std::uint32_t polygonCapacity, std::uint32_t verticesPerPolygon,
                    VertexTable& vertices, VertexTable& normals, VertexNormalTable& pairs,
                    Lights3D& lights, imaging::PixmapStore* textureStore, int shadingFormat,
                    std::unique_ptr<Transform3D> placement = nullptr);
  ~TexturePolygons3D() override;

  void GetTotals(int& itemsTotal, int& verticesTotal, int& verticesPerItem,
                 int& colorBytesPerItem) override;
  void Draw(render::Projector& projector, Transform3D& transform) override;
  const char* ClassName() override;
  int IsA(const char* name) override;

  // Sets both sides of polygon `index`: ids, flags (backFlags -1: the front flags) and `count`
  // coordinate pairs from each list. 0 for a bad or free index, or a count above
  // verticesPerPolygon.
  virtual int SetPolygonTexture(std::uint32_t index, std::uint32_t count, std::uint32_t frontId,
                                std::uint32_t backId, const TexCoord* front, const TexCoord* back,
                                std::uint8_t frontFlags, int backFlags);
  int GetTexturedVerticesRGB(int count, const render::TexturedItemHeader& header,
                             const std::uint8_t* perVertex, render::TextureChoice& choice,
                             const std::uint8_t** merged) override;
  int GetTexturedVerticesIntensity(int count, const render::TexturedItemHeader& header,
                                   const std::uint8_t* perVertex, render::TextureChoice& choice,
                                   const std::uint8_t** merged) override;
  // Flag outputs may be null.
  virtual int GetPolygonTexture(std::uint32_t index, std::uint32_t& frontId, std::uint32_t& backId,
                                std::uint8_t* frontFlags, std::uint8_t* backFlags);
  // 1: textures of visible polygons are brought into memory while drawing.
  virtual void SetRequestTextures(int request);

  int ShadingFormat() const { return shadingFormat_; }
  int ItemDataSize() const { return itemDataSize_; }
  // Coordinates of one side of a polygon (verticesPerPolygon pairs); the index must be valid.
  const TexCoord* TexCoords(std::uint32_t index, bool backSide) const;

 private:
  enum class Side { Front, Back };

  // Submits polygon i after lighting; the texture it asked for, or 0.
  void DrawLit(render::Projector& projector, std::uint32_t i);
  void DrawUnlit(render::Projector& projector, std::uint32_t i);
  // The texture of `side`, after the flash exchange that drawing it makes.
  std::uint32_t TakeTexture(std::uint32_t i, Side side, std::uint8_t& flags);
  // Assembles the header of a textured record in the item scratch.
  void BeginTexturedRecord(std::uint32_t i, std::uint32_t texture, std::uint8_t headerFlags);
  // Fills the polygon's index row after a successful AddPolygon and asks for its texture.
  void FinishRecord(render::Projector& projector, int* row, std::uint32_t texture);
  // Facing of every pair toward the camera, from the world positions just copied to the frame.
  bool MarkVisiblePairs(render::Projector& projector, const Vertex3D* worldVertices);
  void DiscardCopies();

  imaging::PixmapStore* textureStore_;
  std::unique_ptr<TexCoord[]> frontTexCoords_;
  std::unique_ptr<TexCoord[]> backTexCoords_;
  std::unique_ptr<std::uint32_t[]> frontTexture_;
  std::unique_ptr<std::uint32_t[]> backTexture_;
  std::unique_ptr<std::uint8_t[]> frontTextureFlags_;
  std::unique_ptr<std::uint8_t[]> backTextureFlags_;
  int shadingFormat_;
  int itemDataSize_ = 0;
  std::unique_ptr<std::uint8_t[]> itemScratch_;
  std::unique_ptr<render::IntensityVertexRecord[]> intensityMerge_;
  std::unique_ptr<render::RgbVertexRecord[]> rgbMerge_;
  int requestTextures_ = 0;

  // Working state of one Draw, kept between draws so a frame allocates only when the mesh grows.
  unsigned firstVertex_ = 0;
  std::unique_ptr<std::uint8_t[]> pairVisible_;
  std::uint32_t pairVisibleCapacity_ = 0;
  std::unique_ptr<Vertex3D[]> normalCopy_;
  std::uint32_t normalCopyCapacity_ = 0;
};

}  // namespace gyrovue::geometry
