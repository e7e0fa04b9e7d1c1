#include "Core/Navigation/Capsule.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace {

// A capsule this close to a surface counts as touching, not overlapping:
// pushed out to exactly its radius it would otherwise be found again.
constexpr float kSkin = 1e-4f;
// Push-outs per sub-step: enough for a corner of two or three walls.
constexpr int kPushPasses = 4;
// A triangle whose normal rises more than this is a floor to stand on.
constexpr float kFloorNormalY = 0.5f;
// A push whose sideways part is shorter than this (against a floor or a
// ceiling) is left to gravity.
constexpr float kMinSideways = 0.05f;
// Sweep steps: between these parts of the radius, and at most this many a
// move (a longer move stops short rather than take longer).
constexpr float kMinStepRadii = 0.05f;
constexpr float kMaxStepRadii = 0.5f;
constexpr int kMaxSweepSteps = 512;

// The point of triangle abc nearest to p, by its Voronoi regions.
glm::vec3 ClosestOnTriangle(const glm::vec3& p, const glm::vec3& a, const glm::vec3& b, const glm::vec3& c) {
  const glm::vec3 ab = b - a, ac = c - a, ap = p - a;
  const float d1 = glm::dot(ab, ap), d2 = glm::dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const glm::vec3 bp = p - b;
  const float d3 = glm::dot(ab, bp), d4 = glm::dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  const glm::vec3 cp = p - c;
  const float d5 = glm::dot(ab, cp), d6 = glm::dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  const float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  const float denominator = 1.0f / (va + vb + vc);
  return a + ab * (vb * denominator) + ac * (vc * denominator);
}

