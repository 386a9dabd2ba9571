// What the peer renderer reads: the subset of the scene, model and texture files that
// scripts/make-bench-scenes writes. The reader is its own, small and strict: anything outside
// that subset is an error, so a scene the peer cannot draw exactly is never timed.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace gyrovue::peer {

struct Vec3 {
  float x = 0, y = 0, z = 0;
};

struct Corner {
  Vec3 position;  // in the world
  Vec3 normal;
  float u = 0, v = 0;  // texels
};

struct Quad {
  std::array<Corner, 4> corners;
  int texture = -1;  // index into PeerScene::textures, -1 for a flat colour
  std::array<std::uint8_t, 3> colour{};
};

// 5-6-5 texels, rows top first, as the viewer holds them.
struct Texture {
  std::string file;
  int width = 0, height = 0;
  std::vector<std::uint16_t> texels;
};

struct PeerScene {
  float fieldOfView = 26.0f;  // horizontal, degrees
  float heading = 0.0f;       // initial turn, degrees
  std::string placeFile;      // the model drawn: the place holding the start position
  std::vector<Quad> quads;
  std::vector<Texture> textures;
};

// Reads the scene file and the place holding `start`, with its textures. On failure answers
// false and says why.
bool ReadPeerScene(const std::string& path, const Vec3& start, PeerScene* scene,
                   std::string* error);

// The texture files, on their own (also used by the scene reader).
bool ReadHpc(const std::vector<std::uint8_t>& bytes, Texture* texture, std::string* error);
bool ReadPcx(const std::vector<std::uint8_t>& bytes, Texture* texture, std::string* error);

}  // namespace gyrovue::peer
