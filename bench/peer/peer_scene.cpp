/*
 * Turns a scene file into the quads and 5-6-5 textures of one model, picked by a start position.
 * ReadPeerScene splits the text into tokens, gathers settings and places, then hands the first
 * place in reach to ReadModel. That walks the model's records: a texture record sets the current
 * texture, and polygon records after it pick that index up from a shared ModelState. Failures
 * travel up as false with a message in `error`, and the scene may then be partly filled.
 */
#include "peer_scene.h"

#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>

namespace gyrovue::peer {
namespace {

// Checked before a texture is sized, so one texture holds at most 256 x 256 = 65536 texels.
constexpr int kMaxTextureSide = 256;

// False means the file could not be opened; an empty file is a success with no bytes.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Keeps the slash so that a file name can be appended directly: "a/b.txt" gives "a/", and a bare
// name gives an empty folder.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string Lower(std::string s) {
  // The cast to unsigned char matters: std::tolower is undefined for negative values, which bytes
  // above 127 can be in a plain char.
  for (char& c : s)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Whitespace-separated tokens; a token starting with "//" drops the rest of its line.
class Tokens {
 public:
  // Splits the whole text up front. Line ends are forgotten, so a record may run over several
  // lines. Only a leading "//" starts a comment; "a//b" stays one token.
  explicit Tokens(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      std::istringstream words(line);
      std::string word;
      while (words >> word) {
        if (word.rfind("//", 0) == 0) break;
        tokens_.push_back(word);
      }
    }
  }
  bool Done() const { return next_ >= tokens_.size(); }
  bool Word(std::string* out) {
    if (Done()) return false;
    *out = tokens_[next_++];
    return true;
  }
  // The token must be a number to its last character, so "1.5x" fails. from_chars also accepts
  // "inf" and "nan", which the finite test rejects. The token is used up even on failure.
  bool Number(float* out) {
    std::string w;
    if (!Word(&w)) return false;
    const char* end = w.data() + w.size();
    auto [ptr, ec] = std::from_chars(w.data(), end, *out);
    return ec == std::errc() && ptr == end && std::isfinite(*out);
  }
  // Stricter than Number: "3.0" fails because parsing stops at the point, and a value too large
  // for int fails through `ec`.
  bool Whole(int* out) {
    std::string w;
    if (!Word(&w)) return false;
    const char* end = w.data() + w.size();
    auto [ptr, ec] = std::from_chars(w.data(), end, *out);
    return ec == std::errc() && ptr == end;
  }

 private:
  std::vector<std::string> tokens_;
  std::size_t next_ = 0;
};

// Keeps the top 5, 6 and 5 bits of channels in 0..255: (255, 128, 8) gives 0xF800 | 0x0400 |
// 0x0001 = 0xFC01.
std::uint16_t Pack565(unsigned r, unsigned g, unsigned b) {
  return static_cast<std::uint16_t>(((r & 0xF8u) << 8) | ((g & 0xFCu) << 3) | (b >> 3));
}

bool CheckSide(int side) {
  return side >= 1 && side <= kMaxTextureSide;
}

// Low byte first and sign-extended, so FF FF reads as -1. The caller must have checked that at + 1
// is inside the data.
int LittleShort(const std::vector<std::uint8_t>& b, std::size_t at) {
  return static_cast<std::int16_t>(b[at] | (b[at + 1] << 8));
}

}  // namespace

bool ReadHpc(const std::vector<std::uint8_t>& bytes, Texture* texture, std::string* error) {
  // The comma form used throughout sets the message first and then returns false.
  if (bytes.size() < 4) return *error = "short HPC header", false;
  const int w = LittleShort(bytes, 0), h = LittleShort(bytes, 2);
  if (!CheckSide(w) || !CheckSide(h)) return *error = "bad HPC size", false;
  const std::size_t n = std::size_t(w) * std::size_t(h);
  // The exact match is what bounds the loop below: a 2 x 2 texture needs 4 + 2 * 4 = 12 bytes. The
  // texture is untouched until this check has passed.
  if (bytes.size() != 4 + 2 * n) return *error = "HPC file size does not match", false;
  texture->width = w;
  texture->height = h;
  texture->texels.resize(n);
  for (std::size_t i = 0; i < n; ++i)
    texture->texels[i] = static_cast<std::uint16_t>(bytes[4 + 2 * i] | (bytes[5 + 2 * i] << 8));
  return true;
}

namespace {

// Run-length decoding of one PCX scan line of `count` bytes; false when the data ends first.
bool DecodeLine(const std::vector<std::uint8_t>& b, std::size_t end, std::size_t* at, int count,
                std::vector<std::uint8_t>* out) {
  // The caller reuses one buffer per plane from row to row, so the previous row has to go.
  out->clear();
  while (static_cast<int>(out->size()) < count) {
    if (*at >= end) return false;
    std::uint8_t v = b[(*at)++];
    int run = 1;
    // Both top bits set mark a run whose length is in the low six bits: C5 20 gives five bytes of
    // 20. A literal of C0 or more therefore has to be stored as a run of one. A run of zero adds
    // nothing.
    if (v >= 0xC0) {
      if (*at >= end) return false;
      run = v & 0x3F;
      v = b[(*at)++];
    }
    out->insert(out->end(), static_cast<std::size_t>(run), v);
  }
  // A run that spills past the end of the line also fails, because runs may not continue into the
  // next line.
  return static_cast<int>(out->size()) == count;
}

}  // namespace

