// gyrovue-peer: draws a benchmark scene's start view with Mesa (llvmpipe through OSMesa) the way
// Gyrovue draws it (the same quads, textures, viewpoint, projection, culling and painter's
// order; no depth buffer) and reports milliseconds per frame as `gyrovue-tool bench` does.
// llvmpipe's threads follow LP_NUM_THREADS (0: everything on the calling thread).
#include <GL/osmesa.h>
// After osmesa.h, which brings gl.h.
#include <GL/glext.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "peer_scene.h"
#include "peer_view.h"

namespace gyrovue::peer {
namespace {

constexpr const char* kUsage =
    "usage: gyrovue-peer SCENE.cfg [--frames N] [--size 1|2|3] [--still] [--forward UNITS] "
    "[--png OUT.png] [--overdraw]\n";
// Frames drawn before timing begins. The first of them is the one reported as
// open_to_first_frame_ms.
constexpr int kWarmUpFrames = 5;

// The defaults match --size 2, and overdraw chooses between the two ways the program can run,
// counting or timing.
struct Options {
  std::string scene;
  int frames = 200;
  int width = 480, height = 360;
  bool still = false;  // linear filtering, as the viewer's filtered still frame
  float forward = 0;   // the start moved along the view, as the up arrow moves it
  std::string png;
  bool overdraw = false;
};

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The whole string must be a number, so "12x" fails because parsing stops before the end. An
// out-of-range number has already been stored in *out when false is returned, so callers must give
// up on failure.
bool ParseInt(const std::string& s, int lo, int hi, int* out) {
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
  return ec == std::errc() && end == s.data() + s.size() && *out >= lo && *out <= hi;
}

// An option that needs a value but stands last matches no branch and reaches the final else, as do
// unknown options and a second scene name. A value is taken as it stands, even when it begins with
// a dash.
bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool hasValue = i + 1 < argc;
    int size = 0;
    if (a == "--still") {
      o->still = true;
    } else if (a == "--overdraw") {
      o->overdraw = true;
    } else if (a == "--frames" && hasValue) {
      if (!ParseInt(argv[++i], 1, 1'000'000, &o->frames)) return false;
    } else if (a == "--size" && hasValue) {
      if (!ParseInt(argv[++i], 1, 3, &size)) return false;
      const int widths[] = {320, 480, 640};
      o->width = widths[size - 1];
      // Keeps the frame at 4:3: size 1 gives 320x240, size 2 480x360 and size 3 640x480.
      o->height = o->width * 3 / 4;
    } else if (a == "--forward" && hasValue) {
      const std::string v = argv[++i];
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), o->forward);
      if (ec != std::errc() || end != v.data() + v.size()) return false;
    } else if (a == "--png" && hasValue) {
      o->png = argv[++i];
    } else if (!a.empty() && a[0] != '-' && o->scene.empty()) {
      o->scene = a;
    } else {
      return false;
    }
  }
  return !o->scene.empty();
}

// What one frame sends to GL, rebuilt every frame in painter's order as the viewer does.
struct Batch {
  // Quads with textures 2, 2, -1, -1, 5 give textureOfRun {2, -1, -1, 5} and runStart {0, 8, 12,
  // 16, 20}. The extra last entry lets a run's length be taken as the difference of two
  // neighbours.
  std::vector<float> positions;  // x y z per vertex
  std::vector<float> texels;     // s t per vertex
  std::vector<int> textureOfRun;
  std::vector<int> runStart;  // first vertex of every run of one texture, and the end
  std::vector<int> order;
  std::vector<float> keys;
};

// Clearing keeps the vectors' capacity, so a batch reused from frame to frame soon stops
// allocating.
void BuildBatch(const View& view, const PeerScene& scene, Batch* b) {
  PainterOrder(view, scene.quads, &b->order, &b->keys);
  b->positions.clear();
  b->texels.clear();
  b->textureOfRun.clear();
  b->runStart.clear();
  for (int index : b->order) {
    const Quad& q = scene.quads[static_cast<std::size_t>(index)];
    const int vertex = static_cast<int>(b->positions.size() / 3);
    // Only neighbours in painter's order may share a run: with no depth buffer, gathering equal
    // textures from further away would change what covers what. An untextured quad always opens
    // its own run, because its colour is set once per run.
    if (b->textureOfRun.empty() || b->textureOfRun.back() != q.texture || q.texture < 0) {
      b->textureOfRun.push_back(q.texture);
      b->runStart.push_back(vertex);
    }
    const Texture* t =
        q.texture >= 0 ? &scene.textures[static_cast<std::size_t>(q.texture)] : nullptr;
    for (const Corner& c : q.corners) {
      b->positions.insert(b->positions.end(), {c.position.x, c.position.y, c.position.z});
      // Texels as in the files, in units of the texture's size; GL_REPEAT wraps them.
      b->texels.push_back(t ? c.u / static_cast<float>(t->width) : 0.0f);
      b->texels.push_back(t ? c.v / static_cast<float>(t->height) : 0.0f);
    }
  }
  b->runStart.push_back(static_cast<int>(b->positions.size() / 3));
}

