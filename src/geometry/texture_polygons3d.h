// The polygon mesh the scene draws: ColorPolygons3D with a front and a back texture per polygon,
// their coordinates and flags. Its Draw lights the mesh (when its shading method asks for it),
// decides per polygon which side is seen and submits coloured or textured records; the projector
// calls it back for the texture coordinates of the textured ones while the frame is rendered.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "foundation/flag_set.h"
#include "geometry/color_polygons3d.h"
#include "render/raster_types.h"
#include "render/scene_item.h"
#include "render/textured_item.h"

namespace gyrovue::imaging {
class PixmapStore;
}  // namespace gyrovue::imaging

namespace gyrovue::geometry {

// Per-side texture flags.
enum class TextureFlag : std::uint8_t {
  Unshaded = 0x01,
  ZeroTransparent = 0x02,
  Flash = 0x04,  // front and back ids swap at every draw
};
using TextureFlags = FlagSet<TextureFlag>;
inline constexpr TextureFlags kTextureUnshaded{TextureFlag::Unshaded};
inline constexpr TextureFlags kTextureZeroTransparent{TextureFlag::ZeroTransparent};
inline constexpr TextureFlags kTextureFlash{TextureFlag::Flash};

// Layouts of the per-vertex shading data of textured records.
inline constexpr int kShadingFormatIntensity = 1;
inline constexpr int kShadingFormatRgb = 2;

// Texel coordinates of one polygon corner.
struct TexCoord {
  std::int32_t u = 0, v = 0;
};

class TexturePolygons3D : public ColorPolygons3D,
                          public render::SceneItem,
                          public render::TexturedItem {
 public:
  // `textureStore` holds the texture ids and must outlive the object; `shadingFormat` is 1 or 2
  // (any other leaves the object invalid).
  TexturePolygons3D(std::uint32_t polygonCapacity, std::uint32_t verticesPerPolygon,
                    VertexTable& vertices, VertexTable& normals, VertexNormalTable& pairs,
                    Lights3D& lights, imaging::PixmapStore* textureStore, int shadingFormat,
                    std::unique_ptr<Transform3D> placement = nullptr);
  ~TexturePolygons3D() override;

  ItemTotals GetTotals() override;
  void Draw(render::Projector& projector, Transform3D& transform) override;
  const char* ClassName() override;
  bool IsA(const char* name) override;

  // Sets both sides of polygon `index`: ids, flags (no back flags: the front flags) and `count`
  // coordinate pairs from each list. False for a bad or free index, or a count above
  // verticesPerPolygon.
  bool SetPolygonTexture(std::uint32_t index, std::uint32_t count, std::uint32_t frontId,
                         std::uint32_t backId, const TexCoord* front, const TexCoord* back,
                         TextureFlags frontFlags, std::optional<TextureFlags> backFlags);
  bool GetTexturedVerticesRGB(int count, const render::TexturedItemHeader& header,
                              const std::uint8_t* perVertex, const std::uint8_t** merged) override;
  bool GetTexturedVerticesIntensity(int count, const render::TexturedItemHeader& header,
                                    const std::uint8_t* perVertex,
                                    const std::uint8_t** merged) override;
  // Holds the texture through the store's pixel holds; the token is the image id.
  render::HeldTexture HoldTexture(const render::TexturedItemHeader& header) override;
  void MarkTextureDrawn(std::uint32_t token) override;
  void ReleaseTexture(std::uint32_t token) override;
  // Flag outputs may be null.
  bool GetPolygonTexture(std::uint32_t index, std::uint32_t& frontId, std::uint32_t& backId,
                         TextureFlags* frontFlags, TextureFlags* backFlags);
  // True: textures of visible polygons are brought into memory while drawing.
  void SetRequestTextures(bool request);

  int ShadingFormat() const { return shadingFormat_; }
  int ItemDataSize() const { return itemDataSize_; }
  // Coordinates of one side of a polygon (verticesPerPolygon pairs); the index must be valid.
  const TexCoord* TexCoords(std::uint32_t index, bool backSide) const;

 private:
  enum class Side { Front, Back };

  // Transforms the tables for this draw and copies the vertices into the frame; null when either
  // cannot be done. `use` receives the vertex table's use map.
  Vertex3D* CopyToFrame(render::Projector& projector, Transform3D& transform,
                        const std::uint8_t*& use);
  // Lights the mesh and submits every polygon; false when the lighting buffers cannot be had.
  bool DrawAllLit(render::Projector& projector);
  // Submits polygon i after lighting.
  void DrawLit(render::Projector& projector, std::uint32_t i);
  void DrawUnlit(render::Projector& projector, std::uint32_t i);
  // Polygon i's record with its lit texture; null when the frame is full.
  int* AddLitTextured(render::Projector& projector, std::uint32_t i, Side side,
                      std::uint32_t texture, TextureFlags flags);
  // Polygon i's record with its lit vertex colours, when its side is drawn.
  int* AddLitColoured(render::Projector& projector, std::uint32_t i, Side side);
  // Writes the per-vertex shading of the pairs in the item scratch, behind the header.
  void WriteShading(const std::uint32_t* pairList, bool intensity);
  // Whether any corner of polygon i faces the camera (unlit drawing).
  bool AnyPairVisible(const std::uint32_t* pairList) const;
  // The texture of `side`, after the flash exchange that drawing it makes.
  std::uint32_t TakeTexture(std::uint32_t i, Side side, TextureFlags& flags);
  // Assembles the header of a textured record in the item scratch.
  void BeginTexturedRecord(std::uint32_t i, std::uint32_t texture, render::HeaderFlags flags);
  render::RecordType TexturedRecordType(bool shaded) const;
  // Fills the polygon's index row after a successful AddPolygon and asks for its texture.
  void FinishRecord(render::Projector& projector, int* row, std::uint32_t texture);
  // Facing of every pair toward the camera, from the world positions just copied to the frame.
  bool MarkVisiblePairs(render::Projector& projector, const Vertex3D* worldVertices);
  void DiscardCopies();
  // Merged vertex records of polygon header.polygon; false when the header names no polygon.
  template <class Record, class Shading>
  bool Merge(int count, const render::TexturedItemHeader& header, const std::uint8_t* perVertex,
             Record* merged);

  imaging::PixmapStore* textureStore_;
  std::unique_ptr<TexCoord[]> frontTexCoords_;
  std::unique_ptr<TexCoord[]> backTexCoords_;
  std::unique_ptr<std::uint32_t[]> frontTexture_;
  std::unique_ptr<std::uint32_t[]> backTexture_;
  std::unique_ptr<TextureFlags[]> frontTextureFlags_;
  std::unique_ptr<TextureFlags[]> backTextureFlags_;
  int shadingFormat_;
  int itemDataSize_ = 0;
  std::unique_ptr<std::uint8_t[]> itemScratch_;
  std::unique_ptr<render::IntensityVertexRecord[]> intensityMerge_;
  std::unique_ptr<render::RgbVertexRecord[]> rgbMerge_;
  bool requestTextures_ = false;

  // Working state of one Draw, kept between draws so a frame allocates only when the mesh grows.
  unsigned firstVertex_ = 0;
  // The texture the last polygon of this Draw requested, when the store answered with its rows:
  // nothing touches the store between two polygons of one Draw, so asking again changes nothing.
  std::uint32_t requested_ = 0;
  std::unique_ptr<std::uint8_t[]> pairVisible_;
  std::uint32_t pairVisibleCapacity_ = 0;
  std::unique_ptr<Vertex3D[]> normalCopy_;
  std::uint32_t normalCopyCapacity_ = 0;
};

}  // namespace gyrovue::geometry