bool ReadPcx(const std::vector<std::uint8_t>& bytes, Texture* texture, std::string* error) {
  // The size test comes first, so the fixed header offsets read below are in range.
  if (bytes.size() < 128 || bytes[0] != 10 || bytes[2] != 1 || bytes[3] != 8)
    return *error = "not an 8-bit run-length PCX", false;
  // The header stores inclusive corners, so 0 to 63 is a width of 64.
  const int w = LittleShort(bytes, 8) - LittleShort(bytes, 4) + 1;
  const int h = LittleShort(bytes, 10) - LittleShort(bytes, 6) + 1;
  const int planes = bytes[65];
  const int perLine = LittleShort(bytes, 66);
  // A stored line may be longer than the picture is wide; the extra bytes are decoded to keep the
  // position right but not drawn.
  if (!CheckSide(w) || !CheckSide(h) || perLine < w || (planes != 1 && planes != 3))
    return *error = "PCX kind not read here", false;
  std::size_t end = bytes.size();
  if (planes == 1) {
    if (bytes.size() < 128 + 769 || bytes[bytes.size() - 769] != 12)
      return *error = "PCX palette missing", false;
    // The palette is a marker byte plus 256 * 3 colour bytes at the end of the file. Moving `end`
    // keeps the line decoder from reading it as picture data.
    end -= 769;
  }
  // Relies on `end` having been moved to the marker; the colours start one byte after it.
  const std::uint8_t* palette = planes == 1 ? bytes.data() + end + 1 : nullptr;
  texture->width = w;
  texture->height = h;
  texture->texels.resize(std::size_t(w) * std::size_t(h));
  std::size_t at = 128;
  std::vector<std::uint8_t> line[3];
  for (int y = 0; y < h; ++y) {
    // With three planes a row is stored as its whole red line, then green, then blue, so the
    // planes are decoded before a pixel can be packed.
    for (int p = 0; p < planes; ++p)
      if (!DecodeLine(bytes, end, &at, perLine, &line[p]))
        return *error = "PCX data ends early", false;
    for (int x = 0; x < w; ++x) {
      const std::size_t i = static_cast<std::size_t>(x);
      const std::uint8_t* c = planes == 1 ? palette + 3 * std::size_t{line[0][i]} : nullptr;
      texture->texels[std::size_t(y) * std::size_t(w) + i] =
          c ? Pack565(c[0], c[1], c[2]) : Pack565(line[0][i], line[1][i], line[2][i]);
    }
  }
  return true;
}

namespace {

// Carried from record to record within one model. `loaded` maps a name, spelled exactly as in the
// file, to its index in the scene, so a repeated name is read once.
struct ModelState {
  int texture = -1;
  std::map<std::string, int> loaded;
};

bool LoadTexture(const std::string& folder, const std::string& name, PeerScene* scene,
                 std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadFile(folder + name, &bytes) && !ReadFile(name, &bytes))
    return *error = "cannot open texture " + name, false;
  Texture t;
  t.file = name;
  // The last four characters in lower case, so "brick.PCX" is taken as ".pcx"; shorter names are
  // compared whole.
  const std::string kind = Lower(name.substr(name.size() > 4 ? name.size() - 4 : 0));
  bool ok = false;
  if (kind == ".hpc") ok = ReadHpc(bytes, &t, error);
  if (kind == ".pcx") ok = ReadPcx(bytes, &t, error);
  if (kind != ".hpc" && kind != ".pcx") *error = "texture kind not read here";
  if (!ok) return *error = name + ": " + *error, false;
  // Added only after a full decode, so a failed texture does not take up an index.
  scene->textures.push_back(std::move(t));
  return true;
}

bool TextureRecord(Tokens& in, const std::string& folder, ModelState* state, PeerScene* scene,
                   std::string* error) {
  std::string name, part;
  if (!in.Word(&name) || !in.Word(&part)) return *error = "texture record cut short", false;
  part = Lower(part);
  if (part == "object") {
    std::string object;
    int rect = 0;
    // The object's name and rectangle are checked and dropped; they must still be consumed to
    // reach the next record.
    if (!in.Word(&object)) return *error = "texture record cut short", false;
    for (int i = 0; i < 4; ++i)
      if (!in.Whole(&rect)) return *error = "bad object rectangle", false;
  } else if (part != "noobject") {
    return *error = "bad texture record", false;
  }
  auto found = state->loaded.find(name);
  if (found == state->loaded.end()) {
    if (!LoadTexture(folder, name, scene, error)) return false;
    found = state->loaded.emplace(name, static_cast<int>(scene->textures.size()) - 1).first;
  }
  state->texture = found->second;
  return true;
}

