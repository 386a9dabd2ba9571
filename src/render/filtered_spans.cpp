#include "render/filtered_spans.h"

#include <algorithm>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gyrovue::render::detail {
namespace {

// The plain form works on all three 8-bit channels at once, each in a 21-bit lane of one 64-bit
// word (blue from bit 0, green from 21, red from 42), and gives exactly what the per-channel form
// a + (((b - a) * f) >> 8) gives: with 256 added to b - a a lane stays positive,
// (b - a + 256) * f < 2^17 never carries into the next lane, and the shift's floor of
// (b - a) * f / 256 + f is corrected by subtracting f.
constexpr std::uint64_t kLaneOnes = (1ull << 42) | (1ull << 21) | 1ull;
constexpr std::uint64_t kLaneBias = 256 * kLaneOnes;
constexpr std::uint64_t kLaneLow9 = 0x1FF * kLaneOnes;
constexpr std::uint64_t kUnpackFill = (7ull << 42) | (3ull << 21) | 7ull;

// RedOfPixel, GreenOfPixel and BlueOfPixel of t, in their lanes.
inline std::uint64_t UnpackToLanes(std::uint16_t t) {
  const std::uint64_t p = t;
  return ((p & 0xF800) << 34) | ((p & 0x07E0) << 18) | ((p & 0x001F) << 3) | kUnpackFill;
}

inline std::uint64_t LerpLanes(std::uint64_t a, std::uint64_t b, std::uint32_t f) {
  const std::uint64_t shifted = (((b + kLaneBias - a) * f) >> 8) & kLaneLow9;
  return a + shifted - f * kLaneOnes;
}

// PackColor of the three lanes.
inline std::uint16_t PackLanes(std::uint64_t v) {
  return static_cast<std::uint16_t>(((v >> 34) & 0xF800) | ((v >> 18) & 0x07E0) |
                                    ((v >> 3) & 0x001F));
}

// The four texels around one position and its fractions.
struct Neighbours {
  std::uint16_t a, b, c, d;  // (ua, va), (ub, va), (ua, vb), (ub, vb)
  std::uint32_t fu, fv;
};

inline Neighbours Around(const TextureView& texture, std::int64_t u, std::int64_t v) {
  const std::int32_t w = texture.width, h = texture.height;
  const auto ua = static_cast<std::int32_t>(std::clamp<std::int64_t>(u >> 8, 0, w - 1));
  const auto va = static_cast<std::int32_t>(std::clamp<std::int64_t>(v >> 8, 0, h - 1));
  const std::int32_t ub = std::min(ua + 1, w - 1);
  const std::int32_t vb = std::min(va + 1, h - 1);
  const std::uint16_t* rowA = texture.texels + static_cast<std::intptr_t>(va) * w;
  const std::uint16_t* rowB = texture.texels + static_cast<std::intptr_t>(vb) * w;
  return {rowA[ua],
          rowA[ub],
          rowB[ua],
          rowB[ub],
          static_cast<std::uint32_t>(u & 255),
          static_cast<std::uint32_t>(v & 255)};
}

inline std::uint16_t BlendScalar(const TextureView& texture, std::int64_t u, std::int64_t v) {
  const Neighbours n = Around(texture, u, v);
  const std::uint64_t top = LerpLanes(UnpackToLanes(n.a), UnpackToLanes(n.b), n.fu);
  const std::uint64_t bottom = LerpLanes(UnpackToLanes(n.c), UnpackToLanes(n.d), n.fu);
  return PackLanes(LerpLanes(top, bottom, n.fv));
}

#if defined(__x86_64__)

// The neighbours of kLanes pixels laid out one array per corner, for the SSE2 blend, which has no
// gather.
template <int kLanes>
struct Gathered {
  alignas(32) std::uint16_t a[kLanes], b[kLanes], c[kLanes], d[kLanes], fu[kLanes], fv[kLanes];

