// The behaviour graph made from a scene's events: which events it carries
// and which it leaves to the extras, and how an animation's end repeats.
// That a viewer runs it is checked in Babylon.js (tests/web).
#include "BehaviourGraph.h"
#include "Interactivity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Export::TBehaviourEvent;
using Export::TBehaviourObject;
using Export::TBehaviourScene;
using TJson = nlohmann::json;

constexpr const char* kCarrier = "212474115";

// A door (node 0, animation 0: 10 frames at 25 a second), a lamp hanging
// from it (node 1, no animation) and the carrier (node 2, animation 1).
TBehaviourScene DoorScene(std::vector<TBehaviourEvent> doorEvents, std::vector<TBehaviourEvent> carrierEvents = {}) {
  TBehaviourScene scene;
  TBehaviourObject door;
  door.Id = "door";
  door.Node = 0;
  door.Animation = 0;
  door.NumFrames = 10;
  door.Events = std::move(doorEvents);
  TBehaviourObject lamp;
  lamp.Id = "lamp";
  lamp.Node = 1;
  TBehaviourObject carrier;
  carrier.Id = kCarrier;
  carrier.Node = 2;
  carrier.Animation = 1;
  carrier.NumFrames = 20;
  carrier.Events = std::move(carrierEvents);
  scene.Objects = {door, lamp, carrier};
  scene.Carrier = 2;
  scene.NodeParents = {-1, 0, -1};
  return scene;
}

// The graph as a document of three nodes and two animations would hold it.
TJson Document(const Export::TInteractivity& made) {
  return TJson{{"nodes", TJson::array({TJson::object(), TJson::object(), TJson::object()})},
               {"animations", TJson::array({TJson::object(), TJson::object()})},
               {"extensions", {{"KHR_interactivity", TJson::parse(made.Graph.dump())}}}};
}