// With textured false, names is not read and may be empty, and the quads take whatever colour the
// caller has set.
void DrawBatch(const PeerScene& scene, const std::vector<GLuint>& names, const Batch& b,
               bool textured) {
  // GL keeps these pointers and reads the arrays at each glDrawArrays, so the batch must stay
  // unchanged until the draws are issued. They are set on every call because rebuilding the batch
  // may have moved its storage.
  glVertexPointer(3, GL_FLOAT, 0, b.positions.data());
  glTexCoordPointer(2, GL_FLOAT, 0, b.texels.data());
  for (std::size_t r = 0; r < b.textureOfRun.size(); ++r) {
    const int t = b.textureOfRun[r];
    const int first = b.runStart[r], count = b.runStart[r + 1] - first;
    if (textured && t >= 0) {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, names[static_cast<std::size_t>(t)]);
    } else if (textured) {
      glDisable(GL_TEXTURE_2D);
      // An untextured run is exactly one quad of four vertices, so its first vertex leads back to
      // its place in the order: vertex 8 belongs to order[2].
      const Quad& q =
          scene.quads[static_cast<std::size_t>(b.order[static_cast<std::size_t>(first / 4)])];
      glColor3ub(q.colour[0], q.colour[1], q.colour[2]);
    }
    glDrawArrays(GL_QUADS, first, count);
  }
}

std::vector<GLuint> UploadTextures(const PeerScene& scene, bool linear) {
  std::vector<GLuint> names(scene.textures.size());
  if (names.empty()) return names;
  glGenTextures(static_cast<GLsizei>(names.size()), names.data());
  const GLint filter = linear ? GL_LINEAR : GL_NEAREST;
  for (std::size_t i = 0; i < names.size(); ++i) {
    const Texture& t = scene.textures[i];
    glBindTexture(GL_TEXTURE_2D, names[i]);
    // GL's default minifying filter expects mipmaps. Only level 0 is uploaded, so without this
    // line the textures would be incomplete and would not be applied.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    // Rows of 16-bit texels follow each other without padding. Under the default alignment of 4, a
    // texture 3 texels wide would be read as 8 bytes per row instead of 6, and would come out
    // skewed.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB565, t.width, t.height, 0, GL_RGB, GL_UNSIGNED_SHORT_5_6_5,
                 t.texels.data());
  }
  // Texels replace the current colour; otherwise the colour left by an earlier untextured run
  // would tint the textured quads after it.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  return names;
}

// All of this is state of the current context, so it must run after a Context has been made and
// again for each new one.
void SetUpView(const View& view) {
  float m[16];
  glViewport(0, 0, view.width, view.height);
  glMatrixMode(GL_PROJECTION);
  Frustum(view, m);
  glLoadMatrixf(m);
  glMatrixMode(GL_MODELVIEW);
  ModelView(view, m);
  glLoadMatrixf(m);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  // Dithering would vary the 5-6-5 colours with the pixel's position.
  glDisable(GL_DITHER);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glClearColor(0, 0, 0, 0);
}

// PNG stores its integers with the high byte first: 480 is written as 00 00 01 E0.
void PutBigEndian(std::uint32_t v, std::vector<std::uint8_t>* out) {
  for (int shift = 24; shift >= 0; shift -= 8)
    out->push_back(static_cast<std::uint8_t>(v >> shift));
}

// The length counts the data alone, while the checksum covers the kind and the data but not the
// length. That is why start is taken after the length has been written.
void AppendChunk(const char* kind, const std::vector<std::uint8_t>& data,
                 std::vector<std::uint8_t>* file) {
  PutBigEndian(static_cast<std::uint32_t>(data.size()), file);
  const std::size_t start = file->size();
  file->insert(file->end(), kind, kind + 4);
  file->insert(file->end(), data.begin(), data.end());
  const uLong crc = crc32(0, file->data() + start, static_cast<uInt>(file->size() - start));
  PutBigEndian(static_cast<std::uint32_t>(crc), file);
}

