#include "ImportTracks.h"

#include <cmath>

namespace {

TMatrix Orientation(const TMatrix& pose) { return NormalizeRows(WithTranslation(pose, 0, 0, 0)); }

TMatrix Transposed3(const TMatrix& m) {
  TMatrix t = IdentityMatrix();
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) t[4 * row + column] = m[4 * column + row];
  return t;
}

TVector3 Row(const TMatrix& m, int row) { return {m[4 * row], m[4 * row + 1], m[4 * row + 2]}; }

// The change over one frame from pose a to pose b, moved by parentMove
// already.
TMatrix FrameDelta(const TMatrix& a, const TMatrix& b, const TVector3& parentMove) {
  const TMatrix qa = Orientation(a), qb = Orientation(b);
  // The viewer turns the matrix by Matrix * R(world axis, angle): R = qa^T qb.
  const TMatrix turn = MatrixMultiply(Transposed3(qa), qb);
  TQuaternion q = QuaternionRotationMatrix(turn);
  if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};  // the shorter way, as the viewer's slerp takes it
  TMatrix delta = IdentityMatrix();
  const float angle = 2.0f * std::acos(std::fmin(1.0f, q.w));
  const TVector3 worldAxis = Vec3Normalize({q.x, q.y, q.z});
  if (angle > 1e-7f && Vec3Length(worldAxis) > 0.5f) {
    // The key's axis is read in the object's axes: the viewer carries it
    // into the world through the pose's rotation and scale.
    TMatrix inverse;
    const TMatrix w0 = WithTranslation(a, 0, 0, 0);
    TVector3 localAxis = worldAxis;
    if (MatrixInverse(inverse, w0)) localAxis = Vec3Normalize(Vec3TransformCoord(worldAxis, inverse));
    delta = MatrixRotationAxis(localAxis, angle);
  }
  // Scale: rows are multiplied by the factors; 0 in all three means none.
  bool scales = false;
  float factors[3];
  for (int row = 0; row < 3; ++row) {
    const float before = Vec3Length(Row(a, row)), after = Vec3Length(Row(b, row));
    factors[row] = before > 0 ? after / before : 1.0f;
    if (std::fabs(factors[row] - 1.0f) > 1e-6f) scales = true;
  }
  delta[3] = scales ? factors[0] : 0;
  delta[7] = scales ? factors[1] : 0;
  delta[11] = scales ? factors[2] : 0;
  // Move: the world step less the parent's, in the unit axes of pose a.
  const TVector3 step = Vec3Sub(Vec3Sub(TranslationOf(b), TranslationOf(a)), parentMove);
  const TMatrix local = Transposed3(qa);  // qa is orthonormal: its inverse is its transpose
  const TVector3 d = Vec3TransformCoord(step, local);
  delta[12] = d.x;
  delta[13] = d.y;
  delta[14] = d.z;
  delta[15] = 1;
  return delta;
}

}  // namespace

std::vector<TZQSAnimKey> TrackKeys(const std::vector<TMatrix>& poses, const std::vector<TVector3>& parentPositions) {
  std::vector<TZQSAnimKey> keys;
  if (poses.empty()) return keys;
  keys.resize(poses.size());
  keys[0].Frame = 0;
  for (size_t k = 1; k < poses.size(); ++k) {
    TVector3 parentMove;
    if (parentPositions.size() == poses.size()) parentMove = Vec3Sub(parentPositions[k], parentPositions[k - 1]);
    keys[k].Frame = static_cast<int32_t>(k);
    keys[k].Delta = FrameDelta(poses[k - 1], poses[k], parentMove);
  }
  return keys;
}
