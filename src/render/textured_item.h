// What a scene item hands the projector in its polygon records, and the call-back by which the
// projector asks a textured item for its texture coordinates while the frame is rendered. Render
// knows textured items only through this interface, so it never depends on the mesh classes.
//
// A record is a type byte followed by attribute bytes; the attribute bytes are unaligned, so every
// structure below is read and written with memcpy (ReadTexturedItemHeader,
// WriteTexturedItemHeader).
#pragma once

#include <cstdint>
#include <cstring>

#include "foundation/geometry_values.h"

namespace gyrovue::imaging {
class PixmapStore;
}  // namespace gyrovue::imaging

namespace gyrovue::render {

// Record types and the attribute bytes that follow the type byte.
inline constexpr std::uint8_t kRecordFlat = 1;               // one ColorRGB
inline constexpr std::uint8_t kRecordColourPerVertex = 2;    // one ColorRGB per vertex, row order
inline constexpr std::uint8_t kRecordIntensityShaded = 4;    // header + IntensityShading per vertex
inline constexpr std::uint8_t kRecordRgbShaded = 5;          // header + RgbShading per vertex
inline constexpr std::uint8_t kRecordIntensityUnshaded = 6;  // header (room for IntensityShading)
inline constexpr std::uint8_t kRecordRgbUnshaded = 7;        // header (room for RgbShading)
inline constexpr std::uint8_t kRecordOutline = 8;            // no attribute bytes

class TexturedItem;

// Header flag bits.
inline constexpr std::uint8_t kHeaderBackSide = 0x01;     // the polygon's back side is shown
inline constexpr std::uint8_t kHeaderUnshaded = 0x02;     // no per-vertex shading data follows
inline constexpr std::uint8_t kHeaderTransparent = 0x04;  // texel value 0 is transparent

// Start of the attribute bytes of types 4 to 7. A 64-bit pointer does not fit the 12 bytes a
// 32-bit build would use, so the header is 24 bytes here; the texture the item chose when it
// submitted the record travels with it, so that the texture drawn is the one the item asked for.
struct TexturedItemHeader {
  TexturedItem* object = nullptr;  // offset 0: the item the projector calls back
  std::int32_t polygon = 0;        // offset 8: index in the item's polygon table, from 1
  std::uint32_t texture = 0;       // offset 12: texture id in the item's store, 0 for none
  std::uint8_t flags = 0;          // offset 16: kHeader* bits
  std::uint8_t spare[7] = {0, 0, 0, 0, 0, 0, 0};
};
static_assert(sizeof(TexturedItemHeader) == 24);
inline constexpr unsigned kTexturedItemHeaderBytes = sizeof(TexturedItemHeader);

// Per-vertex shading data the item writes after the header (types 4 and 5), in index-row order.
struct IntensityShading {
  std::int32_t intensity = 256;  // 0 to 1023, 256: the texel unchanged
  std::int32_t specular = 0;     // 32 x the mean of the highlight's channels
};
static_assert(sizeof(IntensityShading) == 8);

struct RgbShading {
  std::int32_t red = 256, green = 256, blue = 256;  // channel factors x 256
  ColorRGB specular;
  std::uint8_t spare = 0;
};
static_assert(sizeof(RgbShading) == 16);

// Merged vertex records the item answers: its texture coordinates (in texels) followed by the
// record's shading data. 16 bytes for types 4 and 6, 24 bytes for types 5 and 7.
struct IntensityVertexRecord {
  std::int32_t u = 0, v = 0;
  std::int32_t intensity = 256;
  std::int32_t specular = 0;
};
static_assert(sizeof(IntensityVertexRecord) == 16);

struct RgbVertexRecord {
  std::int32_t u = 0, v = 0;
  std::int32_t red = 256, green = 256, blue = 256;
  ColorRGB specular;
  std::uint8_t spare = 0;
};
static_assert(sizeof(RgbVertexRecord) == 24);

// Attribute bytes a textured item reports per record (AColorBytesPerItem) and passes to every
// AddPolygon: a header plus room for `verticesPerItem` shading records, whatever the polygon uses.
inline constexpr unsigned TexturedAttributeBytes(bool rgbShading, unsigned verticesPerItem) {
  return kTexturedItemHeaderBytes +
         verticesPerItem * (rgbShading ? sizeof(RgbShading) : sizeof(IntensityShading));
}

inline TexturedItemHeader ReadTexturedItemHeader(const std::uint8_t* attributes) {
  TexturedItemHeader header;
  std::memcpy(&header, attributes, sizeof header);
  return header;
}

inline void WriteTexturedItemHeader(const TexturedItemHeader& header, std::uint8_t* attributes) {
  std::memcpy(attributes, &header, sizeof header);
}

// The texture a call-back answers: the store that holds it and its id there.
struct TextureChoice {
  imaging::PixmapStore* store = nullptr;
  std::uint32_t texture = 0;
};

// Implemented by the textured mesh. Called by the projector while it renders records of types
// 4 to 7, with the number of vertices of the polygon, the record's header and its per-vertex area
// (unaligned, inside the record). The item answers 1 with `choice` filled and `*merged` pointing at
// `count` merged vertex records that stay valid until its next call-back, or 0 when the polygon
// cannot be textured (it is then skipped).
class TexturedItem {
 public:
  // Types 5 and 7: RgbVertexRecord (24 bytes) per vertex.
  virtual int GetTexturedVerticesRGB(int count, const TexturedItemHeader& header,
                                     const std::uint8_t* perVertex, TextureChoice& choice,
                                     const std::uint8_t** merged) = 0;
  // Types 4 and 6: IntensityVertexRecord (16 bytes) per vertex.
  virtual int GetTexturedVerticesIntensity(int count, const TexturedItemHeader& header,
                                           const std::uint8_t* perVertex, TextureChoice& choice,
                                           const std::uint8_t** merged) = 0;

 protected:
  TexturedItem() = default;
  ~TexturedItem() = default;
  TexturedItem(const TexturedItem&) = default;
  TexturedItem& operator=(const TexturedItem&) = default;
};

}  // namespace gyrovue::render
