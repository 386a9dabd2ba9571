// What a textured item hands the projector in its polygon records, and the call-backs by which the
// projector asks it for texture coordinates and texels while the frame is rendered. Render knows
// textured items and their textures only through this interface, so it never depends on the mesh
// classes or the texture stores.
//
// A record is a type byte followed by attribute bytes; the attribute bytes are unaligned, so every
// structure below is read and written with memcpy (ReadTexturedItemHeader,
// WriteTexturedItemHeader).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/flag_set.h"
#include "foundation/geometry_values.h"
#include "render/frame_polygon_list.h"
#include "render/texture_view.h"

namespace gyrovue::render {

class TexturedItem;

// Header flags of a textured record.
enum class HeaderFlag : std::uint8_t {
  BackSide = 0x01,     // the polygon's back side is shown
  Unshaded = 0x02,     // no per-vertex shading data follows
  Transparent = 0x04,  // texel value 0 is transparent
};
using HeaderFlags = FlagSet<HeaderFlag>;

// Start of the attribute bytes of the textured record types. A 64-bit pointer does not fit the 12
// bytes a 32-bit build would use, so the header is 24 bytes here; the texture the item chose when
// it submitted the record travels with it, so that the texture drawn is the one the item asked
// for.
struct TexturedItemHeader {
  TexturedItem* object = nullptr;  // offset 0: the item the projector calls back
  std::int32_t polygon = 0;        // offset 8: index in the item's polygon table, from 1
  std::uint32_t texture = 0;       // offset 12: texture id in the item's store, 0 for none
  HeaderFlags flags;               // offset 16
  std::uint8_t spare[7] = {0, 0, 0, 0, 0, 0, 0};
};
static_assert(sizeof(TexturedItemHeader) == 24);
static_assert(offsetof(TexturedItemHeader, flags) == 16 && sizeof(HeaderFlags) == 1,
              "the flags and the spare bytes end the header");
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

// Attribute bytes a textured item reports per record (colourBytesPerItem) and passes to every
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

// Field by field at the header's offsets, the spare bytes 0: a header built whole on the stack and
// copied out is read back in words its flag byte was just written into, which stalls once per
// polygon on the textured meshes' path.
inline void WriteTexturedItemHeader(TexturedItem* object, std::int32_t polygon,
                                    std::uint32_t texture, HeaderFlags flags,
                                    std::uint8_t* attributes) {
  // The flags byte first, then the spare bytes.
  std::uint64_t flagWord = flags.ToBits();
  if constexpr (std::endian::native == std::endian::big) flagWord <<= 56;
  // NOLINTNEXTLINE(bugprone-sizeof-expression): the pointer's own bytes are the header's field
  std::memcpy(attributes + offsetof(TexturedItemHeader, object), &object, sizeof object);
  std::memcpy(attributes + offsetof(TexturedItemHeader, polygon), &polygon, sizeof polygon);
  std::memcpy(attributes + offsetof(TexturedItemHeader, texture), &texture, sizeof texture);
  std::memcpy(attributes + offsetof(TexturedItemHeader, flags), &flagWord, sizeof flagWord);
}

inline void WriteTexturedItemHeader(const TexturedItemHeader& header, std::uint8_t* attributes) {
  WriteTexturedItemHeader(header.object, header.polygon, header.texture, header.flags, attributes);
}

// Implemented by the textured mesh, called by the projector while it draws the textured record
// types, in this order for each polygon: its vertex records, then (once the polygon is known to
// reach the screen) its texture, which is marked drawn when the polygon is filled and released
// after. What HoldTexture holds depends on the header's texture id alone, so the projector may
// keep a held texture for later polygons of the same item and texture id and release it once
// they are filled (marking it drawn once). Vertex call-backs get the number of vertices of the
// polygon, the record's header and its per-vertex area (unaligned, inside the record, null when the
// record has no room for it); they answer true with `*merged` pointing at `count` merged vertex
// records that stay valid until the item's next call-back, or false when the polygon cannot be
// textured (it is then skipped).
class TexturedItem {
 public:
  // RgbVertexRecord (24 bytes) per vertex.
  virtual bool GetTexturedVerticesRGB(int count, const TexturedItemHeader& header,
                                      const std::uint8_t* perVertex,
                                      const std::uint8_t** merged) = 0;
  // IntensityVertexRecord (16 bytes) per vertex.
  virtual bool GetTexturedVerticesIntensity(int count, const TexturedItemHeader& header,
                                            const std::uint8_t* perVertex,
                                            const std::uint8_t** merged) = 0;
  // The texels of the record's texture, held until ReleaseTexture; nothing held when the texture
  // cannot be drawn (missing, not in memory, or not rows of 5-6-5 texels).
  virtual HeldTexture HoldTexture(const TexturedItemHeader& header) = 0;
  // A polygon with the held texture was filled.
  virtual void MarkTextureDrawn(std::uint32_t token) = 0;
  virtual void ReleaseTexture(std::uint32_t token) = 0;

 protected:
  TexturedItem() = default;
  ~TexturedItem() = default;
  TexturedItem(const TexturedItem&) = default;
  TexturedItem& operator=(const TexturedItem&) = default;
};

}  // namespace gyrovue::render