// Closest points of the segments p1-q1 and p2-q2.
void ClosestSegmentSegment(const glm::vec3& p1, const glm::vec3& q1, const glm::vec3& p2, const glm::vec3& q2,
                           glm::vec3& c1, glm::vec3& c2) {
  const glm::vec3 d1 = q1 - p1, d2 = q2 - p2, r = p1 - p2;
  const float a = glm::dot(d1, d1), e = glm::dot(d2, d2), f = glm::dot(d2, r);
  float s = 0, t = 0;
  if (a <= 1e-12f && e <= 1e-12f) {
    c1 = p1, c2 = p2;
    return;
  }
  if (a <= 1e-12f) {
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    const float c = glm::dot(d1, r);
    if (e <= 1e-12f) {
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      const float b = glm::dot(d1, d2), denominator = a * e - b * b;
      s = denominator > 0 ? std::clamp((b * f - c * e) / denominator, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0, s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1) {
        t = 1, s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  c1 = p1 + d1 * s;
  c2 = p2 + d2 * t;
}

// Where the segment p0-p1 passes through the triangle, if it does.
bool SegmentCrosses(const glm::vec3& p0, const glm::vec3& p1, const TCollisionTriangle& t, glm::vec3& at) {
  const glm::vec3 d = p1 - p0, e1 = t.B - t.A, e2 = t.C - t.A;
  const glm::vec3 h = glm::cross(d, e2);
  const float det = glm::dot(e1, h);
  if (std::fabs(det) < 1e-12f) return false;
  const float inverse = 1.0f / det;
  const glm::vec3 s = p0 - t.A;
  const float u = glm::dot(s, h) * inverse;
  if (u < 0 || u > 1) return false;
  const glm::vec3 q = glm::cross(s, e1);
  const float v = glm::dot(d, q) * inverse;
  if (v < 0 || u + v > 1) return false;
  const float along = glm::dot(e2, q) * inverse;
  if (along < 0 || along > 1) return false;
  at = p0 + d * along;
  return true;
}

// The capsule's box grown by margin: triangles outside it are further than
// margin from the capsule's segment.
TQueryBox Reach(const TCapsule& capsule, float margin) {
  return GrowBox({glm::min(capsule.Bottom, capsule.Top), glm::max(capsule.Bottom, capsule.Top)}, margin);
}

// Clearance of the triangles within reach of margin; margin when none is
// nearer.
float ClearanceWithin(const TCapsule& capsule, const std::vector<TCollisionTriangle>& triangles,
                      const TCollisionIgnore& ignore, float margin) {
  const TQueryBox reach = Reach(capsule, capsule.Radius + margin);
  float nearest = capsule.Radius + margin;
  for (const TCollisionTriangle& triangle : triangles) {
    if (!BoxesMeet(triangle.Box, reach) || ignore.Has(triangle)) continue;
    glm::vec3 onSegment, onTriangle;
    const float distance = SegmentTriangleDistance(capsule.Bottom, capsule.Top, triangle, onSegment, onTriangle);
    // What only gravity handles (a floor under the capsule) leaves room.
    const glm::vec3 away = onSegment - onTriangle;
    if (distance > 1e-6f && std::hypot(away.x, away.z) < kMinSideways * distance) continue;
    nearest = std::min(nearest, distance);
  }
  return nearest - capsule.Radius;
}

}  // namespace

float Clearance(const TCapsule& capsule, const std::vector<TCollisionTriangle>& triangles,
                const TCollisionIgnore& ignore) {
  return ClearanceWithin(capsule, triangles, ignore, INFINITY);
}

bool TCollisionIgnore::Has(const TCollisionTriangle& triangle) const {
  if (triangle.Object != nullptr) return std::find(Objects.begin(), Objects.end(), triangle.Object) != Objects.end();
  for (const TCollisionTriangle& ignored : StaticTriangles)
    if (ignored.A == triangle.A && ignored.B == triangle.B && ignored.C == triangle.C) return true;
  return false;
}

float SegmentTriangleDistance(const glm::vec3& p0, const glm::vec3& p1, const TCollisionTriangle& triangle,
                              glm::vec3& onSegment, glm::vec3& onTriangle) {
  glm::vec3 crossing;
  if (SegmentCrosses(p0, p1, triangle, crossing)) {
    onSegment = onTriangle = crossing;
    return 0;
  }
  // Not crossing: the nearest pair has an end of the segment or an edge of
  // the triangle in it.
  float best = INFINITY;
  const auto consider = [&](const glm::vec3& s, const glm::vec3& t) {
    const float d = glm::distance(s, t);
    if (d < best) best = d, onSegment = s, onTriangle = t;
  };
  consider(p0, ClosestOnTriangle(p0, triangle.A, triangle.B, triangle.C));
  consider(p1, ClosestOnTriangle(p1, triangle.A, triangle.B, triangle.C));
  const glm::vec3* corners[3] = {&triangle.A, &triangle.B, &triangle.C};
  for (int edge = 0; edge < 3; ++edge) {
    glm::vec3 s, t;
    ClosestSegmentSegment(p0, p1, *corners[edge], *corners[(edge + 1) % 3], s, t);
    consider(s, t);
  }
  return best;
}

bool CapsuleOverlaps(const TCapsule& capsule, const TCollisionTriangle& triangle) {
  if (!BoxesMeet(triangle.Box, Reach(capsule, capsule.Radius))) return false;
  glm::vec3 s, t;
  return SegmentTriangleDistance(capsule.Bottom, capsule.Top, triangle, s, t) < capsule.Radius - kSkin;
}

glm::vec3 PushOut(TCapsule& capsule, const std::vector<TCollisionTriangle>& triangles,
                  const TCollisionIgnore& ignore) {
  const glm::vec3 start = capsule.Bottom;
  // Only triangles within a radius of the segment can overlap the capsule;
  // the box to find them moves with every push.
  TQueryBox reach = Reach(capsule, capsule.Radius);
  for (int pass = 0; pass < kPushPasses; ++pass) {
    bool pushed = false;
    for (const TCollisionTriangle& triangle : triangles) {
      if (!BoxesMeet(triangle.Box, reach) || ignore.Has(triangle)) continue;
      glm::vec3 onSegment, onTriangle;
      const float distance = SegmentTriangleDistance(capsule.Bottom, capsule.Top, triangle, onSegment, onTriangle);
      if (distance >= capsule.Radius - kSkin) continue;
      // Away from the nearest point; through the triangle's own face when
      // the segment touches it.
      glm::vec3 away = distance > 1e-6f ? (onSegment - onTriangle) / distance : triangle.Normal;
      if (distance <= 1e-6f && glm::dot(triangle.Normal, start - onTriangle) < 0) away = -away;
      glm::vec3 sideways(away.x, 0, away.z);
      const float sidewaysLength = glm::length(sideways);
      if (sidewaysLength < kMinSideways) continue;
      sideways /= sidewaysLength;
      // Moving sideways by d opens the gap by d times the sideways part of
      // the direction; never more than a radius in one push.
      const float needed = std::min((capsule.Radius - distance) / sidewaysLength, capsule.Radius);
      capsule.Bottom += sideways * needed;
      capsule.Top += sideways * needed;
      reach = Reach(capsule, capsule.Radius);
      pushed = true;
    }
    if (!pushed) break;
  }
  return capsule.Bottom - start;
}

void SweepCapsule(TCapsule& capsule, const glm::vec3& move, const std::vector<TCollisionTriangle>& triangles,
                  const TCollisionIgnore& ignore) {
  const float length = glm::length(move);
  if (!(length > 0) || !(capsule.Radius > 0)) return;
  const glm::vec3 direction = move / length;
  // Each step goes no further than the free room around the capsule (at
  // least a twentieth, at most half of its radius): it never sinks into a
  // surface by more than a sliver, so the push-out always knows which side
  // it came from, and where it lands does not depend on the frame rate.
  float remaining = length;
  for (int step = 0; remaining > 0 && step < kMaxSweepSteps; ++step) {
    const float room = ClearanceWithin(capsule, triangles, ignore, kMaxStepRadii * capsule.Radius);
    const float advance = std::min(remaining, std::clamp(room, kMinStepRadii * capsule.Radius,
                                                         kMaxStepRadii * capsule.Radius));
    capsule.Bottom += direction * advance;
    capsule.Top += direction * advance;
    PushOut(capsule, triangles, ignore);
    remaining -= advance;
  }
}

TFloorHit FloorBelow(const glm::vec3& at, float footprint, float top, float bottom,
                     const std::vector<TCollisionTriangle>& triangles, const TCollisionIgnore& ignore) {
  TFloorHit hit;
  const TQueryBox disc{{at.x - footprint, bottom, at.z - footprint}, {at.x + footprint, top, at.z + footprint}};
  for (const TCollisionTriangle& triangle : triangles) {
    if (!BoxesMeet(triangle.Box, disc)) continue;
    // Either winding: a slab's top counts whichever way its file turned it.
    if (std::fabs(triangle.Normal.y) < kFloorNormalY || ignore.Has(triangle)) continue;
    // The triangle seen from above: its point nearest to the disc's centre.
    const glm::vec3 a(triangle.A.x, 0, triangle.A.z), b(triangle.B.x, 0, triangle.B.z),
        c(triangle.C.x, 0, triangle.C.z);
    const glm::vec3 centre(at.x, 0, at.z);
    const glm::vec3 nearest = ClosestOnTriangle(centre, a, b, c);
    if (glm::distance(nearest, centre) > footprint) continue;
    // The triangle's height there, on its plane.
    const glm::vec3& n = triangle.Normal;
    const float height = triangle.A.y - (n.x * (nearest.x - triangle.A.x) + n.z * (nearest.z - triangle.A.z)) / n.y;
    // Far-off giants can overflow on the way; they are no floor.
    if (!std::isfinite(height)) continue;
    if (height > top || height < bottom || (hit.Found && height <= hit.Height)) continue;
    hit = {true, height, triangle.Object};
  }
  return hit;
}

bool FirstCrossing(const glm::vec3& from, const glm::vec3& to, const std::vector<TCollisionTriangle>& triangles,
                   glm::vec3& hit) {
  bool found = false;
  float nearest = INFINITY;
  for (const TCollisionTriangle& triangle : triangles) {
    glm::vec3 at;
    if (!SegmentCrosses(from, to, triangle, at)) continue;
    const float distance = glm::distance(from, at);
    if (distance < nearest) nearest = distance, hit = at, found = true;
  }
  return found;
}