// The frame as PNG, 5-6-5 unpacked as the viewer's display does.
bool WritePng(const std::string& path, int w, int h, const std::vector<std::uint16_t>& frame) {
  std::vector<std::uint8_t> raw;
  raw.reserve(std::size_t(h) * (1 + 3 * std::size_t(w)));
  for (int y = 0; y < h; ++y) {
    // Each PNG row begins with its filter type; 0 means the bytes are stored unfiltered.
    raw.push_back(0);
    for (int x = 0; x < w; ++x) {
      const unsigned p = frame[std::size_t(y) * std::size_t(w) + std::size_t(x)];
      // The low bits missing from 5-6-5 are filled with ones, so 0xFFFF becomes 255, 255, 255 and
      // 0 becomes 7, 3, 7.
      raw.insert(raw.end(), {static_cast<std::uint8_t>(((p & 0xF800u) >> 8) | 7u),
                             static_cast<std::uint8_t>(((p & 0x07E0u) >> 3) | 3u),
                             static_cast<std::uint8_t>(((p & 0x001Fu) << 3) | 7u)});
    }
  }
  // packedSize goes in as the room available, here zlib's worst case, and compress changes it to
  // the length written, to which the buffer is then cut.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<std::uint8_t> packed(packedSize);
  if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK)
    return false;
  packed.resize(packedSize);
  std::vector<std::uint8_t> header;
  PutBigEndian(static_cast<std::uint32_t>(w), &header);
  PutBigEndian(static_cast<std::uint32_t>(h), &header);
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8-bit RGB
  std::vector<std::uint8_t> file = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  AppendChunk("IHDR", header, &file);
  AppendChunk("IDAT", packed, &file);
  AppendChunk("IEND", {}, &file);
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
  return static_cast<bool>(out);
}

// An OSMesa context drawing into a buffer of its own.
class Context {
 public:
  // The buffer is counted in 16-bit words: 480x360 takes 172801 at two bytes per pixel and 345601
  // at four, the last word being spare. Callers must check IsValid before any GL call.
  Context(GLenum format, GLenum type, int width, int height, std::size_t bytesPerPixel)
      : context_(OSMesaCreateContextExt(format, 0, 0, 0, nullptr)),
        buffer_(std::size_t(width) * std::size_t(height) * bytesPerPixel / 2 + 1),
        width_(width),
        height_(height) {
    // OSMesaPixelStore acts on the current context, so it has to come after this call. Mesa draws
    // straight into buffer_, which must therefore not be resized while the context lives.
    if (context_ && OSMesaMakeCurrent(context_, buffer_.data(), type, width, height)) {
      // Rows top first, as the viewer's frame.
      OSMesaPixelStore(OSMESA_Y_UP, 0);
      current_ = true;
    }
  }
  ~Context() {
    if (context_) OSMesaDestroyContext(context_);
  }
  // A copy would destroy the same context twice, and GL would go on drawing into the first
  // object's buffer.
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;

  bool IsValid() const { return current_; }
  const std::vector<std::uint16_t>& Buffer() const { return buffer_; }
  int Width() const { return width_; }
  int Height() const { return height_; }

 private:
  OSMesaContext context_;
  std::vector<std::uint16_t> buffer_;  // 16-bit words; an RGBA frame takes two per pixel
  int width_, height_;
  bool current_ = false;
};

// Takes a copy to sort, leaving the caller's order alone. It needs at least one value, which the
// lower limit of 1 on --frames ensures. For 4, 1, 3, 2 the result is 2.5.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Fragments drawn: every quad adds one to the red channel of the pixels it covers.
int CountOverdraw(const Options& o, const PeerScene& scene, const View& view) {
  // Eight bits per channel let one step of red be added exactly, which 5-6-5 could not hold.
  Context context(OSMESA_RGBA, GL_UNSIGNED_BYTE, o.width, o.height, 4);
  if (!context.IsValid()) return std::fprintf(stderr, "gyrovue-peer: no OSMesa context\n"), 1;
  SetUpView(view);
  glClear(GL_COLOR_BUFFER_BIT);
  glEnable(GL_BLEND);
  // Source and destination are summed unscaled, so a pixel under three quads ends with red 3.
  glBlendFunc(GL_ONE, GL_ONE);
  glColor4ub(1, 0, 0, 0);
  Batch batch;
  BuildBatch(view, scene, &batch);
  DrawBatch(scene, {}, batch, false);
  // The pixels may be read from the buffer only once all drawing has finished.
  glFinish();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(context.Buffer().data());
  unsigned long long fragments = 0;
  const std::size_t pixels = std::size_t(o.width) * std::size_t(o.height);
  // Red is the first of each pixel's four bytes.
  for (std::size_t i = 0; i < pixels; ++i)
    fragments += bytes[4 * i];
  std::printf("quads_drawn=%zu fragments=%llu overdraw=%.3f\n", batch.order.size(), fragments,
              static_cast<double>(fragments) / static_cast<double>(pixels));
  return 0;
}

