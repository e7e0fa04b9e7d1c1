// The transform operations every scene object offers: reading its position
// and axes, moving, placing, turning and scaling it. Camera navigation,
// keyframe playback and the carrier ride move objects only through these.
#include "Core/Scene.h"

TVector3 TSceneObject::GetPosition() const { return TranslationOf(Matrix); }
TVector3 TSceneObject::GetAxisX() const { return {Matrix[0], Matrix[1], Matrix[2]}; }
TVector3 TSceneObject::GetAxisY() const { return {Matrix[4], Matrix[5], Matrix[6]}; }
TVector3 TSceneObject::GetAxisZ() const { return {Matrix[8], Matrix[9], Matrix[10]}; }
void TSceneObject::GetAxes(TVector3& x, TVector3& y, TVector3& z) const { MatrixAxes(Matrix, x, y, z); }

// Children are references into the object store; a scene file nests child
// blocks inside their parent, so the links form a tree and the walk ends.
void TSceneObject::Translate(float dx, float dy, float dz, int withChildren) {
  LastMove = {dx, dy, dz};
  Matrix[12] += dx;
  Matrix[13] += dy;
  Matrix[14] += dz;
  if (withChildren == 0) return;
  for (int i = 0; i < Children.Count; ++i) {
    TSceneObject* child = GetChild(i);
    if (child != nullptr) child->Translate(dx, dy, dz, 1);
  }
}

void TSceneObject::SetPosition(float x, float y, float z, int withChildren) {
  LastMove = {x - Matrix[12], y - Matrix[13], z - Matrix[14]};
  Matrix[12] = x;
  Matrix[13] = y;
  Matrix[14] = z;
  if (withChildren == 0) return;
  const TVector3 move = LastMove;
  for (int i = 0; i < Children.Count; ++i) {
    TSceneObject* child = GetChild(i);
    if (child != nullptr) child->Translate(move, 1);
  }
}

// A turn about the world origin: the position turns with the axes.
void TSceneObject::RotateAxis(const TVector3& axis, float angle) {
  Matrix = MatrixMultiply(Matrix, MatrixRotationAxis(axis, angle));
}

// The object turns about its own position; its children are carried back
// with it by the SetPosition but keep their own orientation.
void TSceneObject::RotateInPlace(const TVector3& axis, float angle) {
  const TVector3 position = GetPosition();
  RotateAxis(axis, angle);
  SetPosition(position, 1);
}

// diag(sx, sy, sz, 1) * Matrix, in plain arithmetic: the GL matrix state is
// never touched.
void TSceneObject::ScaleLocal(float sx, float sy, float sz) {
  const float factors[3] = {sx, sy, sz};
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 4; ++column) Matrix[4 * row + column] *= factors[row];
}

// The camera moves: the axes are read anew at the start of each operation,
// so a scaled axis gives a scaled step.
void TSceneObject::MoveForward(float d) { Translate(Vec3Scale(GetAxisZ(), d), 1); }
void TSceneObject::MoveBack(float d) { Translate(Vec3Scale(GetAxisZ(), -d), 1); }
void TSceneObject::MoveLeft(float d) { Translate(Vec3Scale(GetAxisX(), -d), 1); }
void TSceneObject::MoveRight(float d) { Translate(Vec3Scale(GetAxisX(), d), 1); }
void TSceneObject::MoveUp(float d) { Translate(Vec3Scale(GetAxisY(), d), 1); }
void TSceneObject::MoveDown(float d) { Translate(Vec3Scale(GetAxisY(), -d), 1); }
void TSceneObject::Pitch(float a) { RotateInPlace(GetAxisX(), a); }
void TSceneObject::Yaw(float a) { RotateInPlace(GetAxisY(), a); }
void TSceneObject::Roll(float a) { RotateInPlace(GetAxisZ(), a); }
