// Value types and helpers of the viewer's geometry, and the small text and
// flag helpers shared by the store, the loader and the events.
//
// One convention throughout: row-major matrices, row vectors, left-handed
// rotations. A point p transforms as (p.x, p.y, p.z, 1) * M, the product A * B
// applies A first, rows 0-2 of an object matrix are its axes and elements
// 12-14 its position. About the Y axis a positive angle turns +Z towards +X.
#pragma once

#include <cstdint>

struct TVector3 {
  float x = 0, y = 0, z = 0;
};

struct TQuaternion {
  float x = 0, y = 0, z = 0, w = 1;
};

struct TMatrix {
  float m[16] = {};
  float& operator[](int i) { return m[i]; }
  float operator[](int i) const { return m[i]; }
};

struct TBox {
  TVector3 Max;
  TVector3 Min;
};

// ---- Vector helpers ---------------------------------------------------------
float Vec3Length(const TVector3& v);
float Dot(const TVector3& a, const TVector3& b);
TVector3 Cross(const TVector3& a, const TVector3& b);
TVector3 Vec3Add(const TVector3& a, const TVector3& b);
TVector3 Vec3Sub(const TVector3& a, const TVector3& b);
TVector3 Vec3Scale(const TVector3& v, float s);
// v rescaled to length len with its signs kept; a zero vector stays zero.
TVector3 SetLength(const TVector3& v, float len);

// ---- Matrix helpers -------------------------------------------------------
TMatrix IdentityMatrix();
TVector3 TranslationOf(const TMatrix& m);
TMatrix WithTranslation(const TMatrix& m, float x, float y, float z);
void MatrixAxes(const TMatrix& m, TVector3& x, TVector3& y, TVector3& z);
// Rows 0-2 set to unit length (zero rows stay zero); the rest unchanged.
TMatrix NormalizeRows(const TMatrix& m);
// The length of row 0 in all three components.
TVector3 RowScale(const TMatrix& m);
// An object matrix at position whose Z axis points along forward and whose
// Y axis is as near to up as forward allows (X = up x Z): how cameras and
// lights are placed, since they look and shine along their Z axis.
TMatrix LookAlong(const TVector3& position, const TVector3& forward, const TVector3& up);

// ---- Matrix and quaternion kit ----------------------------------------------
// v / |v|; (0, 0, 0) when the squared length is not above the smallest
// normal float.
TVector3 Vec3Normalize(const TVector3& v);
// (v, 1) * m, divided by the resulting fourth component when that is not 1.
TVector3 Vec3TransformCoord(const TVector3& v, const TMatrix& m);
// a * b: a applied first.
TMatrix MatrixMultiply(const TMatrix& a, const TMatrix& b);
// General 4x4 inverse. Returns false and leaves out unchanged when the
// reciprocal of the determinant is not finite. out may alias m.
bool MatrixInverse(TMatrix& out, const TMatrix& m);
// Rotation by angle (radians) about the normalised axis; a zero axis gives
// cos(angle) times the identity in the upper 3x3.
TMatrix MatrixRotationAxis(const TVector3& axis, float angle);
TMatrix MatrixRotationQuaternion(const TQuaternion& q);
// The unit quaternion of the rotation in the upper 3x3 of m.
TQuaternion QuaternionRotationMatrix(const TMatrix& m);
// From a (t = 0) to b (t = 1) along the shorter arc; nearly equal
// quaternions are blended linearly.
TQuaternion QuaternionSlerp(const TQuaternion& a, const TQuaternion& b, float t);

// ---- Text and flag helpers --------------------------------------------------
// 1 when both texts have the same length and bytes (case-sensitive).
int StrEqual(const char* a, const char* b);
// The decimal value of the digits of text in order, every other character
// skipped ("a1b2" gives 12, "" gives 0); wraps as 32-bit arithmetic.
int32_t DigitsToInt(const char* text);
int HasFlags(uint32_t value, uint32_t mask);
void SetFlags(uint32_t& word, uint32_t mask);
uint32_t& ClearFlags(uint32_t& word, uint32_t mask);
// Shows the decimal text of n in a "ZQ Core Message" box.
void ShowNumber(int n);
