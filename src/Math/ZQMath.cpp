/*
 * Computes the vectors, matrices and quaternions that place and turn objects, along with small
 * text and flag helpers. Matrices are flat arrays of 16 floats with element (row, column) at 4 *
 * row + column, and the functions index them directly. Normalising is the shared step: LookAlong
 * and MatrixRotationAxis build on Vec3Normalize, NormalizeRows on SetLength. No function keeps
 * state between calls, so they can be called in any order.
 */
#include "Math/ZQMath.h"

#include "Diagnostics/Diagnostics.h"

#include <cfloat>
#include <cmath>
#include <cstring>

#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>

float Vec3Length(const TVector3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }
float Dot(const TVector3& a, const TVector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
TVector3 Cross(const TVector3& a, const TVector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
TVector3 Vec3Add(const TVector3& a, const TVector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
TVector3 Vec3Sub(const TVector3& a, const TVector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
TVector3 Vec3Scale(const TVector3& v, float s) { return {v.x * s, v.y * s, v.z * s}; }

// Scales through squares and copies each sign back, so a negative len acts like its positive
// value. For (3, 0, -4) and len 10, s is 25 and the result is (6, 0, -8).
TVector3 SetLength(const TVector3& v, float len) {
  if (v.x == 0 && v.y == 0 && v.z == 0) return v;
  const float s = v.x * v.x + v.y * v.y + v.z * v.z;
  // Very small components can be non-zero while their squares underflow to 0; returning here
  // avoids dividing by that sum.
  if (s == 0) return v;
  auto scale = [&](float c) {
    const float magnitude = std::sqrt(c * c * len * len / s);
    return c < 0 ? -magnitude : magnitude;
  };
  return {scale(v.x), scale(v.y), scale(v.z)};
}

TMatrix IdentityMatrix() {
  TMatrix m;
  m[0] = m[5] = m[10] = m[15] = 1;
  return m;
}

TVector3 TranslationOf(const TMatrix& m) { return {m[12], m[13], m[14]}; }

TMatrix WithTranslation(const TMatrix& m, float x, float y, float z) {
  TMatrix r = m;
  r[12] = x;
  r[13] = y;
  r[14] = z;
  return r;
}

void MatrixAxes(const TMatrix& m, TVector3& x, TVector3& y, TVector3& z) {
  x = {m[0], m[1], m[2]};
  y = {m[4], m[5], m[6]};
  z = {m[8], m[9], m[10]};
}

TMatrix NormalizeRows(const TMatrix& m) {
  TMatrix r = m;
  for (int row = 0; row < 3; ++row) {
    const TVector3 unit = SetLength({m[4 * row], m[4 * row + 1], m[4 * row + 2]}, 1);
    r[4 * row] = unit.x;
    r[4 * row + 1] = unit.y;
    r[4 * row + 2] = unit.z;
  }
  return r;
}

TVector3 RowScale(const TMatrix& m) {
  const float length = Vec3Length({m[0], m[1], m[2]});
  return {length, length, length};
}

TMatrix LookAlong(const TVector3& position, const TVector3& forward, const TVector3& up) {
  const TVector3 z = Vec3Normalize(forward);
  // up must not be parallel to forward: the cross product would vanish and leave rows 0 and 1
  // zero. y needs no normalising, since z and x are perpendicular unit vectors.
  const TVector3 x = Vec3Normalize(Cross(up, z));
  const TVector3 y = Cross(z, x);
  TMatrix m = IdentityMatrix();
  m[0] = x.x, m[1] = x.y, m[2] = x.z;
  m[4] = y.x, m[5] = y.y, m[6] = y.z;
  m[8] = z.x, m[9] = z.y, m[10] = z.z;
  m[12] = position.x, m[13] = position.y, m[14] = position.z;
  return m;
}

TVector3 Vec3Normalize(const TVector3& v) {
  const float squared = v.x * v.x + v.y * v.y + v.z * v.z;
  // Written as a negated comparison so that a NaN length also gives the zero vector.
  if (!(squared > FLT_MIN)) return {0, 0, 0};
  const float length = std::sqrt(squared);
  return {v.x / length, v.y / length, v.z / length};
}

TVector3 Vec3TransformCoord(const TVector3& v, const TMatrix& m) {
  TVector3 r{v.x * m[0] + v.y * m[4] + v.z * m[8] + m[12], v.x * m[1] + v.y * m[5] + v.z * m[9] + m[13],
             v.x * m[2] + v.y * m[6] + v.z * m[10] + m[14]};
  const float w = v.x * m[3] + v.y * m[7] + v.z * m[11] + m[15];
  if (w != 1.0f) r = {r.x / w, r.y / w, r.z / w};
  return r;
}

TMatrix MatrixMultiply(const TMatrix& a, const TMatrix& b) {
  TMatrix r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[4 * row + k] * b[4 * k + col];
      r[4 * row + col] = sum;
    }
  return r;
}

bool MatrixInverse(TMatrix& out, const TMatrix& m) {
  // A row-major matrix read as GLM's column-major one is its transpose; the
  // inverse of the transpose is the transpose of the inverse, so the memory
  // layout carries over unchanged.
  const glm::mat4 g = glm::make_mat4(m.m);
  const float determinant = glm::determinant(g);
  const float reciprocal = 1.0f / determinant;
  // A zero determinant gives infinity here, and so does one as small as 1e-39, whose reciprocal
  // exceeds the float range. g is a copy of m, which is why out may be the same matrix.
  if (!std::isfinite(reciprocal)) return false;
  const glm::mat4 inverse = glm::inverse(g);
  std::memcpy(out.m, glm::value_ptr(inverse), sizeof out.m);
  return true;
}

TMatrix MatrixRotationAxis(const TVector3& axis, float angle) {
  const TVector3 n = Vec3Normalize(axis);
  const float c = std::cos(angle), s = std::sin(angle), t = 1 - c;
  const float x = n.x, y = n.y, z = n.z;
  TMatrix r = IdentityMatrix();
  // A quarter turn about Y has c = 0, s = 1 and t = 1, so r[8] = 1 and r[2] = -1: row 2, the image
  // of +Z, becomes +X.
  r[0] = t * x * x + c;
  r[1] = t * x * y + s * z;
  r[2] = t * x * z - s * y;
  r[4] = t * x * y - s * z;
  r[5] = t * y * y + c;
  r[6] = t * y * z + s * x;
  r[8] = t * x * z + s * y;
  r[9] = t * y * z - s * x;
  r[10] = t * z * z + c;
  return r;
}

// Expects a unit quaternion, as q is not normalised here; another length would distort the axes.
TMatrix MatrixRotationQuaternion(const TQuaternion& q) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  TMatrix r = IdentityMatrix();
  r[0] = 1 - 2 * (y * y + z * z);
  r[1] = 2 * (x * y + z * w);
  r[2] = 2 * (x * z - y * w);
  r[4] = 2 * (x * y - z * w);
  r[5] = 1 - 2 * (x * x + z * z);
  r[6] = 2 * (y * z + x * w);
  r[8] = 2 * (x * z + y * w);
  r[9] = 2 * (y * z - x * w);
  r[10] = 1 - 2 * (x * x + y * y);
  return r;
}

TQuaternion QuaternionRotationMatrix(const TMatrix& m) {
  // Element (r, c) is m[4r + c]; the rotation of a unit quaternion has
  // m01 - m10 = 4zw, m12 - m21 = 4xw and m20 - m02 = 4yw.
  const float m00 = m[0], m01 = m[1], m02 = m[2];
  const float m10 = m[4], m11 = m[5], m12 = m[6];
  const float m20 = m[8], m21 = m[9], m22 = m[10];
  const float trace = m00 + m11 + m22;
  TQuaternion q;
  // Each branch divides by s, four times the size of one component, so a large component is chosen
  // to keep the division accurate. A half turn about Y has trace -1 and m11 = 1, which leads to
  // the third branch with s = 4 and y = 1.
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    q = {(m12 - m21) / s, (m20 - m02) / s, (m01 - m10) / s, 0.25f * s};
  } else if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2;
    q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m12 - m21) / s};
  } else if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2;
    q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m20 - m02) / s};
  } else {
    const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2;
    q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m01 - m10) / s};
  }
  // Rounding, or axes not quite perpendicular and of unit length, can leave q slightly off unit
  // length.
  const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
  if (length > 0) q = {q.x / length, q.y / length, q.z / length, q.w / length};
  return q;
}

