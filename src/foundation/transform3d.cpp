/*
 * Builds affine transforms out of elementary steps and applies them to arrays of points or
 * vectors. A step puts its own matrix into work_, and MultiplyWork multiplies it from the left
 * into those of the three matrices it concerns, so the newest step acts last. kind_ is kept
 * alongside: the first step after a reset can store its parameters for a short formula, and a
 * second one makes the kind general. Apply then uses the full matrix of the current selection.
 */
#include "foundation/transform3d.h"

#include <cmath>
#include <cstring>

namespace gyrovue {
void SetIdentityMatrix(Matrix4& m) {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      m[i][j] = i == j ? 1.0f : 0.0f;
}

// memmove allows from and to to be the same matrix.
void CopyMatrix(const Matrix4& from, Matrix4& to) {
  std::memmove(to, from, sizeof(Matrix4));
}

void MultiplyMatrices(const Matrix4& a, const Matrix4& b, Matrix4& out) {
  // The sums go to a local matrix because out may be a or b: writing out[0][0] at once would spoil
  // an entry that later sums of the same row or column still read.
  Matrix4 c;
  for (int i = 0; i < 4; ++i) {
    for (int j = 0; j < 4; ++j) {
      float sum = 0;
      for (int k = 0; k < 4; ++k)
        sum += a[i][k] * b[k][j];
      c[i][j] = sum;
    }
  }
  CopyMatrix(c, out);
}

float VectorLength(const Vector3D& v) {
  return SquareRoot(v.x * v.x + v.y * v.y + v.z * v.z);
}

float SetVectorLength(Vector3D& v, float length) {
  const float l = VectorLength(v);
  // Example: (3, 0, 4) with length 10 has l = 5, becomes (6, 0, 8), and 5 is returned.
  if (l != 0) {
    v.x = v.x * length / l;
    v.y = v.y * length / l;
    v.z = v.z * length / l;
  } else {
    v.x = length;
    v.y = 0;
    v.z = 0;
  }
  return l;
}

namespace {

// Runs `move` on every item whose mask byte is non-zero (all of them without a mask).
template <class Move>
void ForEachItem(Vertex3D* items, int count, const std::uint8_t* mask, Move move) {
  // mask[i] belongs to items[i], both counted from 0.
  if (mask == nullptr) {
    for (int i = 0; i < count; ++i)
      move(items[i]);
    return;
  }
  for (int i = 0; i < count; ++i) {
    if (mask[i] != 0) move(items[i]);
  }
}

}  // namespace

Transform3D::Transform3D() {
  SetIdentityMatrix(work_);
  SetIdentityMatrix(product_);
  Reset();
}

void Transform3D::Apply(Vector3D* items, int count, const std::uint8_t* mask) const {
  static_assert(sizeof(Vector3D) == sizeof(Vertex3D) && alignof(Vector3D) == alignof(Vertex3D));
  // The two types share one layout; vectors differ only in the matrix the caller selected.
  Apply(reinterpret_cast<Vertex3D*>(items), count, mask);
}

void Transform3D::Apply(Vertex3D* items, int count, const std::uint8_t* mask) const {
  // An identity kind means that all three matrices are the identity, so nothing moves whichever
  // one is selected.
  if (items == nullptr || count <= 0 || kind_ == Kind::kIdentity) return;
  // The short formulas are those of the point matrix; with another matrix selected the
  // elementary operation may not be in it at all.
  const Kind kind = current_ == Matrix::kPoints ? kind_ : Kind::kGeneral;
  const float tx = translation_.x, ty = translation_.y, tz = translation_.z;
  const float sx = scaleFactors_.x, sy = scaleFactors_.y, sz = scaleFactors_.z;
  const float c = cos_, s = sin_;
  switch (kind) {
    case Kind::kTranslateOnly:
      return ForEachItem(items, count, mask, [=](Vertex3D& p) {
        const float x = p.x, y = p.y, z = p.z;
        p.x = x + tx;
        p.y = y + ty;
        p.z = z + tz;
      });
    case Kind::kRotateXOnly:
      return ForEachItem(items, count, mask, [=](Vertex3D& p) {
        // Both old values are read first, since z still needs the old y after p.y has been
        // overwritten.
        const float y = p.y, z = p.z;
        p.y = y * c - z * s;
        p.z = y * s + z * c;
      });
    case Kind::kRotateYOnly:
      return ForEachItem(items, count, mask, [=](Vertex3D& p) {
        const float x = p.x, z = p.z;
        p.z = z * c - x * s;
        p.x = x * c + z * s;
      });
    case Kind::kRotateZOnly:
      return ForEachItem(items, count, mask, [=](Vertex3D& p) {
        const float x = p.x, y = p.y;
        p.x = x * c - y * s;
        p.y = y * c + x * s;
      });
    case Kind::kScaleOnly:
      return ForEachItem(items, count, mask, [=](Vertex3D& p) {
        p.x = p.x * sx;
        p.y = p.y * sy;
        p.z = p.z * sz;
      });
    case Kind::kIdentity:
    case Kind::kGeneral:
      break;
  }
  // Also reached by an elementary kind when vectors or normals are selected: after a lone
  // Translate the vector matrix is still the identity, so vectors stay put where the short formula
  // would move them.
  const Matrix4& m = MatrixOf(current_);
  const float m00 = m[0][0], m01 = m[0][1], m02 = m[0][2], m03 = m[0][3];
  const float m10 = m[1][0], m11 = m[1][1], m12 = m[1][2], m13 = m[1][3];
  const float m20 = m[2][0], m21 = m[2][1], m22 = m[2][2], m23 = m[2][3];
  ForEachItem(items, count, mask, [=](Vertex3D& p) {
    const float x = p.x, y = p.y, z = p.z;
    p.x = m00 * x + m01 * y + m02 * z + m03;
    p.y = m10 * x + m11 * y + m12 * z + m13;
    p.z = m20 * x + m21 * y + m22 * z + m23;
  });
}

void Transform3D::SelectMatrix(Matrix which) {
  if (which != Matrix::kPoints && which != Matrix::kVectors && which != Matrix::kNormals) return;
  current_ = which;
  // Going back to kPoints does not bring the elementary kind back; points then go through the full
  // matrix until a Reset.
  if (which != Matrix::kPoints) kind_ = Kind::kGeneral;
}

void Transform3D::Reset() {
  SetIdentityMatrix(pointMatrix_);
  SetIdentityMatrix(vectorMatrix_);
  SetIdentityMatrix(normalMatrix_);
  // The stored offset, factors, cosine and sine may stay as they are: Apply uses them only under
  // an elementary kind, and the step that sets such a kind stores them anew.
  kind_ = Kind::kIdentity;
}

void Transform3D::Translate(const Vector3D& offset) {
  // This test must come before kind_ changes, as only a first step may use the short formula.
  // Translating by 1 and then by 2 along x gives a general kind, with the sum 3 in
  // pointMatrix_[0][3].
  if (kind_ == Kind::kIdentity) translation_ = offset;
  kind_ = After(Kind::kTranslateOnly);
  SetIdentityMatrix(work_);
  work_[0][3] = offset.x;
  work_[1][3] = offset.y;
  work_[2][3] = offset.z;
  MultiplyWork(true, false, false);
}

void Transform3D::Scale(float sx, float sy, float sz, const Vertex3D* centre) {
  // Scaling about a centre moves the centre to the origin, scales, and moves back. With centre x =
  // 1 and sx = 2, the point x = 3 goes to 2, then 4, then 5. The kind ends up general.
  if (centre != nullptr) {
    Vector3D offset;
    Translate(SetXYZ(offset, -centre->x, -centre->y, -centre->z));
    Scale(sx, sy, sz, nullptr);
    Translate(SetXYZ(offset, centre->x, centre->y, centre->z));
    return;
  }
  if (kind_ == Kind::kIdentity) SetXYZ(scaleFactors_, sx, sy, sz);
  kind_ = After(Kind::kScaleOnly);
  SetIdentityMatrix(work_);
  work_[0][0] = sx;
  work_[1][1] = sy;
  work_[2][2] = sz;
  MultiplyWork(true, true, false);
}

void Transform3D::RotateCosSin(const Vector3D& axis, float cosA, float sinA,
                               const Vertex3D* centre) {
  // Same three steps as in Scale. Translate touches only the point matrix, so vectors and normals
  // receive the bare rotation.
  if (centre != nullptr) {
    Vector3D offset;
    Translate(SetXYZ(offset, -centre->x, -centre->y, -centre->z));
    RotateCosSin(axis, cosA, sinA, nullptr);
    Translate(SetXYZ(offset, centre->x, centre->y, centre->z));
    return;
  }
  SetIdentityMatrix(work_);
  cos_ = cosA;
  sin_ = sinA;
  const float x = axis.x, y = axis.y, z = axis.z;
  // A non-finite axis would fill every matrix with NaN; it is treated like a zero-length one.
  if (!IsFinite(axis)) {
    kind_ = Kind::kGeneral;
    return;
  }
  // Along a coordinate axis only the sign of the component matters, so no length is computed. An
  // all-zero axis also passes this first test and turns about +x.
  if (y == 0 && z == 0) {
    RotateInPlane(1, 2, x < 0, Kind::kRotateXOnly);
  } else if (x == 0 && z == 0) {
    RotateInPlane(2, 0, y < 0, Kind::kRotateYOnly);
  } else if (x == 0 && y == 0) {
    RotateInPlane(0, 1, z < 0, Kind::kRotateZOnly);
  } else {
    kind_ = Kind::kGeneral;
    const float l = VectorLength(axis);
    // At least two components are non-zero here, so l is 0 only when the squares underflow
    // (components near 1e-30) and infinite when they overflow (near 1e20). The matrices then stay
    // unchanged.
    if (l == 0 || !std::isfinite(l)) return;
    FillRotation(x / l, y / l, z / l, cosA, sinA);
  }
  MultiplyWork(true, true, true);
}

// Turning about a negative axis equals turning by the opposite angle about the positive one. sin_
// itself changes sign, so that the short formula in Apply agrees with the matrix. About (0, 0, -1)
// with cosine 0 and sine 1, sin_ becomes -1 and (1, 0, 0) goes to (0, -1, 0). Only four entries
// are written, so work_ must be the identity on entry.
void Transform3D::RotateInPlane(int a, int b, bool negativeAxis, Kind single) {
  if (negativeAxis) sin_ = -sin_;
  kind_ = After(single);
  work_[a][a] = work_[b][b] = cos_;
  work_[a][b] = -sin_;
  work_[b][a] = sin_;
}

// Rodrigues' formula: the part along the axis is kept, the rest is turned. For the axis (1, 1, 1)
// / sqrt(3) and 120 degrees, c = -0.5 and s = 0.866, so [0][0] and [0][1] are 0 and [1][0] is 1: x
// goes to y. Row and column 3 must already be those of the identity.
void Transform3D::FillRotation(float ux, float uy, float uz, float c, float s) {
  work_[0][0] = ux * ux + (1 - ux * ux) * c;
  work_[1][1] = uy * uy + (1 - uy * uy) * c;
  work_[2][2] = uz * uz + (1 - uz * uz) * c;
  work_[0][1] = (1 - c) * ux * uy - uz * s;
  work_[1][0] = (1 - c) * ux * uy + uz * s;
  work_[0][2] = (1 - c) * ux * uz + uy * s;
  work_[2][0] = (1 - c) * ux * uz - uy * s;
  work_[1][2] = (1 - c) * uy * uz - ux * s;
  work_[2][1] = (1 - c) * uy * uz + ux * s;
}

void Transform3D::Rotate(const Vector3D& axis, float degrees, const Vertex3D* centre) {
  const double radians = static_cast<double>(degrees) * 3.1415926 / 180;
  RotateCosSin(axis, static_cast<float>(std::cos(radians)), static_cast<float>(std::sin(radians)),
               centre);
}

// Each axis is brought to unit length on its own and nothing makes them perpendicular, so
// AlignToAxes and PlaceOnAxes undo each other only for perpendicular axes. Example: PlaceOnAxes
// with a = (0, 2, 0) puts (0, 1, 0) in column 0, and (1, 0, 0) goes to (0, 1, 0).
void Transform3D::FillAxes(const Vector3D& a, const Vector3D& b, const Vector3D& c, bool asRows) {
  kind_ = Kind::kGeneral;
  SetIdentityMatrix(work_);
  const Vector3D* axes[3] = {&a, &b, &c};
  for (int i = 0; i < 3; ++i) {
    const Vector3D& v = *axes[i];
    const float l = VectorLength(v);
    // A zero or non-finite axis would give 0/0 everywhere; it keeps the identity's row instead.
    if (l == 0 || !std::isfinite(l) || !IsFinite(v)) continue;
    const float unit[3] = {v.x / l, v.y / l, v.z / l};
    for (int j = 0; j < 3; ++j) {
      if (asRows)
        work_[i][j] = unit[j];
      else
        work_[j][i] = unit[j];
    }
  }
  MultiplyWork(true, true, true);
}

void Transform3D::AlignToAxes(const Vector3D& a, const Vector3D& b, const Vector3D& c) {
  FillAxes(a, b, c, true);
}

void Transform3D::PlaceOnAxes(const Vector3D& a, const Vector3D& b, const Vector3D& c) {
  FillAxes(a, b, c, false);
}

void Transform3D::ComposeMatrix(const Matrix4& m) {
  kind_ = Kind::kGeneral;
  // m goes into all three matrices unchanged, its column 3 included.
  CopyMatrix(m, work_);
  MultiplyWork(true, true, true);
}

void Transform3D::ComposeAfter(const Transform3D& other) {
  kind_ = Kind::kGeneral;
  // The left factor acts last on a column point. A matrix can be factor and result at once because
  // MultiplyMatrices collects its sums apart.
  MultiplyMatrices(other.pointMatrix_, pointMatrix_, pointMatrix_);
  MultiplyMatrices(other.vectorMatrix_, vectorMatrix_, vectorMatrix_);
  MultiplyMatrices(other.normalMatrix_, normalMatrix_, normalMatrix_);
}

void Transform3D::ComposeBefore(const Transform3D& other) {
  kind_ = Kind::kGeneral;
  MultiplyMatrices(pointMatrix_, other.pointMatrix_, pointMatrix_);
  MultiplyMatrices(vectorMatrix_, other.vectorMatrix_, vectorMatrix_);
  MultiplyMatrices(normalMatrix_, other.normalMatrix_, normalMatrix_);
}

void Transform3D::SetFrame(const Vertex3D& origin, const Vector3D& xAxis, const Vector3D& yAxis,
                           const Vector3D& zAxis) {
  Reset();
  // The axes come before the translation, so that the origin is added in outer coordinates; the
  // other way round, the axes would turn the origin too.
  PlaceOnAxes(xAxis, yAxis, zAxis);
  Vector3D offset;
  Translate(SetXYZ(offset, origin.x, origin.y, origin.z));
}

void Transform3D::SetFrameAlong(const Vertex3D& origin, const Vector3D& d) {
  Vector3D xAxis, zAxis;
  // x is d turned a quarter in the horizontal plane, and z is the cross product of x and d. For d
  // = (3, 4, 0), l = 5, x = (0.8, -0.6, 0) and z = (0, 0, 5), which SetFrame brings to unit
  // length. A vertical d has no horizontal part to divide by, so x is fixed at (1, 0, 0).
  if (d.x != 0 || d.y != 0) {
    const float l = SquareRoot(d.x * d.x + d.y * d.y);
    SetXYZ(xAxis, d.y / l, -d.x / l, 0);
    SetXYZ(zAxis, -d.x * d.z / l, -d.y * d.z / l, l);
  } else {
    SetXYZ(xAxis, 1, 0, 0);
    SetXYZ(zAxis, 0, d.z >= 0 ? -1.0f : 1.0f, 0);
  }
  SetFrame(origin, xAxis, d, zAxis);
}

void Transform3D::GetPointMatrix(Matrix4& out) const {
  CopyMatrix(pointMatrix_, out);
}
void Transform3D::GetVectorMatrix(Matrix4& out) const {
  CopyMatrix(vectorMatrix_, out);
}
void Transform3D::GetNormalMatrix(Matrix4& out) const {
  CopyMatrix(normalMatrix_, out);
}

void Transform3D::MultiplyWork(bool points, bool vectors, bool normals) {
  if (points) {
    MultiplyMatrices(work_, pointMatrix_, product_);
    CopyMatrix(product_, pointMatrix_);
  }
  if (vectors) {
    MultiplyMatrices(work_, vectorMatrix_, product_);
    CopyMatrix(product_, vectorMatrix_);
  }
  if (normals) {
    MultiplyMatrices(work_, normalMatrix_, product_);
    CopyMatrix(product_, normalMatrix_);
  }
}

const Matrix4& Transform3D::MatrixOf(Matrix which) const {
  switch (which) {
    case Matrix::kVectors:
      return vectorMatrix_;
    case Matrix::kNormals:
      return normalMatrix_;
    case Matrix::kPoints:
      break;
  }
  return pointMatrix_;
}

}  // namespace gyrovue
