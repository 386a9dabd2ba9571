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
  enum KindValue : int {
    Identity = 0,
    TranslateOnly = 1,
    RotateXOnly = 2,
    RotateYOnly = 3,
    RotateZOnly = 4,
    ScaleOnly = 5,
    General = 6,
  };

  Transform3D();
  virtual ~Transform3D() = default;
  Transform3D(const Transform3D&) = default;
  Transform3D& operator=(const Transform3D&) = default;

  // In place; with a mask (count bytes), only items whose byte is non-zero change.
  virtual void Apply(Vector3D* items, int count, const std::uint8_t* mask);
  virtual void Apply(Vertex3D* items, int count, const std::uint8_t* mask);
  // 0 points, 1 vectors, 2 normals; other values are ignored.
  virtual void SelectMatrix(int which);
  virtual int SelectedMatrix();
  virtual int IsActive();
  // The selection survives a reset.
  virtual void Reset();
  virtual void Translate(const Vector3D& offset);
  virtual void Scale(float sx, float sy, float sz, const Vertex3D* centre);
  virtual void RotateCosSin(const Vector3D& axis, float cosA, float sinA, const Vertex3D* centre);
  virtual void Rotate(const Vector3D& axis, float degrees, const Vertex3D* centre);
  // Rows 0..2 become the unit axes: a point yields its components along them.
  virtual void AlignToAxes(const Vector3D& a, const Vector3D& b, const Vector3D& c);
  // Columns 0..2 become the unit axes: (x, y, z) yields x*a + y*b + z*c.
  virtual void PlaceOnAxes(const Vector3D& a, const Vector3D& b, const Vector3D& c);
  virtual void ComposeMatrix(const Matrix4& m);
  // The other transform is applied after this one.
  virtual void ComposeAfter(const Transform3D& other);
  // The other transform is applied before this one.
  virtual void ComposeBefore(const Transform3D& other);
  virtual void SetFrame(const Vertex3D& origin, const Vector3D& xAxis, const Vector3D& yAxis,
                        const Vector3D& zAxis);
  // A right-handed frame whose y axis is `direction` and whose x axis is horizontal.
  virtual void SetFrameAlong(const Vertex3D& origin, const Vector3D& direction);
  virtual void GetPointMatrix(Matrix4& out) const;
  virtual void GetVectorMatrix(Matrix4& out) const;
  virtual void GetNormalMatrix(Matrix4& out) const;

  int CurrentKind() const { return kind_; }

 protected:
  // work_ := E; the matrices named by the flags := E x matrix.
  void MultiplyWork(bool points, bool vectors, bool normals);
  void FillAxes(const Vector3D& a, const Vector3D& b, const Vector3D& c, bool asRows);
  const Matrix4& MatrixOf(int which) const;

  Matrix4 work_;
  Matrix4 product_;
  Matrix4 pointMatrix_;
  Matrix4 vectorMatrix_;
  Matrix4 normalMatrix_;
  int current_ = 0;  // which matrix Apply uses: 0, 1 or 2
  int kind_ = Identity;
  Vector3D translation_;
  Vector3D scaleFactors_;
  float cos_ = 1;
  float sin_ = 0;
};

}  // namespace gyrovue
