/*
 * Implements the single-precision scene math for row vectors, where v·M transforms v and A·B
 * applies A first. Builders fill the 4×4 layouts directly, with translations in the bottom row.
 * Multiply, Inverse, Transpose and Transform combine these matrices, and both projections map
 * depth from near..far to 0..1.
 */
#include "scene/matrix.h"

#include "numeric/numeric.h"

#include <cmath>

namespace fx {

Matrix4 Identity() { return Scaling(1, 1, 1); }

// A plain row-times-column product: r[i][j] sums row i of a against column j of b.
Matrix4 Multiply(const Matrix4& a, const Matrix4& b) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j] + a.m[i][3] * b.m[3][j];
  return r;
}

// Cofactor expansion: inv collects the adjugate, the determinant is row 0 of a against column 0 of
// inv (indices 0, 4, 8, 12), and every entry is then scaled by its reciprocal.
Matrix4 Inverse(const Matrix4& in) {
  const float* a = &in.m[0][0];
  float inv[16];
  inv[0] = a[5] * a[10] * a[15] - a[5] * a[11] * a[14] - a[9] * a[6] * a[15] + a[9] * a[7] * a[14] +
           a[13] * a[6] * a[11] - a[13] * a[7] * a[10];
  inv[4] = -a[4] * a[10] * a[15] + a[4] * a[11] * a[14] + a[8] * a[6] * a[15] - a[8] * a[7] * a[14] -
           a[12] * a[6] * a[11] + a[12] * a[7] * a[10];
  inv[8] = a[4] * a[9] * a[15] - a[4] * a[11] * a[13] - a[8] * a[5] * a[15] + a[8] * a[7] * a[13] +
           a[12] * a[5] * a[11] - a[12] * a[7] * a[9];
  inv[12] = -a[4] * a[9] * a[14] + a[4] * a[10] * a[13] + a[8] * a[5] * a[14] - a[8] * a[6] * a[13] -
            a[12] * a[5] * a[10] + a[12] * a[6] * a[9];
  inv[1] = -a[1] * a[10] * a[15] + a[1] * a[11] * a[14] + a[9] * a[2] * a[15] - a[9] * a[3] * a[14] -
           a[13] * a[2] * a[11] + a[13] * a[3] * a[10];
  inv[5] = a[0] * a[10] * a[15] - a[0] * a[11] * a[14] - a[8] * a[2] * a[15] + a[8] * a[3] * a[14] +
           a[12] * a[2] * a[11] - a[12] * a[3] * a[10];
  inv[9] = -a[0] * a[9] * a[15] + a[0] * a[11] * a[13] + a[8] * a[1] * a[15] - a[8] * a[3] * a[13] -
           a[12] * a[1] * a[11] + a[12] * a[3] * a[9];
  inv[13] = a[0] * a[9] * a[14] - a[0] * a[10] * a[13] - a[8] * a[1] * a[14] + a[8] * a[2] * a[13] +
            a[12] * a[1] * a[10] - a[12] * a[2] * a[9];
  inv[2] = a[1] * a[6] * a[15] - a[1] * a[7] * a[14] - a[5] * a[2] * a[15] + a[5] * a[3] * a[14] +
           a[13] * a[2] * a[7] - a[13] * a[3] * a[6];
  inv[6] = -a[0] * a[6] * a[15] + a[0] * a[7] * a[14] + a[4] * a[2] * a[15] - a[4] * a[3] * a[14] -
           a[12] * a[2] * a[7] + a[12] * a[3] * a[6];
  inv[10] = a[0] * a[5] * a[15] - a[0] * a[7] * a[13] - a[4] * a[1] * a[15] + a[4] * a[3] * a[13] +
            a[12] * a[1] * a[7] - a[12] * a[3] * a[5];
  inv[14] = -a[0] * a[5] * a[14] + a[0] * a[6] * a[13] + a[4] * a[1] * a[14] - a[4] * a[2] * a[13] -
            a[12] * a[1] * a[6] + a[12] * a[2] * a[5];
  inv[3] = -a[1] * a[6] * a[11] + a[1] * a[7] * a[10] + a[5] * a[2] * a[11] - a[5] * a[3] * a[10] -
           a[9] * a[2] * a[7] + a[9] * a[3] * a[6];
  inv[7] = a[0] * a[6] * a[11] - a[0] * a[7] * a[10] - a[4] * a[2] * a[11] + a[4] * a[3] * a[10] +
           a[8] * a[2] * a[7] - a[8] * a[3] * a[6];
  inv[11] = -a[0] * a[5] * a[11] + a[0] * a[7] * a[9] + a[4] * a[1] * a[11] - a[4] * a[3] * a[9] -
            a[8] * a[1] * a[7] + a[8] * a[3] * a[5];
  inv[15] = a[0] * a[5] * a[10] - a[0] * a[6] * a[9] - a[4] * a[1] * a[10] + a[4] * a[2] * a[9] +
            a[8] * a[1] * a[6] - a[8] * a[2] * a[5];
  const float det = a[0] * inv[0] + a[1] * inv[4] + a[2] * inv[8] + a[3] * inv[12];
  const float scale = 1.0f / det;  // infinite for a singular matrix, as intended
  Matrix4 r;
  // A zero determinant makes scale infinite, so entries become infinite, or NaN where a cofactor
  // is 0.
  for (int i = 0; i < 16; ++i) (&r.m[0][0])[i] = inv[i] * scale;
  return r;
}