  void Fill(const TextureView& texture, std::int64_t u, std::int64_t v, std::int64_t du,
            std::int64_t dv) {
    for (int i = 0; i < kLanes; ++i) {
      const Neighbours n = Around(texture, u, v);
      a[i] = n.a;
      b[i] = n.b;
      c[i] = n.c;
      d[i] = n.d;
      // Doubled for the multiply-high below.
      fu[i] = static_cast<std::uint16_t>(n.fu << 1);
      fv[i] = static_cast<std::uint16_t>(n.fv << 1);
      u += du;
      v += dv;
    }
  }
};

// a + (((b - a) * f) >> 8) in 16-bit lanes, from f2 = 2f: (b - a) << 7 fits in 16 bits for 8-bit
// channels, and the high half of its product with 2f is (b - a) * f * 256 / 65536, floored.
inline __m128i Lerp16(__m128i a, __m128i b, __m128i f2) {
  return _mm_add_epi16(a, _mm_mulhi_epi16(_mm_slli_epi16(_mm_sub_epi16(b, a), 7), f2));
}

struct Channels128 {
  __m128i r, g, b;
};

inline Channels128 Unpack128(__m128i t) {
  return {
      _mm_or_si128(_mm_and_si128(_mm_srli_epi16(t, 8), _mm_set1_epi16(0xF8)), _mm_set1_epi16(7)),
      _mm_or_si128(_mm_and_si128(_mm_srli_epi16(t, 3), _mm_set1_epi16(0xFC)), _mm_set1_epi16(3)),
      _mm_or_si128(_mm_and_si128(_mm_slli_epi16(t, 3), _mm_set1_epi16(0xF8)), _mm_set1_epi16(7))};
}

inline __m128i Blend128(const Gathered<8>& g) {
  auto load = [](const std::uint16_t* p) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
  };
  const __m128i fu = load(g.fu), fv = load(g.fv);
  const Channels128 a = Unpack128(load(g.a)), b = Unpack128(load(g.b)), c = Unpack128(load(g.c)),
                    d = Unpack128(load(g.d));
  const __m128i r = Lerp16(Lerp16(a.r, b.r, fu), Lerp16(c.r, d.r, fu), fv);
  const __m128i gr = Lerp16(Lerp16(a.g, b.g, fu), Lerp16(c.g, d.g, fu), fv);
  const __m128i bl = Lerp16(Lerp16(a.b, b.b, fu), Lerp16(c.b, d.b, fu), fv);
  return _mm_or_si128(
      _mm_or_si128(_mm_and_si128(_mm_slli_epi16(r, 8), _mm_set1_epi16(static_cast<short>(0xF800))),
                   _mm_and_si128(_mm_slli_epi16(gr, 3), _mm_set1_epi16(0x07E0))),
      _mm_srli_epi16(bl, 3));
}

[[gnu::target("avx2")]] inline __m256i Lerp256(__m256i a, __m256i b, __m256i f2) {
  return _mm256_add_epi16(a, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_sub_epi16(b, a), 7), f2));
}

struct Channels256 {
  __m256i r, g, b;
};

[[gnu::target("avx2")]] inline Channels256 Unpack256(__m256i t) {
  return {_mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(t, 8), _mm256_set1_epi16(0xF8)),
                          _mm256_set1_epi16(7)),
          _mm256_or_si256(_mm256_and_si256(_mm256_srli_epi16(t, 3), _mm256_set1_epi16(0xFC)),
                          _mm256_set1_epi16(3)),
          _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(t, 3), _mm256_set1_epi16(0xF8)),
                          _mm256_set1_epi16(7))};
}

