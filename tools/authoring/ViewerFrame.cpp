/*
 * Builds the viewer's perspective projection matrix.
 */
#include "ViewerFrame.h"

#include <cmath>

TMatrix CameraProjection() { return CameraProjection(kViewerFovY * 180.0f / 3.14159265f, kViewerFar); }

TMatrix CameraProjection(float fovYDegrees, float farPlane) {
  const float zn = kViewerNear, zf = farPlane;
  const float ys = 1.0f / std::tan(fovYDegrees * 3.14159265f / 360.0f);
  TMatrix p;
  p[0] = ys / kViewerAspect;
  p[5] = ys;
  // After division by w, which is view z, depth runs from 0 at near to 1 at far.
  p[10] = zf / (zf - zn);
  p[11] = 1;
  p[14] = -zn * zf / (zf - zn);
  return p;
}