bool Has(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

TEST(InteractivityTest, CarriesAnimationJobsOnSentTriggersAndNotesTheRest) {
  const std::string ride = "the carrier's ride of the camera";
  struct TCase {
    const char* Name;
    std::vector<TBehaviourEvent> Door, Carrier;
    std::vector<std::string> Operations;  // some of the graph's, none for no graph
    std::vector<std::string> LeftOut;
  } cases[] = {
      {"no events", {}, {}, {}, {}},
      {"a click reverses the door",
       {{"EEXECUTE_LEFTCLICK", "EJOB_PLAYANIMREVERSED", "door"}},
       {},
       {"event/onSelect", "variable/get", "pointer/get", "animation/start", "event/stopPropagation", "event/receive"},
       {ride}},
      {"a click shows the lamp", {{"EEXECUTE_LEFTCLICK", "EJOB_VISIBILITYON", "lamp"}}, {}, {},
       {ride, "EJOB_VISIBILITYON on 'lamp' (a flag the viewer's drawing does not read)"}},
      {"a job on an object without an animation", {{"EEXECUTE_LEFTCLICK", "EJOB_PLAYANIM", "lamp"}}, {}, {},
       {ride, "EJOB_PLAYANIM on 'lamp', which has no exported animation"}},
      {"triggers the viewer never sends",
       {{"EEXECUTE_RIGHTCLICK", "EJOB_PLAYANIM", "door"}, {"EEXECUTE_TOUCHOB", "EJOB_STOPANIM", "door"}},
       {},
       {},
       {ride}},
      {"a scene load ends the click's list",
       {{"EEXECUTE_LEFTCLICK", "EJOB_LOADSCENE", ""}, {"EEXECUTE_LEFTCLICK", "EJOB_PLAYANIM", "door"}},
       {},
       {},
       {ride}},
      {"a job on an object that is not there", {{"EEXECUTE_LEFTCLICK", "EJOB_PLAYANIM", "gone"}}, {}, {}, {ride}},
      {"the carrier's end at start stops the door",
       {},
       {{"EEXECUTE_ANIMEND", "EJOB_STOPANIM", "door"}},
       {"event/onStart", "animation/stop"},
       {ride}},
      {"the door's end starts the carrier",
       {{"EEXECUTE_LEFTCLICK", "EJOB_PLAYANIM", "door"}, {"EEXECUTE_ANIMEND", "EJOB_PLAYANIM", kCarrier}},
       {},
       {"event/onSelect", "event/send", "event/receive", "animation/start"},
       {ride}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const Export::TInteractivity made = Export::BuildInteractivity(DoorScene(c.Door, c.Carrier));
    EXPECT_EQ(made.LeftOut, c.LeftOut);
    if (c.Operations.empty()) {
      EXPECT_TRUE(made.Graph.is_null());
      EXPECT_TRUE(made.ExtensionsUsed.empty());
      continue;
    }
    ASSERT_FALSE(made.Graph.is_null());
    const TJson document = Document(made);
    EXPECT_EQ(BehaviourGraphProblems(document), std::vector<std::string>{});
    const std::vector<std::string> operations = BehaviourGraphOperations(document);
    for (const std::string& op : c.Operations) EXPECT_TRUE(Has(operations, op)) << op;
    std::vector<std::string> extensions{"KHR_interactivity"};
    if (Has(operations, "event/onSelect")) extensions.push_back("KHR_node_selectability");
    EXPECT_EQ(made.ExtensionsUsed, extensions);
  }
}

// A click on the lamp, which hangs from the clicked door, reaches the door
// in the viewer only if the lamp is picked as the door: the lamp's own
// select handler stops the event before it bubbles up to the door's.
TEST(InteractivityTest, AClickOnAChildOfAClickedObjectStopsThere) {
  const Export::TInteractivity made =
      Export::BuildInteractivity(DoorScene({{"EEXECUTE_LEFTCLICK", "EJOB_PLAYANIMREVERSED", "door"}}));
  const TJson& graph = made.Graph["graphs"][0];
  std::map<int, std::vector<std::string>> handled;  // node index: the operation its handler starts with
  for (const auto& node : graph["nodes"]) {
    if (graph["declarations"][node["declaration"].get<size_t>()]["op"] != "event/onSelect") continue;
    const int next = node["flows"]["out"]["node"];
    handled[node["configuration"]["nodeIndex"]["value"][0].get<int>()].push_back(
        graph["declarations"][graph["nodes"][next]["declaration"].get<size_t>()]["op"]);
  }
  EXPECT_EQ(handled, (std::map<int, std::vector<std::string>>{{0, {"flow/sequence"}}, {1, {"event/stopPropagation"}}}));
}

// The plays an object's animation ends start of themselves, by its repeat
// mode: the literal start and end times of the end handlers' starts.
TEST(InteractivityTest, AnEndRepeatsAsTheObjectsRepeatMode) {
  const double end = 10 / 25.0;
  using TPlays = std::set<std::pair<double, double>>;
  struct TCase {
    int Repeating;
    bool ClosedTrack;
    TPlays Plays;
    std::vector<std::string> LeftOut;
  } cases[] = {
      {0, true, {}, {}},
      {1, true, {{end, 0}, {0, end}}, {}},
      {2, true, {{0, end}, {end, 0}}, {}},
      {2, false, {{0, end}, {end, 0}}, {"the wrap of 'door' from a pose its track does not end in (played from its start)"}},
      {3, true, {{0, end}, {end, 0}}, {}},
      {7, true, {}, {"the repeat mode 7 of 'door' (played as a stop at the end)"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Repeating);
    TBehaviourScene scene = DoorScene({{"EEXECUTE_LEFTCLICK", "EJOB_PLAYANIMREVERSED", "door"}});
    scene.Objects[0].Repeating = c.Repeating;
    scene.Objects[0].ClosedTrack = c.ClosedTrack;
    scene.Carrier = -1;
    const Export::TInteractivity made = Export::BuildInteractivity(scene);
    EXPECT_EQ(made.LeftOut, c.LeftOut);
    const TJson document = Document(made);
    EXPECT_EQ(BehaviourGraphProblems(document), std::vector<std::string>{});
    const TJson& graph = document["extensions"]["KHR_interactivity"]["graphs"][0];
    TPlays plays;
    for (const TJson& node : graph["nodes"]) {
      if (graph["declarations"][node["declaration"].get<size_t>()]["op"] != "animation/start") continue;
      EXPECT_EQ(node["values"]["animation"]["value"][0], "/animations/0");
      EXPECT_EQ(node["values"]["speed"]["value"][0], 1.0);
      if (node["values"]["startTime"].contains("value"))
        plays.emplace(node["values"]["startTime"]["value"][0].get<double>(),
                      node["values"]["endTime"]["value"][0].get<double>());
    }
    EXPECT_EQ(plays, c.Plays);
  }
}

}  // namespace
