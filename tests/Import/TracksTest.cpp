// Keyframe tracks made from sampled poses, played back by the viewer's own
// single-frame step: every frame must land on the sampled pose, a child
// carried by its parent's moves included, and stepping back must return to
// the start.
#include "ImportTracks.h"

#include "CaseName.h"
#include "SceneBehaviour.h"

#include <cmath>
#include <functional>

namespace {

constexpr int kFrames = 24;
constexpr float kTolerance = 2e-3f;

TMatrix Pose(const TVector3& axis, float angle, const TVector3& position, float scale = 1) {
  TMatrix m = PoseMatrix(axis, angle, position);
  for (int i = 0; i < 11; ++i)
    if (i % 4 != 3) m[i] *= scale;
  return m;
}

struct TTrackCase {
  const char* Name;
  std::function<TMatrix(int)> Parent;  // world pose at a frame
  std::function<TMatrix(int)> Child;   // world pose; empty: no child
};

const TTrackCase kTracks[] = {
    {"a car driving a curve",
     [](int f) { return Pose({0, 1, 0}, 0.05f * f, {std::sin(0.05f * f) * 4, 0, std::cos(0.05f * f) * 4 - 4}); },
     nullptr},
    {"a turn about a slanted axis while climbing",
     [](int f) { return Pose(Vec3Normalize({1, 2, 0.5f}), 0.2f * f, {0, 0.1f * f, 0}); }, nullptr},
    {"a growing spinning top", [](int f) { return Pose({0, 1, 0}, 0.3f * f, {1, 0, 0}, 1.0f + 0.02f * f); }, nullptr},
    {"a moon about a planet that drifts and turns",
     [](int f) { return Pose({0, 1, 0}, 0.1f * f, {0.2f * f, 0, 1}); },
     [](int f) {
       // The moon's offset turns with the planet; the viewer carries the
       // child only by the planet's moves.
       const float a = 0.1f * f;
       return Pose({1, 0, 0}, 0.15f * f, {0.2f * f + 3 * std::cos(a), 0.5f, 1 - 3 * std::sin(a)});
     }},
};

void PrintTo(const TTrackCase& c, std::ostream* out) { *out << c.Name; }

class TrackKeysTest : public PreparedSceneTest, public ::testing::WithParamInterface<TTrackCase> {};

void LoadTrack(TSceneObject& object, const std::vector<TZQSAnimKey>& keys, const TMatrix& start) {
  object.Matrix = start;
  for (const TZQSAnimKey& key : keys) AddAnimKey(object, key.Frame, key.Delta);
  object.NumFrames = kFrames;
}

TEST_P(TrackKeysTest, EveryFrameLandsOnTheSampledPose) {
  const TTrackCase& c = GetParam();
  std::vector<TMatrix> parentPoses, childPoses;
  std::vector<TVector3> parentPositions;
  for (int f = 0; f <= kFrames; ++f) {
    parentPoses.push_back(c.Parent(f));
    parentPositions.push_back(TranslationOf(parentPoses.back()));
    if (c.Child) childPoses.push_back(c.Child(f));
  }
  TSceneObject& parent = AddSceneObject("1");
  LoadTrack(parent, TrackKeys(parentPoses, {}), parentPoses[0]);
  TSceneObject* child = nullptr;
  if (c.Child) {
    child = &AddSceneObject("2");
    LoadTrack(*child, TrackKeys(childPoses, parentPositions), childPoses[0]);
    parent.AddChild(child);
  }
  for (int f = 1; f <= kFrames; ++f) {
    Anim_Move(parent, 1);
    if (child != nullptr) Anim_Move(*child, 1);
    EXPECT_TRUE(MatricesNear(parent.Matrix, parentPoses[f], kTolerance)) << "frame " << f;
    if (child != nullptr) {
      EXPECT_TRUE(MatricesNear(child->Matrix, childPoses[f], kTolerance)) << "child, frame " << f;
    }
  }
  // The loop's rewind: frame by frame back to the start pose.
  for (int f = kFrames - 1; f >= 0; --f) {
    Anim_Move(parent, -1);
    if (child != nullptr) Anim_Move(*child, -1);
  }
  EXPECT_TRUE(MatricesNear(parent.Matrix, parentPoses[0], kTolerance));
  if (child != nullptr) {
    EXPECT_TRUE(MatricesNear(child->Matrix, childPoses[0], kTolerance));
  }
}

INSTANTIATE_TEST_SUITE_P(Tracks, TrackKeysTest, ::testing::ValuesIn(kTracks), TCaseName());

TEST(TrackKeysShapeTest, OneKeyPerFrameTheFirstWithoutChange) {
  const std::vector<TMatrix> still(5, Pose({0, 1, 0}, 0.5f, {1, 2, 3}));
  const std::vector<TZQSAnimKey> keys = TrackKeys(still, {});
  ASSERT_EQ(keys.size(), 5u);
  for (size_t k = 0; k < keys.size(); ++k) {
    EXPECT_EQ(keys[k].Frame, static_cast<int>(k));
    // No turn, no move, and 0 in the scale places: no scaling at all.
    EXPECT_TRUE(MatricesNear(WithTranslation(keys[k].Delta, 0, 0, 0),
                             [] {
                               TMatrix m = IdentityMatrix();
                               m[3] = m[7] = m[11] = 0;
                               return m;
                             }(),
                             1e-6f) || k == 0);
    EXPECT_TRUE(VectorsNear(TranslationOf(keys[k].Delta), {0, 0, 0}, 1e-6f));
  }
  EXPECT_TRUE(TrackKeys({}, {}).empty());
}

}  // namespace