[[gnu::target("avx2")]] inline __m256i Blend256(__m256i ta, __m256i tb, __m256i tc, __m256i td,
                                                __m256i fu, __m256i fv) {
  const Channels256 a = Unpack256(ta), b = Unpack256(tb), c = Unpack256(tc), d = Unpack256(td);
  const __m256i r = Lerp256(Lerp256(a.r, b.r, fu), Lerp256(c.r, d.r, fu), fv);
  const __m256i gr = Lerp256(Lerp256(a.g, b.g, fu), Lerp256(c.g, d.g, fu), fv);
  const __m256i bl = Lerp256(Lerp256(a.b, b.b, fu), Lerp256(c.b, d.b, fu), fv);
  return _mm256_or_si256(
      _mm256_or_si256(
          _mm256_and_si256(_mm256_slli_epi16(r, 8), _mm256_set1_epi16(static_cast<short>(0xF800))),
          _mm256_and_si256(_mm256_slli_epi16(gr, 3), _mm256_set1_epi16(0x07E0))),
      _mm256_srli_epi16(bl, 3));
}

// The four neighbours and doubled fractions of 8 pixels in 32-bit lanes, by two gathers: each
// reads the texel pair from column min(ua, w - 2) on, which holds both horizontal neighbours
// (or, in the last column, the clamped texel twice) and never reaches past the row.
struct Quad256 {
  __m256i a, b, c, d, fu, fv;
};

[[gnu::target("avx2")]] inline Quad256 Gather8(const std::uint16_t* texels, __m256i u, __m256i v,
                                               __m256i lastU, __m256i lastV, __m256i pairU,
                                               __m256i width) {
  const __m256i zero = _mm256_setzero_si256(), low = _mm256_set1_epi32(0xFFFF);
  const __m256i fraction = _mm256_set1_epi32(255);
  const __m256i ua = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(u, 8), zero), lastU);
  const __m256i va = _mm256_min_epi32(_mm256_max_epi32(_mm256_srai_epi32(v, 8), zero), lastV);
  const __m256i vb = _mm256_min_epi32(_mm256_add_epi32(va, _mm256_set1_epi32(1)), lastV);
  const __m256i column = _mm256_min_epi32(ua, pairU);
  const __m256i clamped = _mm256_cmpgt_epi32(ua, column);
  const int* base = reinterpret_cast<const int*>(texels);
  const __m256i top =
      _mm256_i32gather_epi32(base, _mm256_add_epi32(_mm256_mullo_epi32(va, width), column), 2);
  const __m256i bottom =
      _mm256_i32gather_epi32(base, _mm256_add_epi32(_mm256_mullo_epi32(vb, width), column), 2);
  const __m256i topRight = _mm256_srli_epi32(top, 16), bottomRight = _mm256_srli_epi32(bottom, 16);
  return {_mm256_blendv_epi8(_mm256_and_si256(top, low), topRight, clamped),
          topRight,
          _mm256_blendv_epi8(_mm256_and_si256(bottom, low), bottomRight, clamped),
          bottomRight,
          _mm256_slli_epi32(_mm256_and_si256(u, fraction), 1),
          _mm256_slli_epi32(_mm256_and_si256(v, fraction), 1)};
}

// Whether every position of the row and every texel index fits the 32-bit lanes of the gathers.
inline bool FitsGatherLanes(const TextureView& texture, const BlendStart& start, int count) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 30;
  // The last block of 16 may run up to 15 positions past the row.
  const std::int64_t lastU = start.u + (std::int64_t{count} + 16) * start.du;
  const std::int64_t lastV = start.v + (std::int64_t{count} + 16) * start.dv;
  auto fits = [](std::int64_t p) { return p > -kLimit && p < kLimit; };
  return texture.width >= 2 && std::int64_t{texture.width} * texture.height < kLimit &&
         fits(start.u) && fits(start.v) && fits(lastU) && fits(lastV);
}

#endif

}  // namespace

void BlendRowScalar(const TextureView& texture, const BlendStart& start, std::uint16_t* out,
                    int count) {
  std::int64_t u = start.u, v = start.v;
  for (int i = 0; i < count; ++i) {
    out[i] = BlendScalar(texture, u, v);
    u += start.du;
    v += start.dv;
  }
}

