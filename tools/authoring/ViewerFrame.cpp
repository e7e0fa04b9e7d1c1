/*
 * Builds a left-handed perspective matrix that maps depth kViewerNear to 0 and kViewerFar to 1.
 */
#include "ViewerFrame.h"

#include <cmath>

TMatrix CameraProjection() {
  const float zn = kViewerNear, zf = kViewerFar;
  const float ys = 1.0f / std::tan(kViewerFovY / 2);
  TMatrix p;
  p[0] = ys / kViewerAspect;
  p[5] = ys;
  p[10] = zf / (zf - zn);
  p[11] = 1;
  p[14] = -zn * zf / (zf - zn);
  return p;
}
