// Bounding boxes and the point-in-box test of the carrier ride.
#pragma once

#include "Math/ZQMath.h"

// Tolerant comparisons of the box test: 1.0 when a - b > -0.00001 (a is
// not below b by more than the tolerance), else 0.0; and 1.0 when
// a - b < 0.00001, else 0.0.
float GreaterEps(float a, float b);
float LessEps(float a, float b);
// True when p lies in box, faces included, up to 0.00001 outside them.
bool PointInBox(const TVector3& p, const TBox& box);
