// Object bounding boxes and the carrier ride: the one volume that reacts to
// the camera is the carrier's box, which carries the camera along while the
// carrier's animation plays.
#include "Core/Collision.h"

#include "Core/Application.h"

#include <utility>

namespace {

constexpr float kBoxTolerance = 0.00001f;
constexpr float kEmptyBoxLimit = 100000.0f;

}  // namespace

float GreaterEps(float a, float b) { return a - b > -kBoxTolerance ? 1.0f : 0.0f; }
float LessEps(float a, float b) { return a - b < kBoxTolerance ? 1.0f : 0.0f; }

bool PointInBox(const TVector3& p, const TBox& box) {
  return GreaterEps(p.x, box.Min.x) != 0 && LessEps(p.x, box.Max.x) != 0 && GreaterEps(p.y, box.Min.y) != 0 &&
         LessEps(p.y, box.Max.y) != 0 && GreaterEps(p.z, box.Min.z) != 0 && LessEps(p.z, box.Max.z) != 0;
}

// With recompute the local box is rebuilt from the vertices; an object
// without vertices is left with an inverted box that holds no point.
TBox TSceneObject::GetBoundingBox(int recompute) {
  if (recompute != 0) {
    BoxMax = {-kEmptyBoxLimit, -kEmptyBoxLimit, -kEmptyBoxLimit};
    BoxMin = {kEmptyBoxLimit, kEmptyBoxLimit, kEmptyBoxLimit};
    const auto* vertex = static_cast<const float*>(Vertices.Data);
    const int count = vertex != nullptr ? VertexCount() : 0;
    for (int i = 0; i < count; ++i, vertex += 5) {
      float* maxima[3] = {&BoxMax.x, &BoxMax.y, &BoxMax.z};
      float* minima[3] = {&BoxMin.x, &BoxMin.y, &BoxMin.z};
      for (int axis = 0; axis < 3; ++axis) {
        if (vertex[axis] > *maxima[axis]) *maxima[axis] = vertex[axis];
        if (vertex[axis] < *minima[axis]) *minima[axis] = vertex[axis];
      }
    }
  }
  return {BoxMax, BoxMin};
}

// Only the two stored corners are carried into the world, so for a turned
// carrier the world box is the one the two corners span.
int TApplication::RideCarrier() {
  TSceneObject* carrier = FindObject(CarrierId);
  if (carrier == nullptr) return 0;
  const TBox local = carrier->GetBoundingBox(0);
  TBox world{Vec3TransformCoord(local.Max, carrier->Matrix), Vec3TransformCoord(local.Min, carrier->Matrix)};
  if (world.Max.x < world.Min.x) std::swap(world.Max.x, world.Min.x);
  if (world.Max.y < world.Min.y) std::swap(world.Max.y, world.Min.y);
  if (world.Max.z < world.Min.z) std::swap(world.Max.z, world.Min.z);

  TSceneObject* camera = FindObject(CurrentCamera);
  if (camera == nullptr) return 0;
  if (PointInBox(camera->GetPosition(), world) && (carrier->AnimWS == 1 || carrier->AnimWS == 2))
    camera->Translate(carrier->LastMove, 1);
  return 0;
}