#if defined(__x86_64__)

void BlendRowSse2(const TextureView& texture, const BlendStart& start, std::uint16_t* out,
                  int count) {
  std::int64_t u = start.u, v = start.v;
  int i = 0;
  Gathered<8> g;
  for (; i + 8 <= count; i += 8) {
    g.Fill(texture, u, v, start.du, start.dv);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), Blend128(g));
    u += 8 * start.du;
    v += 8 * start.dv;
  }
  BlendRowScalar(texture, {u, v, start.du, start.dv}, out + i, count - i);
}

// 16 pixels a step: two gathers of 8 pairs for each of the top and bottom rows, packed to 16-bit
// lanes (which interleaves the halves of the two vectors; the result is put back in order).
[[gnu::target("avx2")]] void BlendRowAvx2(const TextureView& texture, const BlendStart& start,
                                          std::uint16_t* out, int count) {
  if (!FitsGatherLanes(texture, start, count)) {
    BlendRowSse2(texture, start, out, count);
    return;
  }
  const auto du = static_cast<std::int32_t>(start.du), dv = static_cast<std::int32_t>(start.dv);
  const __m256i steps = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
  // Modular in C++20 when the row is too short for a step of 8 to fit; then it is never used.
  const __m256i du8 = _mm256_set1_epi32(static_cast<std::int32_t>(8 * start.du));
  const __m256i dv8 = _mm256_set1_epi32(static_cast<std::int32_t>(8 * start.dv));
  __m256i u = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(start.u)),
                               _mm256_mullo_epi32(steps, _mm256_set1_epi32(du)));
  __m256i v = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(start.v)),
                               _mm256_mullo_epi32(steps, _mm256_set1_epi32(dv)));
  const __m256i lastU = _mm256_set1_epi32(texture.width - 1);
  const __m256i lastV = _mm256_set1_epi32(texture.height - 1);
  const __m256i pairU = _mm256_set1_epi32(texture.width - 2);
  const __m256i width = _mm256_set1_epi32(texture.width);
  // The last block runs past the row into a scratch block: its positions beyond the row are
  // clamped into the texture like any other, so the extra lanes read nothing outside it.
  alignas(32) std::uint16_t tail[16];
  for (int i = 0; i < count; i += 16) {
    const Quad256 p = Gather8(texture.texels, u, v, lastU, lastV, pairU, width);
    u = _mm256_add_epi32(u, du8);
    v = _mm256_add_epi32(v, dv8);
    // Short spans are common: a last block of up to 8 gathers once and blends that half twice.
    const Quad256 q =
        count - i <= 8 ? p : Gather8(texture.texels, u, v, lastU, lastV, pairU, width);
    u = _mm256_add_epi32(u, du8);
    v = _mm256_add_epi32(v, dv8);
    const __m256i blended = _mm256_permute4x64_epi64(
        Blend256(_mm256_packus_epi32(p.a, q.a), _mm256_packus_epi32(p.b, q.b),
                 _mm256_packus_epi32(p.c, q.c), _mm256_packus_epi32(p.d, q.d),
                 _mm256_packus_epi32(p.fu, q.fu), _mm256_packus_epi32(p.fv, q.fv)),
        0xD8);
    if (i + 16 <= count) {
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + i), blended);
    } else {
      _mm256_store_si256(reinterpret_cast<__m256i*>(tail), blended);
      std::copy(tail, tail + (count - i), out + i);
    }
  }
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2") != 0;
  return has;
}

BlendRowFn BestBlendRow() {
  static const BlendRowFn best = HasAvx2() ? BlendRowAvx2 : BlendRowSse2;
  return best;
}

#else

bool HasAvx2() {
  return false;
}

BlendRowFn BestBlendRow() {
  return BlendRowScalar;
}

#endif

}  // namespace gyrovue::render::detail