// One polygon record after its keyword; modes as the model format numbers them.
bool PolygonRecord(Tokens& in, int mode, const Vec3& origin, const ModelState& state,
                   PeerScene* scene, std::string* error) {
  Quad q;
  int colours[6] = {};
  // Six colours must be present and in range, but only the first three are kept.
  for (int& c : colours)
    if (!in.Whole(&c) || c < 0 || c > 255) return *error = "bad polygon colours", false;
  for (int i = 0; i < 3; ++i)
    q.colour[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(colours[i]);
  for (Corner& c : q.corners) {
    float f[6] = {};
    for (float& v : f)
      if (!in.Number(&v)) return *error = "polygon record cut short", false;
    // Positions move from model to world space by the place's origin; normals are directions and
    // stay as they are.
    c.position = {f[0] + origin.x, f[1] + origin.y, f[2] + origin.z};
    c.normal = {f[3], f[4], f[5]};
    int uv[2] = {};
    if (mode != 0 && (!in.Whole(&uv[0]) || !in.Whole(&uv[1])))
      return *error = "bad texture coordinates", false;
    c.u = static_cast<float>(uv[0]);
    c.v = static_cast<float>(uv[1]);
  }
  // Single-sided objects: the back of a front-only texture is drawn in its colour.
  q.texture = mode == 1 || mode == 2 ? state.texture : -1;
  scene->quads.push_back(q);
  return true;
}

bool ReadModel(const std::string& sceneFolder, const std::string& name, const Vec3& origin,
               PeerScene* scene, std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadFile(sceneFolder + name, &bytes) && !ReadFile(name, &bytes))
    return *error = "cannot open model " + name, false;
  Tokens in(std::string(bytes.begin(), bytes.end()));
  ModelState state;
  const std::map<std::string, int> modes = {{"texturerectangle", 1}, {"singletexturerectangle", 2}};
  std::string word;
  while (in.Word(&word)) {
    const std::string w = Lower(word);
    // These words carry no value and change nothing here.
    if (w == "noshading" || w == "shading" || w == "zeroopaque") continue;
    if (w == "notexture") {
      state.texture = -1;
    } else if (w == "texture") {
      if (!TextureRecord(in, sceneFolder, &state, scene, error)) return false;
    } else {
      const auto mode = modes.find(w);
      if (mode == modes.end()) return *error = name + ": not read here: " + word, false;
      if (!PolygonRecord(in, mode->second, origin, state, scene, error))
        return *error = name + ": " + *error, false;
    }
  }
  return true;
}

struct Place {
  std::string file;
  Vec3 position;
  float range = 0;
};

// Compares squares to avoid a root, and the border counts as inside: an offset of (3, 4, 0) with
// range 5 gives 25 <= 25.
bool Holds(const Place& p, const Vec3& v) {
  const float dx = v.x - p.position.x, dy = v.y - p.position.y, dz = v.z - p.position.z;
  return dx * dx + dy * dy + dz * dz <= p.range * p.range;
}

// The scene file's keywords the peer uses, and those whose one value it skips.
bool SceneKeyword(Tokens& in, const std::string& w, float* range, PeerScene* scene,
                  std::vector<Place>* places) {
  float value = 0;
  if (w == "fullscreenviewdeg") return in.Number(&scene->fieldOfView);
  if (w == "userinitrotatebias") return in.Number(&scene->heading);
  if (w == "objectvisiblerangeradius") return in.Number(range);
  if (w == "shadingmethod" || w == "objectstotal" || w == "objectwallstotal")
    return in.Number(&value);
  // False stands for an unknown keyword as well as a bad value, which is why the caller's message
  // names both.
  if (w != "object") return false;
  Place p;
  // A place takes the range in force when it is read, so a range keyword affects only the objects
  // after it.
  p.range = *range;
  if (!in.Word(&p.file) || !in.Number(&p.position.x) || !in.Number(&p.position.y) ||
      !in.Number(&p.position.z))
    return false;
  places->push_back(p);
  return true;
}

}  // namespace

bool ReadPeerScene(const std::string& path, const Vec3& start, PeerScene* scene,
                   std::string* error) {
  std::vector<std::uint8_t> bytes;
  if (!ReadFile(path, &bytes)) return *error = "cannot open " + path, false;
  Tokens in(std::string(bytes.begin(), bytes.end()));
  float range = 300.0f;
  std::vector<Place> places;
  std::string word;
  // The whole file is read before a place is chosen, so settings written after the places still
  // count.
  while (in.Word(&word)) {
    if (!SceneKeyword(in, Lower(word), &range, scene, &places))
      return *error = path + ": not read here, or a bad value: " + word, false;
  }
  // The first match in file order wins, even if a later place is nearer.
  for (const Place& p : places) {
    if (!Holds(p, start)) continue;
    scene->placeFile = p.file;
    return ReadModel(FolderOf(path), p.file, p.position, scene, error);
  }
  return *error = path + ": no place holds the start", false;
}

}  // namespace gyrovue::peer
