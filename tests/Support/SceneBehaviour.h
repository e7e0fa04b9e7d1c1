// Fixtures for tests of scene behaviour (events, playback, navigation, the
// carrier ride): scene objects, keys and events built directly in the
// registry, and a recorder of the triggers sent.
#pragma once

#include "TestSupport.h"

#include "Core/Animations/Animations.h"
#include "Core/Events/Events.h"
#include "Core/Scene.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Math/ZQMath.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// The global state reset and the scene prepared again as start-up prepares
// a load, for the next case of a table.
void FreshScene();

// GlobalStateTest with the scene registry prepared as the start-up does.
class PreparedSceneTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    GlobalStateTest::SetUp();
    LoadScene(TSceneSource::Empty());
  }
};

// A new object of the prototype's kind in App.Objects under id; fails the
// running test (and returns the store's first object) when it cannot be added.
TSceneObject& AddSceneObject(const char* id, const TSceneObject& prototype = VisibleObjectPrototype);
// A new visible object as AddSceneObject makes it, at matrix, with one
// triangle over three vertices in one index list.
TSceneObject& AddTriangleObject(const char* id, const TMatrix& matrix);
// A new key at the end of the object's track.
TAnimKey& AddAnimKey(TSceneObject& object, int frame, const TMatrix& delta);
// A new event at the end of the object's list (or of the scene's list).
TEvent& AddObjectEvent(TSceneObject& object, const char* trigger, const char* job, const char* target);
TEvent& AddSceneEvent(const char* trigger, const char* job, const char* target);

// The Delta of a key: a turn by angle (radians) about axis, a translation,
// and scale factors in elements 3, 7 and 11.
TMatrix KeyDelta(TVector3 axis, float angle, TVector3 translation = {}, TVector3 scale = {1, 1, 1});
// An object matrix: a turn by angle about axis, then a move to position.
TMatrix PoseMatrix(TVector3 axis, float angle, TVector3 position);

// Element-wise comparisons with a tolerance, naming the first difference.
::testing::AssertionResult MatricesNear(const TMatrix& actual, const TMatrix& expected, float tolerance);
::testing::AssertionResult VectorsNear(const TVector3& actual, const TVector3& expected, float tolerance);
constexpr float DegreesToRadians(float degrees) { return degrees * 3.14159265358979f / 180.0f; }

// One trigger sent through SendZQEvent.
struct TSentTrigger {
  std::string Object;  // "(scene)" for the scene's events
  std::string Trigger;
  bool operator==(const TSentTrigger&) const = default;
};

// Records every trigger sent while it lives.
class TTriggerRecorder {
 public:
  TTriggerRecorder();
  ~TTriggerRecorder();
  TTriggerRecorder(const TTriggerRecorder&) = delete;
  TTriggerRecorder& operator=(const TTriggerRecorder&) = delete;

  const std::vector<TSentTrigger>& Sent() const { return Recorded; }
  // The trigger names only, for one object.
  std::vector<std::string> TriggersOf(const std::string& object) const;
  void Clear() { Recorded.clear(); }

 private:
  std::vector<TSentTrigger> Recorded;
};