Matrix4 Transpose(const Matrix4& m) {
  Matrix4 r;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) r.m[i][j] = m.m[j][i];
  return r;
}

// Row vector times matrix: out[j] takes column j, so a w of 1 picks up the bottom-row translation
// and a w of 0 ignores it.
Vector4 Transform(const Vector4& v, const Matrix4& m) {
  float out[4];
  for (int j = 0; j < 4; ++j) out[j] = v.x * m.m[0][j] + v.y * m.m[1][j] + v.z * m.m[2][j] + v.w * m.m[3][j];
  return {out[0], out[1], out[2], out[3]};
}

Matrix4 RotationX(float a) {
  const float c = numeric::Cos(a), s = numeric::Sin(a);
  return {{{1, 0, 0, 0}, {0, c, s, 0}, {0, -s, c, 0}, {0, 0, 0, 1}}};
}

Matrix4 RotationY(float a) {
  const float c = numeric::Cos(a), s = numeric::Sin(a);
  return {{{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}};
}

// With row vectors, RotationZ of 90 degrees (c = 0, s = 1) sends (1, 0, 0) to row 0, which is (0,
// 1, 0).
Matrix4 RotationZ(float a) {
  const float c = numeric::Cos(a), s = numeric::Sin(a);
  return {{{c, s, 0, 0}, {-s, c, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
}

Matrix4 Translation(float x, float y, float z) { return {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {x, y, z, 1}}}; }

Matrix4 Scaling(float x, float y, float z) { return {{{x, 0, 0, 0}, {0, y, 0, 0}, {0, 0, z, 0}, {0, 0, 0, 1}}}; }

// h is the cotangent of half the field of view, and w divides it by the aspect. With near 0.01 and
// far 100, r = 100 / 99.99. At z = near this gives z' = 0; at z = far it gives z' = r × 99.99 =
// 100, which divided by w' = z = 100 is 1.
Matrix4 PerspectiveFovLH(float fovY, float aspect, float nearZ, float farZ) {
  const float half = 0.5f * fovY;
  const float h = numeric::Cos(half) / numeric::Sin(half);
  const float w = h / aspect;
  const float r = farZ / (farZ - nearZ);
  return {{{w, 0, 0, 0}, {0, h, 0, 0}, {0, 0, r, 1}, {0, 0, -r * nearZ, 0}}};
}

// Maps x from -width/2..width/2 to -1..1 and z from near..far to 0..1, with w kept at 1 so there
// is no perspective divide.
Matrix4 OrthographicLH(float width, float height, float nearZ, float farZ) {
  const float r = 1.0f / (farZ - nearZ);
  return {{{2.0f / width, 0, 0, 0}, {0, 2.0f / height, 0, 0}, {0, 0, r, 0}, {0, 0, -r * nearZ, 1}}};
}

// The product is formed in double and rounded to float once: 180 gives about 3.1415927.
float DegreesToRadians(double degrees) { return static_cast<float>(degrees * 0.017453292519944444); }

}  // namespace fx
