/*
 * Builds scene content straight in App and SceneEvents, without a scene file, and records the
 * triggers sent. The builders append a copy of a prototype to a store, set a few fields and return
 * a reference, so a test can change the rest. FreshScene or the PreparedSceneTest fixture has to
 * prepare the registry before they are used.
 */
#include "SceneBehaviour.h"

#include "Core/Application.h"
#include "Core/ZQFiles/LoadScene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>

void FreshScene() {
  ResetViewerState();
  LoadScene(TSceneSource::Empty());
}

TSceneObject& AddSceneObject(const char* id, const TSceneObject& prototype) {
  const int index = App.AddObject(App.Objects, prototype, id);
  // EXPECT rather than ASSERT, because ASSERT can only return from a void function.
  EXPECT_GE(index, 0) << "could not add " << id;
  TSceneObject* object = index >= 0 ? App.GetObject(index) : nullptr;
  if (object == nullptr) {
    ADD_FAILURE() << "no object " << id;
    // The reference has to bind to something, so the store must already hold an object here.
    return *App.GetObject(0);
  }
  return *object;
}

TSceneObject& AddTriangleObject(const char* id, const TMatrix& matrix) {
  TSceneObject& object = AddSceneObject(id);
  object.Matrix = matrix;
  auto* vertices = static_cast<float*>(object.AllocVertices(3));
  // Five floats for each vertex, so the three vertices begin at elements 0, 5 and 10.
  const float data[15] = {0, 0, 0, 0, 1, 1, 0, 0, 1, 1, 0, 1, 2, 0, 0.5f};
  std::memcpy(vertices, data, sizeof data);
  const int mesh = object.AddMesh(3);
  const uint16_t indices[3] = {0, 1, 2};
  std::memcpy(object.MeshIndices(mesh), indices, sizeof indices);
  return object;
}

TAnimKey& AddAnimKey(TSceneObject& object, int frame, const TMatrix& delta) {
  const int index = object.Keys.Add(AnimKeyPrototype);
  EXPECT_GE(index, 0);
  TAnimKey& key = *GetKey(object, index);
  // Fields other than Frame and Delta keep their values from AnimKeyPrototype.
  key.Frame = frame;
  key.Delta = delta;
  return key;
}

namespace {

TEvent& FillEvent(TMOOMS3& events, const char* source, const char* trigger, const char* job, const char* target) {
  const int index = events.Add(EventPrototype);
  EXPECT_GE(index, 0);
  auto& event = *static_cast<TEvent*>(events.GetAt(index));
  // snprintf cuts a text that is too long for its field and still terminates it.
  std::snprintf(event.Trigger, sizeof event.Trigger, "%s", trigger);
  std::snprintf(event.Job, sizeof event.Job, "%s", job);
  std::snprintf(event.Source, sizeof event.Source, "%s", source);
  std::snprintf(event.Target, sizeof event.Target, "%s", target);
  return event;
}

}  // namespace

TEvent& AddObjectEvent(TSceneObject& object, const char* trigger, const char* job, const char* target) {
  return FillEvent(object.Events.Events, object.ID, trigger, job, target);
}

TEvent& AddSceneEvent(const char* trigger, const char* job, const char* target) {
  return FillEvent(SceneEvents.Events, "", trigger, job, target);
}

TMatrix KeyDelta(TVector3 axis, float angle, TVector3 translation, TVector3 scale) {
  TMatrix delta = MatrixRotationAxis(axis, angle);
  // These elements are 0 in a plain rotation and carry the scale here, so the result is not an
  // ordinary transform. With the default arguments they become 1 and elements 12 to 14 become 0.
  delta[3] = scale.x;
  delta[7] = scale.y;
  delta[11] = scale.z;
  delta[12] = translation.x;
  delta[13] = translation.y;
  delta[14] = translation.z;
  return delta;
}

TMatrix PoseMatrix(TVector3 axis, float angle, TVector3 position) {
  return WithTranslation(MatrixRotationAxis(axis, angle), position.x, position.y, position.z);
}

::testing::AssertionResult MatricesNear(const TMatrix& actual, const TMatrix& expected, float tolerance) {
  // The test is written as "not within tolerance" so that a NaN, which fails every comparison,
  // counts as a difference.
  for (int i = 0; i < 16; ++i)
    if (!(std::fabs(actual[i] - expected[i]) <= tolerance))
      return ::testing::AssertionFailure() << "element " << i << " is " << actual[i] << ", expected " << expected[i];
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult VectorsNear(const TVector3& actual, const TVector3& expected, float tolerance) {
  if (std::fabs(actual.x - expected.x) <= tolerance && std::fabs(actual.y - expected.y) <= tolerance &&
      std::fabs(actual.z - expected.z) <= tolerance)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "(" << actual.x << ", " << actual.y << ", " << actual.z << "), expected ("
                                       << expected.x << ", " << expected.y << ", " << expected.z << ")";
}

TTriggerRecorder::TTriggerRecorder() {
  // The observer keeps a pointer to this recorder, so the recorder must stay at its address until
  // the destructor removes the observer. A null objectID is recorded as "(scene)".
  SetTriggerObserver([this](const char* objectID, const char* trigger) {
    Recorded.push_back({objectID != nullptr ? objectID : "(scene)", trigger});
  });
}

TTriggerRecorder::~TTriggerRecorder() { SetTriggerObserver({}); }

std::vector<std::string> TTriggerRecorder::TriggersOf(const std::string& object) const {
  std::vector<std::string> triggers;
  for (const auto& sent : Recorded)
    if (sent.Object == object) triggers.push_back(sent.Trigger);
  // In the order they were sent, with repeats kept.
  return triggers;
}
