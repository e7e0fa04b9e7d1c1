// The behaviour graph of a loaded scene is the graph of all its objects,
// though the export hands the graph's builder only those it can speak of
// (with events, named by one, animated, the carrier): plain objects around
// them change nothing, and a scene without events gets no graph.
#include "Core/Application.h"
#include "ExportModel.h"
#include "Interactivity.h"
#include "SceneBehaviour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every object of the registry as the graph's scene, the carrier and the
// animated object as the scene below has them: the whole description.
Export::TBehaviourScene WholeScene(int animated) {
  Export::TBehaviourScene scene;
  for (int i = 0; i < App.Objects.Count; ++i) {
    TSceneObject& object = App.AllObjects()[i];
    Export::TBehaviourObject out;
    out.Id = object.ID;
    out.Node = i;
    out.NumFrames = object.NumFrames;
    out.CurFrame = object.CurFrame;
    out.AnimWS = object.AnimWS;
    out.Repeating = object.Repeating;
    if (i == animated) {
      out.Animation = 0;
      out.ClosedTrack = false;
    }
    for (int e = 0; e < object.Events.Events.Count; ++e) {
      const auto& event = TStoreView<TEvent>(object.Events.Events)[e];
      out.Events.push_back(Export::TBehaviourEvent{event.Trigger, event.Job, event.Target});
    }
    if (std::strcmp(object.ID, CarrierId) == 0) scene.Carrier = i;
    scene.Objects.push_back(out);
    scene.NodeParents.push_back(-1);
  }
  return scene;
}

class BehaviourSceneTest : public PreparedSceneTest {};

TEST_F(BehaviourSceneTest, TheGraphIsThatOfAllObjects) {
  // Plain objects before, between and after the ones the events concern.
  const auto plain = [](const std::string& id) { AddTriangleObject(id.c_str(), IdentityMatrix()); };
  plain("1");
  TSceneObject& cart = AddTriangleObject("30", IdentityMatrix());
  AddAnimKey(cart, 0, IdentityMatrix());
  AddAnimKey(cart, 8, KeyDelta({0, 1, 0}, 0, {4, 0, 0}));
  cart.NumFrames = 8;
  cart.CurFrame = 3;
  cart.AnimWS = 1;
  plain("2");
  AddTriangleObject("lamp", IdentityMatrix());  // named by an event, with no animation of its own
  plain("3");
  TSceneObject& carrier = AddTriangleObject(CarrierId, IdentityMatrix());
  AddObjectEvent(carrier, "EEXECUTE_LEFTCLICK", "EJOB_PLAYANIM", "30");
  AddObjectEvent(carrier, "EEXECUTE_LEFTCLICK", "EJOB_PLAYANIM", "lamp");
  AddObjectEvent(cart, "EEXECUTE_ANIMEND", "EJOB_VISIBILITYOFF", "lamp");
  plain("4");

  const Export::TModel model = Export::CollectScene(Export::TOptions{});
  const Export::TInteractivity whole = Export::BuildInteractivity(WholeScene(1));
  ASSERT_FALSE(whole.Graph.is_null());
  ASSERT_TRUE(model.DocumentExtensions.contains("KHR_interactivity"));
  EXPECT_EQ(model.DocumentExtensions["KHR_interactivity"].dump(), whole.Graph.dump());
  EXPECT_EQ(model.ExtensionsUsed, whole.ExtensionsUsed);
  EXPECT_EQ(model.BehaviourLeftOut, whole.LeftOut);
  EXPECT_NE(std::find(model.BehaviourLeftOut.begin(), model.BehaviourLeftOut.end(),
                      "EJOB_PLAYANIM on 'lamp', which has no exported animation"),
            model.BehaviourLeftOut.end());

  // Without events: no graph, nothing left out.
  FreshScene();
  for (int i = 0; i < 5; ++i) plain(std::to_string(i));
  const Export::TModel quiet = Export::CollectScene(Export::TOptions{});
  EXPECT_TRUE(quiet.DocumentExtensions.is_null());
  EXPECT_TRUE(quiet.ExtensionsUsed.empty());
  EXPECT_TRUE(quiet.BehaviourLeftOut.empty());
}

}  // namespace
