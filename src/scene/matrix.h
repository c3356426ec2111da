// Scene math: row vectors, left-handed space, matrices stored row by row, all in
// single precision. v·M transforms v; A·B applies A first.
#pragma once

#include <cstdint>

namespace fx {

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
};

struct Matrix4 {
  float m[4][4] = {};
  bool operator==(const Matrix4&) const = default;
};

Matrix4 Identity();
Matrix4 Multiply(const Matrix4& a, const Matrix4& b);
// General inverse; a singular matrix gives non-finite entries and no error.
Matrix4 Inverse(const Matrix4& m);
Matrix4 Transpose(const Matrix4& m);
Vector4 Transform(const Vector4& v, const Matrix4& m);
Matrix4 RotationX(float radians);
Matrix4 RotationY(float radians);
Matrix4 RotationZ(float radians);
Matrix4 Translation(float x, float y, float z);
Matrix4 Scaling(float x, float y, float z);
Matrix4 PerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ);
Matrix4 OrthographicLH(float width, float height, float nearZ, float farZ);
// d in double times 0.017453292519944444, rounded to float.
float DegreesToRadians(double degrees);

}  // namespace fx