// opened is taken before the scene is read, so open_ms covers reading, creating the context and
// uploading the textures.
int TimeFrames(const Options& o, const PeerScene& scene, const View& view,
               Clock::time_point opened) {
  Context context(OSMESA_RGB_565, GL_UNSIGNED_SHORT_5_6_5, o.width, o.height, 2);
  if (!context.IsValid()) return std::fprintf(stderr, "gyrovue-peer: no OSMesa context\n"), 1;
  SetUpView(view);
  const std::vector<GLuint> names = UploadTextures(scene, o.still);
  const double openMs = MillisecondsSince(opened);
  Batch batch;
  // One frame includes sorting and rebuilding the batch as well as drawing. glFinish makes the
  // clock wait for the rasteriser, without which work still pending would be left out of the time.
  auto frame = [&] {
    glClear(GL_COLOR_BUFFER_BIT);
    BuildBatch(view, scene, &batch);
    DrawBatch(scene, names, batch, true);
    glFinish();
  };
  frame();
  const double firstFrameMs = MillisecondsSince(opened);
  // Starts at 1 because the frame above already counts as the first warm-up.
  for (int i = 1; i < kWarmUpFrames; ++i)
    frame();
  std::vector<double> times;
  for (int f = 0; f < o.frames; ++f) {
    const Clock::time_point start = Clock::now();
    frame();
    times.push_back(MillisecondsSince(start));
  }
  // The buffer still holds the last timed frame, and writing it here keeps the file out of the
  // measurements.
  if (!o.png.empty() && !WritePng(o.png, o.width, o.height, context.Buffer()))
    return std::fprintf(stderr, "gyrovue-peer: cannot write %s\n", o.png.c_str()), 1;
  std::printf(
      "frames=%d size=%dx%d still=%d open_ms=%.3f open_to_first_frame_ms=%.3f "
      "quads_drawn=%zu renderer=%s\n",
      o.frames, o.width, o.height, o.still ? 1 : 0, openMs, firstFrameMs, batch.order.size(),
      reinterpret_cast<const char*>(glGetString(GL_RENDERER)));
  std::printf("ms_per_frame median=%.3f min=%.3f max=%.3f\n", Median(times),
              *std::min_element(times.begin(), times.end()),
              *std::max_element(times.begin(), times.end()));
  return 0;
}

}  // namespace
}  // namespace gyrovue::peer

int main(int argc, char** argv) {
  using namespace gyrovue::peer;
  Options o;
  // Usage errors exit with 2, failures in reading or drawing with 1.
  if (!ParseOptions(argc, argv, &o)) return std::fputs(kUsage, stderr), 2;
  const Clock::time_point opened = Clock::now();
  PeerScene scene;
  std::string error;
  const Vec3 start = {0, 0, 0};
  View view = StartView(start, 0, 60, o.width, o.height);
  if (!ReadPeerScene(o.scene, start, &scene, &error)) {
    std::fprintf(stderr, "gyrovue-peer: %s\n", error.c_str());
    return 1;
  }
  // The heading and field of view are known only once the scene has been read.
  view = StartView(start, scene.heading, scene.fieldOfView, o.width, o.height);
  // Moving forward needs the heading from the first read, hence two reads. With --forward both
  // count towards open_ms.
  if (o.forward != 0) {
    // A moved start may stand in another place: read again from there.
    const Vec3 moved = {view.forward.x * o.forward, view.forward.y * o.forward,
                        view.forward.z * o.forward};
    // Begins from an empty scene so that nothing from the first read is carried over.
    scene = PeerScene();
    if (!ReadPeerScene(o.scene, moved, &scene, &error)) {
      std::fprintf(stderr, "gyrovue-peer: %s\n", error.c_str());
      return 1;
    }
    view = StartView(moved, scene.heading, scene.fieldOfView, o.width, o.height);
  }
  return o.overdraw ? CountOverdraw(o, scene, view) : TimeFrames(o, scene, view, opened);
}
