// What the rasterizer reads from a texture: 5-6-5 texels, `width` per row, rows contiguous; and
// the hold that keeps them in place while a frame is drawn with them.
#pragma once

#include <cstdint>

namespace gyrovue::render {

struct TextureView {
  const std::uint16_t* texels = nullptr;
  int width = 0;
  int height = 0;

  // An empty or missing texture draws nothing: there is no texel to wrap onto.
  bool Usable() const { return texels != nullptr && width > 0 && height > 0; }
};

// A texture view whose texels stay in place until the holder is given `token` back. Several may be
// held at once.
struct HeldTexture {
  TextureView view;
  std::uint32_t token = 0;  // 0: nothing is held
  // Nothing is held only because of the textures held now: with them released, there would be
  // room for this one.
  bool holdsInWay = false;

  bool Held() const { return token != 0; }
};

// Texel value 0 is the transparent value.
inline constexpr std::uint16_t kTransparentTexel = 0;

}  // namespace gyrovue::render
