// What the viewer shows of a scene, for tools that place cameras and lights:
// the projection it draws with, the range of its octree view test, and the
// projection matrix a camera carries on file.
#pragma once

#include "Math/ZQMath.h"

// The viewer's projection: 45 degrees vertical over a 4:3 window, near 0.1,
// far 100.
inline constexpr float kViewerFovY = 0.785398163f;
inline constexpr float kViewerAspect = 4.0f / 3.0f;
inline constexpr float kViewerNear = 0.1f;
inline constexpr float kViewerFar = 100.0f;
// Static geometry shows only while a node's box reaches nearer than this
// many units along the camera's view direction.
inline constexpr float kOctreeRange = 10.0f;

// The projection a camera carries on file (the viewer recomputes it every
// frame) for the viewer's projection above, or for a vertical field of view
// (degrees) and far plane of a scene's own.
TMatrix CameraProjection();
TMatrix CameraProjection(float fovYDegrees, float farPlane);
