// The scene's events as a KHR_interactivity behaviour graph: what a click,
// an animation's start and end and the start of the scene do, for viewers
// that run the extension without our page. Built from a plain description
// of the scene (filled from the registry by CollectScene), so that the
// graph can be made and checked without a loaded scene.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace Export {

struct TBehaviourEvent {
  std::string Trigger;  // trigger and job names, as the scene file has them
  std::string Job;
  std::string Target;   // the ID of the object the job acts on
};

// One scene object, in the store's order.
struct TBehaviourObject {
  std::string Id;
  int Node = -1;       // its node in the export
  int Animation = -1;  // its baked animation in the export, -1 for none
  int NumFrames = 0;
  int CurFrame = 0;
  int AnimWS = 0;
  int Repeating = 0;
  bool ClosedTrack = true;  // the baked track ends in the pose it starts in
  std::vector<TBehaviourEvent> Events;  // in loading order
};

struct TBehaviourScene {
  std::vector<TBehaviourObject> Objects;
  int Carrier = -1;  // index into Objects of the carrier, -1 when it has none
  int FramesPerSecond = 25;
  std::vector<int> NodeParents;  // each export node's parent, -1 for a root
};

struct TInteractivity {
  // extensions.KHR_interactivity of the document; null when no event of the
  // scene is one the graph can carry (the export then has no extension).
  nlohmann::ordered_json Graph;
  std::vector<std::string> ExtensionsUsed;
  // What the scene does in the viewer that the graph does not say, each a
  // short phrase ("the carrier's ride of the camera", ...).
  std::vector<std::string> LeftOut;
};

// The behaviour graph of scene. Clicks become event/onSelect of the
// object's node (KHR_node_selectability), the four animation jobs
// animation/start and animation/stop on its baked animation, with one
// variable per animated object holding its play state as the viewer's
// AnimWS does; an animation's end and start run their triggers' jobs
// through custom events, and event/onStart sends the carrier its end
// trigger and starts the animations that play from the start.
TInteractivity BuildInteractivity(const TBehaviourScene& scene);

}  // namespace Export