TQuaternion QuaternionSlerp(const TQuaternion& a, const TQuaternion& b, float t) {
  float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
  TQuaternion target = b;
  // q and -q are the same rotation, so negating b selects the shorter arc: a dot of -0.8 (about
  // 143 degrees) becomes 0.8 (about 37).
  if (dot < 0) {
    target = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  float wa, wb;
  // Near 1 the sine below approaches 0 and cannot be divided by. Rounding may also push dot above
  // 1, where acos gives NaN; that case lands here too.
  if (1.0f - dot <= 1.1920929e-7f) {
    wa = 1.0f - t;
    wb = t;
  } else {
    const float theta = std::acos(dot);
    const float sinTheta = std::sin(theta);
    wa = std::sin((1.0f - t) * theta) / sinTheta;
    wb = std::sin(t * theta) / sinTheta;
  }
  return {wa * a.x + wb * target.x, wa * a.y + wb * target.y, wa * a.z + wb * target.z, wa * a.w + wb * target.w};
}

int StrEqual(const char* a, const char* b) {
  const std::size_t la = std::strlen(a), lb = std::strlen(b);
  // Equal lengths keep memcmp within both texts.
  if (la != lb) return 0;
  return std::memcmp(a, b, la) == 0 ? 1 : 0;
}

int32_t DigitsToInt(const char* text) {
  // Unsigned, because signed overflow would be undefined. A minus sign is skipped like other
  // characters, so "-5" gives 5.
  uint32_t value = 0;
  for (const char* c = text; *c != '\0'; ++c)
    if (*c >= '0' && *c <= '9') value = value * 10u + static_cast<uint32_t>(*c - '0');
  return static_cast<int32_t>(value);
}

// Needs every bit of mask, not just one: value 2 with mask 6 gives 0. An empty mask gives 1.
int HasFlags(uint32_t value, uint32_t mask) { return (value & mask) == mask ? 1 : 0; }
void SetFlags(uint32_t& word, uint32_t mask) { word |= mask; }
// Returns word itself, not a copy, so the caller can go on changing it.
uint32_t& ClearFlags(uint32_t& word, uint32_t mask) {
  word &= ~mask;
  return word;
}

void ShowNumber(int n) { CoreMessageBox(IntToStr(n)); }
