// Affine transforms kept as three matrices in step: one for points, one for direction vectors (no
// translation) and one for normals (neither translation nor scaling). A transform that holds one
// elementary operation since its last reset applies it with a short formula instead of the matrix.
#pragma once

#include <cstdint>

#include "foundation/geometry_values.h"

namespace gyrovue {

// Row-major, M[row][column]; a point is the column (x, y, z, 1), so the translation is column 3.
using Matrix4 = float[4][4];

void SetIdentityMatrix(Matrix4& m);
void CopyMatrix(const Matrix4& from, Matrix4& to);
// out = a x b, each sum in single precision from 0, k = 0..3 in order. out may be a or b.
void MultiplyMatrices(const Matrix4& a, const Matrix4& b, Matrix4& out);

// sqrt(x^2 + y^2 + z^2).
float VectorLength(const Vector3D& v);
// Scales v to `length` (a zero vector becomes (length, 0, 0)); returns the length before.
float SetVectorLength(Vector3D& v, float length);

class Transform3D {
 public:
  // What the transform holds since its last reset: nothing, one elementary operation (applied
  // with a short formula), or anything else (applied with the matrix).
  enum class Kind {
    kIdentity,
    kTranslateOnly,
    kRotateXOnly,
    kRotateYOnly,
    kRotateZOnly,
    kScaleOnly,
    kGeneral,
  };
  // The matrix Apply uses.
  enum class Matrix { kPoints, kVectors, kNormals };

  Transform3D();

  // In place; with a mask (count bytes), only items whose byte is non-zero change.
  void Apply(Vector3D* items, int count, const std::uint8_t* mask) const;
  void Apply(Vertex3D* items, int count, const std::uint8_t* mask) const;
  // A value outside the three is ignored.
  void SelectMatrix(Matrix which);
  Matrix SelectedMatrix() const { return current_; }
  bool IsActive() const { return kind_ != Kind::kIdentity; }
  // The selection survives a reset.
  void Reset();
  void Translate(const Vector3D& offset);
  void Scale(float sx, float sy, float sz, const Vertex3D* centre);
  void RotateCosSin(const Vector3D& axis, float cosA, float sinA, const Vertex3D* centre);
  void Rotate(const Vector3D& axis, float degrees, const Vertex3D* centre);
  // Rows 0..2 become the unit axes: a point yields its components along them.
  void AlignToAxes(const Vector3D& a, const Vector3D& b, const Vector3D& c);
  // Columns 0..2 become the unit axes: (x, y, z) yields x*a + y*b + z*c.
  void PlaceOnAxes(const Vector3D& a, const Vector3D& b, const Vector3D& c);
  void ComposeMatrix(const Matrix4& m);
  // The other transform is applied after this one.
  void ComposeAfter(const Transform3D& other);
  // The other transform is applied before this one.
  void ComposeBefore(const Transform3D& other);
  void SetFrame(const Vertex3D& origin, const Vector3D& xAxis, const Vector3D& yAxis,
                const Vector3D& zAxis);
  // A right-handed frame whose y axis is `direction` and whose x axis is horizontal.
  void SetFrameAlong(const Vertex3D& origin, const Vector3D& direction);
  void GetPointMatrix(Matrix4& out) const;
  void GetVectorMatrix(Matrix4& out) const;
  void GetNormalMatrix(Matrix4& out) const;

  Kind CurrentKind() const { return kind_; }

 private:
  // work_ := E; the matrices named by the flags := E x matrix.
  void MultiplyWork(bool points, bool vectors, bool normals);
  void FillAxes(const Vector3D& a, const Vector3D& b, const Vector3D& c, bool asRows);
  // A rotation by the angle in cos_ and sin_ turning axis a towards axis b (x, y, z are 0, 1,
  // 2), about the negative third axis when `negativeAxis`.
  void RotateInPlane(int a, int b, bool negativeAxis, Kind single);
  // The rotation about the unit axis (ux, uy, uz) by the angle of cosine c and sine s, into work_.
  void FillRotation(float ux, float uy, float uz, float c, float s);
  // The kind after one more elementary operation of kind `single`.
  Kind After(Kind single) const { return kind_ == Kind::kIdentity ? single : Kind::kGeneral; }
  const Matrix4& MatrixOf(Matrix which) const;

  Matrix4 work_;
  Matrix4 product_;
  Matrix4 pointMatrix_;
  Matrix4 vectorMatrix_;
  Matrix4 normalMatrix_;
  Matrix current_ = Matrix::kPoints;
  Kind kind_ = Kind::kIdentity;
  Vector3D translation_;
  Vector3D scaleFactors_;
  float cos_ = 1;
  float sin_ = 0;
};

}  // namespace gyrovue
