// The behaviour graph: nodes are appended so that every flow runs from a
// node to a later one (the extension allows no other), and what has to
// loop back (an animation's end starting it again, a chain of animations)
// goes through a custom event, whose receiving node starts a flow of its
// own.
#include "Interactivity.h"

#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <utility>

namespace Export {
namespace {

using TJson = nlohmann::ordered_json;

// The graph's value types, in the order they are declared.
constexpr int kBool = 0;
constexpr int kFloat = 1;
constexpr int kInt = 2;
constexpr int kRef = 3;
constexpr int kFloat3 = 4;

// The viewer's play states (AnimWS).
constexpr int kStopped = 0;
constexpr int kForward = 1;
constexpr int kBackward = 2;

// The moments of an animation whose triggers run jobs.
enum class TMoment { ForwardStart, BackwardStart, ForwardEnd, BackwardEnd };

bool IsAnimationJob(const std::string& job) {
  return job == "EJOB_PLAYANIM" || job == "EJOB_BACKPLAYANIM" || job == "EJOB_STOPANIM" ||
         job == "EJOB_PLAYANIMREVERSED";
}

bool IsVisibilityJob(const std::string& job) {
  return job == "EJOB_VISIBILITYON" || job == "EJOB_VISIBILITYOFF" || job == "EJOB_TOGGLEVISIBILITY";
}

// Viewer frames as seconds of the baked animations.
double Seconds(double frames, int fps) { return frames / static_cast<double>(fps); }

class TGraphBuilder {
 public:
  explicit TGraphBuilder(const TBehaviourScene& scene) : Scene(scene) {
    for (size_t i = 0; i < scene.Objects.size(); ++i) ObjectById.emplace(scene.Objects[i].Id, static_cast<int>(i));
  }

  TInteractivity Build() {
    TInteractivity result;
    bool anyEvent = false;
    for (size_t i = 0; i < Scene.Objects.size(); ++i) {
      const int object = static_cast<int>(i);
      anyEvent = anyEvent || !Object(object).Events.empty();
      Carried = Carried || !CarriedJobs(object, {"EEXECUTE_LEFTCLICK"}).empty() ||
                !CarriedJobs(object, {"EEXECUTE_ANIMPLAY", "EEXECUTE_ANIMSTART"}).empty() ||
                !CarriedJobs(object, {"EEXECUTE_ANIMBACKPLAY", "EEXECUTE_ANIMSTART"}).empty() ||
                !CarriedJobs(object, {"EEXECUTE_ANIMPLAYED", "EEXECUTE_ANIMEND"}).empty() ||
                !CarriedJobs(object, {"EEXECUTE_ANIMBACKPLAYED", "EEXECUTE_ANIMEND"}).empty();
    }
    if (!anyEvent) return result;
    NoteLeftOut();
    if (!Carried) {
      result.LeftOut = std::move(LeftOut);
      return result;
    }
    AddClickHandlers();
    AddStartHandler();
    // Moments reached from the handlers above, and from the moments
    // themselves, until none is left to build.
    for (size_t built = 0; built < MomentOrder.size(); ++built) BuildMoment(MomentOrder[built]);

    TJson graph;
    graph["types"] = TJson::array(
        {{{"signature", "bool"}}, {{"signature", "float"}}, {{"signature", "int"}}, {{"signature", "ref"}},
         {{"signature", "float3"}}});
    if (!Variables.empty()) graph["variables"] = Variables;
    if (!Events.empty()) graph["events"] = Events;
    graph["declarations"] = Declarations;
    graph["nodes"] = Nodes;
    result.Graph = TJson{{"graphs", TJson::array({graph})}, {"graph", 0}};
    result.ExtensionsUsed.push_back("KHR_interactivity");
    if (UsesSelect) result.ExtensionsUsed.push_back("KHR_node_selectability");
    result.LeftOut = std::move(LeftOut);
    return result;
  }

 private:
  // ---- The graph's parts

  int Declaration(const std::string& op) {
    const auto found = DeclarationIndex.find(op);
    if (found != DeclarationIndex.end()) return found->second;
    TJson declaration{{"op", op}};
    if (op == "event/onSelect") {
      declaration["extension"] = "KHR_node_selectability";
      declaration["outputValueSockets"] = TJson{{"selectedNode", {{"type", kRef}}},
                                                {"selectionPoint", {{"type", kFloat3}}},
                                                {"selectionRayOrigin", {{"type", kFloat3}}},
                                                {"controllerIndex", {{"type", kInt}}},
                                                {"event", {{"type", kRef}}}};
      UsesSelect = true;
    }
    Declarations.push_back(std::move(declaration));
    const int index = static_cast<int>(Declarations.size() - 1);
    DeclarationIndex.emplace(op, index);
    return index;
  }

  // A node of operation op; configuration and values are JSON objects, left
  // out when empty (the extension refuses empty ones).
  int Add(const std::string& op, TJson configuration = TJson::object(), TJson values = TJson::object()) {
    TJson node{{"declaration", Declaration(op)}};
    if (!configuration.empty()) node["configuration"] = std::move(configuration);
    if (!values.empty()) node["values"] = std::move(values);
    Nodes.push_back(std::move(node));
    return static_cast<int>(Nodes.size() - 1);
  }

  // Connects the output flow socket of node from to the input of node to,
  // a later node; to -1 (nothing to run) leaves the socket unconnected.
  void Flow(int from, const std::string& socket, int to) {
    if (to < 0) return;
    Nodes[static_cast<size_t>(from)]["flows"][socket] = TJson{{"node", to}, {"socket", "in"}};
  }

  static TJson Literal(int type, TJson value) { return TJson{{"type", type}, {"value", TJson::array({value})}}; }
  static TJson OutputOf(int node, const char* socket = "value") { return TJson{{"node", node}, {"socket", socket}}; }
  static TJson Config(TJson value) { return TJson{{"value", TJson::array({value})}}; }

  // A node that runs entries in order; none: -1, one: that entry itself.
  int Sequence(const std::vector<std::function<int()>>& entries) {
    if (entries.empty()) return -1;
    if (entries.size() == 1) return entries[0]();
    const int sequence = Add("flow/sequence");
    for (size_t i = 0; i < entries.size(); ++i) {
      // The sockets run in the order of their names: numbers of one width.
      std::string socket = std::to_string(i);
      socket.insert(0, socket.size() < 6 ? 6 - socket.size() : 0, '0');
      Flow(sequence, socket, entries[i]());
    }
    return sequence;
  }

  int Compare(const char* op, TJson a, TJson b) { return Add(op, {}, TJson{{"a", std::move(a)}, {"b", std::move(b)}}); }

  int Branch(int condition) { return Add("flow/branch", {}, TJson{{"condition", OutputOf(condition)}}); }

  // ---- Per object

  const TBehaviourObject& Object(int index) const { return Scene.Objects[static_cast<size_t>(index)]; }

  int Target(const std::string& id) const {
    const auto found = ObjectById.find(id);
    return found == ObjectById.end() ? -1 : found->second;
  }

  double Duration(int object) const { return Seconds(Object(object).NumFrames, Scene.FramesPerSecond); }
  // Half a viewer frame: how near an end the playhead counts as at it.
  double Slack() const { return Seconds(0.5, Scene.FramesPerSecond); }

  TJson AnimationRef(int object) const {
    return Literal(kRef, "/animations/" + std::to_string(Object(object).Animation));
  }

  int StateVariable(int object) {
    const auto found = StateOf.find(object);
    if (found != StateOf.end()) return found->second;
    Variables.push_back(TJson{{"name", Object(object).Id + " play state"}, {"type", kInt}, {"value", TJson::array({kStopped})}});
    const int index = static_cast<int>(Variables.size() - 1);
    StateOf.emplace(object, index);
    return index;
  }

  int SetState(int object, int state) {
    const int variable = StateVariable(object);
    return Add("variable/set", TJson{{"variables", Config(variable)}},
               TJson{{std::to_string(variable), Literal(kInt, state)}});
  }

  int Playhead(int object) {
    return Add("pointer/get",
               TJson{{"pointer", Config("/animations/" + std::to_string(Object(object).Animation) +
                                        "/extensions/KHR_interactivity/playhead")},
                     {"type", Config(kFloat)}});
  }

  // The custom event of an object's moment (made on first use, and its
  // receiving handler queued).
  int MomentEvent(int object, TMoment moment) {
    const auto key = std::make_pair(object, moment);
    const auto found = MomentIndex.find(key);
    if (found != MomentIndex.end()) return found->second;
    static const char* const kNames[] = {"forward start", "backward start", "forward end", "backward end"};
    Events.push_back(TJson{{"name", Object(object).Id + " " + kNames[static_cast<int>(moment)]}});
    const int index = static_cast<int>(Events.size() - 1);
    MomentIndex.emplace(key, index);
    MomentOrder.push_back(key);
    return index;
  }

  int Send(int object, TMoment moment) {
    return Add("event/send", TJson{{"event", Config(MomentEvent(object, moment))}});
  }

  // The jobs a start moment runs (the viewer sends them only when a play
  // begins at its starting end).
  bool HasStartJobs(int object, TMoment moment) const {
    const char* own = moment == TMoment::ForwardStart ? "EEXECUTE_ANIMPLAY" : "EEXECUTE_ANIMBACKPLAY";
    return !CarriedJobs(object, {own, "EEXECUTE_ANIMSTART"}).empty();
  }

  // Plays object's animation from the value from to time to, and sends its
  // end moment when it gets there.
  int Start(int object, TJson from, double to, TMoment end) {
    const int start = Add("animation/start", {},
                          TJson{{"animation", AnimationRef(object)},
                                {"startTime", std::move(from)},
                                {"endTime", Literal(kFloat, to)},
                                {"speed", Literal(kFloat, 1.0)}});
    Flow(start, "done", Send(object, end));
    return start;
  }

  // Anim_Play as a job: from where the animation stands to its end; at the
  // end already, straight to the end's triggers; from frame 0 with the
  // start triggers first.
  int Play(int object) { return PlayToward(object, true); }
  int BackPlay(int object) { return PlayToward(object, false); }

  int PlayToward(int object, bool forward) {
    const TMoment startMoment = forward ? TMoment::ForwardStart : TMoment::BackwardStart;
    const TMoment endMoment = forward ? TMoment::ForwardEnd : TMoment::BackwardEnd;
    const double duration = Duration(object);
    const double endTime = forward ? duration : 0.0;
    const double startEnd = forward ? 0.0 : duration;
    const int set = SetState(object, forward ? kForward : kBackward);
    const int playhead = Playhead(object);
    const int atEnd = forward ? Compare("math/ge", OutputOf(playhead), Literal(kFloat, duration - Slack()))
                              : Compare("math/le", OutputOf(playhead), Literal(kFloat, Slack()));
    const int endBranch = Branch(atEnd);
    Flow(set, "out", endBranch);
    Flow(endBranch, "true", Send(object, endMoment));
    if (!HasStartJobs(object, startMoment)) {
      Flow(endBranch, "false", Start(object, OutputOf(playhead), endTime, endMoment));
      return set;
    }
    const int atStart = forward ? Compare("math/le", OutputOf(playhead), Literal(kFloat, startEnd + Slack()))
                                : Compare("math/ge", OutputOf(playhead), Literal(kFloat, startEnd - Slack()));
    const int startBranch = Branch(atStart);
    Flow(endBranch, "false", startBranch);
    const int sequence = Add("flow/sequence");
    Flow(startBranch, "true", sequence);
    Flow(sequence, "000000", Send(object, startMoment));
    const int start = Start(object, OutputOf(playhead), endTime, endMoment);
    Flow(sequence, "000001", start);
    Flow(startBranch, "false", start);
    return set;
  }

  int Stop(int object) {
    const int set = SetState(object, kStopped);
    const int stop = Add("animation/stop", {}, TJson{{"animation", AnimationRef(object)}});
    Flow(set, "out", stop);
    return set;
  }

  // EJOB_PLAYANIMREVERSED: a playing animation turns round; a stopped one
  // plays backward from past its middle frame (NumFrames / 2, rounded
  // toward zero), else forward.
  int Reverse(int object) {
    const int variable = StateVariable(object);
    const int state = Add("variable/get", TJson{{"variable", Config(variable)}});
    const int playingForward = Branch(Compare("math/eq", OutputOf(state), Literal(kInt, kForward)));
    Flow(playingForward, "true", BackPlay(object));
    const int playingBackward = Branch(Compare("math/eq", OutputOf(state), Literal(kInt, kBackward)));
    Flow(playingForward, "false", playingBackward);
    Flow(playingBackward, "true", Play(object));
    const double middle = Seconds(Object(object).NumFrames / 2 + 0.5, Scene.FramesPerSecond);
    const int pastMiddle = Branch(Compare("math/gt", OutputOf(Playhead(object)), Literal(kFloat, middle)));
    Flow(playingBackward, "false", pastMiddle);
    Flow(pastMiddle, "true", BackPlay(object));
    Flow(pastMiddle, "false", Play(object));
    return playingForward;
  }

  // A job the graph carries: an animation job on an object with an
  // exported animation.
  bool IsCarried(const TBehaviourEvent& event) const {
    if (!IsAnimationJob(event.Job)) return false;
    const int target = Target(event.Target);
    return target >= 0 && Object(target).Animation >= 0;
  }

  int Job(const TBehaviourEvent& event) {
    const int target = Target(event.Target);
    if (event.Job == "EJOB_PLAYANIM") return Play(target);
    if (event.Job == "EJOB_BACKPLAYANIM") return BackPlay(target);
    if (event.Job == "EJOB_STOPANIM") return Stop(target);
    return Reverse(target);
  }

  // The carried events of object whose trigger is one of triggers, the
  // triggers in the order given (as the viewer sends them) and the events
  // of each in loading order. EJOB_LOADSCENE ends the processing in the
  // viewer: what would come after it is not run.
  std::vector<const TBehaviourEvent*> CarriedJobs(int object, std::initializer_list<const char*> triggers) const {
    std::vector<const TBehaviourEvent*> jobs;
    for (const char* trigger : triggers) {
      for (const TBehaviourEvent& event : Object(object).Events) {
        if (event.Trigger != trigger) continue;
        if (event.Job == "EJOB_LOADSCENE") return jobs;
        if (IsCarried(event)) jobs.push_back(&event);
      }
    }
    return jobs;
  }

  std::vector<std::function<int()>> JobEntries(const std::vector<const TBehaviourEvent*>& jobs) {
    std::vector<std::function<int()>> entries;
    for (const TBehaviourEvent* event : jobs) entries.push_back([this, event] { return Job(*event); });
    return entries;
  }

  // ---- The handlers

  // A left click runs the object's click events on the picked object only:
  // the select event bubbles up the node tree, so every handler stops it,
  // and so does a handler on each child of a clicked node that has none of
  // its own.
  void AddClickHandlers() {
    std::set<int> clicked;
    for (size_t i = 0; i < Scene.Objects.size(); ++i) {
      const int object = static_cast<int>(i);
      const auto jobs = CarriedJobs(object, {"EEXECUTE_LEFTCLICK"});
      if (jobs.empty() || Object(object).Node < 0) continue;
      clicked.insert(Object(object).Node);
      const int select = Add("event/onSelect", TJson{{"nodeIndex", Config(Object(object).Node)}});
      auto entries = JobEntries(jobs);
      entries.push_back([this, select] { return StopPropagation(select); });
      Flow(select, "out", Sequence(entries));
    }
    for (size_t node = 0; node < Scene.NodeParents.size(); ++node) {
      if (clicked.count(static_cast<int>(node)) != 0 || clicked.count(Scene.NodeParents[node]) == 0) continue;
      const int select = Add("event/onSelect", TJson{{"nodeIndex", Config(static_cast<int>(node))}});
      Flow(select, "out", StopPropagation(select));
    }
  }

  int StopPropagation(int select) {
    return Add("event/stopPropagation", {},
               TJson{{"event", OutputOf(select, "event")}, {"stopImmediate", Literal(kBool, false)}});
  }

  // At start the viewer sends the carrier its end trigger, and its first
  // frames step the animations that were loaded playing.
  void AddStartHandler() {
    std::vector<const TBehaviourEvent*> carrierJobs;
    if (Scene.Carrier >= 0) carrierJobs = CarriedJobs(Scene.Carrier, {"EEXECUTE_ANIMEND"});
    auto entries = JobEntries(carrierJobs);
    for (size_t i = 0; i < Scene.Objects.size(); ++i) {
      const int object = static_cast<int>(i);
      if (Object(object).Animation < 0) continue;
      if (Object(object).AnimWS == kForward) entries.push_back([this, object] { return Play(object); });
      if (Object(object).AnimWS == kBackward) entries.push_back([this, object] { return BackPlay(object); });
    }
    if (entries.empty()) return;
    const int start = Add("event/onStart");
    Flow(start, "out", Sequence(entries));
  }

  // The handler of a moment: its triggers' jobs, then at an end what the
  // object's repeat mode does there.
  void BuildMoment(const std::pair<int, TMoment> key) {
    const int object = key.first;
    const TMoment moment = key.second;
    std::vector<const TBehaviourEvent*> jobs;
    switch (moment) {
      case TMoment::ForwardStart: jobs = CarriedJobs(object, {"EEXECUTE_ANIMPLAY", "EEXECUTE_ANIMSTART"}); break;
      case TMoment::BackwardStart: jobs = CarriedJobs(object, {"EEXECUTE_ANIMBACKPLAY", "EEXECUTE_ANIMSTART"}); break;
      case TMoment::ForwardEnd: jobs = CarriedJobs(object, {"EEXECUTE_ANIMPLAYED", "EEXECUTE_ANIMEND"}); break;
      case TMoment::BackwardEnd: jobs = CarriedJobs(object, {"EEXECUTE_ANIMBACKPLAYED", "EEXECUTE_ANIMEND"}); break;
    }
    auto entries = JobEntries(jobs);
    if (moment == TMoment::ForwardEnd || moment == TMoment::BackwardEnd)
      entries.push_back([this, object, moment] { return Repeat(object, moment == TMoment::ForwardEnd); });
    const int receive = Add("event/receive", TJson{{"event", Config(MomentIndex.at(key))}});
    const int entry = Sequence(entries);
    if (entry >= 0) Flow(receive, "out", entry);
  }

  // At an end: 0 (and the modes the graph cannot say) stops; 1 turns round;
  // 2 (wrap) and 3 (rewind) play again from the starting end.
  int Repeat(int object, bool forward) {
    const int repeating = Object(object).Repeating;
    if (repeating < 1 || repeating > 3) return SetState(object, kStopped);
    const bool nextForward = repeating == 1 ? !forward : forward;
    const TMoment startMoment = nextForward ? TMoment::ForwardStart : TMoment::BackwardStart;
    const double from = nextForward ? 0.0 : Duration(object);
    const double to = nextForward ? Duration(object) : 0.0;
    const int set = SetState(object, nextForward ? kForward : kBackward);
    std::vector<std::function<int()>> entries;
    if (HasStartJobs(object, startMoment)) entries.push_back([this, object, startMoment] { return Send(object, startMoment); });
    entries.push_back([this, object, from, to, nextForward] {
      return Start(object, Literal(kFloat, from), to, nextForward ? TMoment::ForwardEnd : TMoment::BackwardEnd);
    });
    Flow(set, "out", Sequence(entries));
    return set;
  }

  // ---- What stays in the extras only

  void NoteLeftOut() {
    const auto quoted = [](const std::string& id) { return "'" + id + "'"; };
    if (Scene.Carrier >= 0 && Object(Scene.Carrier).Animation >= 0) LeftOut.push_back("the carrier's ride of the camera");
    std::set<std::string> said;
    const auto note = [&](const std::string& text) {
      if (said.insert(text).second) LeftOut.push_back(text);
    };
    for (size_t i = 0; i < Scene.Objects.size(); ++i) {
      const TBehaviourObject& object = Scene.Objects[i];
      for (const TBehaviourEvent& event : object.Events) {
        const int target = Target(event.Target);
        if (IsVisibilityJob(event.Job) && target >= 0) {
          // The viewer keeps the flag but draws hidden objects all the same;
          // a viewer of the extension would hide them.
          note(event.Job + " on " + quoted(event.Target) + " (a flag the viewer's drawing does not read)");
        } else if (IsAnimationJob(event.Job) && target >= 0 && Object(target).Animation < 0) {
          note(event.Job + " on " + quoted(event.Target) + ", which has no exported animation");
        } else if (event.Job == "EJOB_LOADSCENE" && event.Trigger != "EEXECUTE_LEFTCLICK") {
          note("EJOB_LOADSCENE on " + event.Trigger + " of " + quoted(object.Id) + ", which holds its animation");
        }
      }
      if (object.Animation < 0) continue;
      if (object.Repeating < 0 || object.Repeating > 3)
        note("the repeat mode " + std::to_string(object.Repeating) + " of " + quoted(object.Id) +
             " (played as a stop at the end)");
      else if (object.Repeating == 2 && !object.ClosedTrack)
        note("the wrap of " + quoted(object.Id) + " from a pose its track does not end in (played from its start)");
      if (object.CurFrame != 0)
        note("the start of " + quoted(object.Id) + " at frame " + std::to_string(object.CurFrame) +
             " (its first play starts at frame 0)");
    }
  }

  const TBehaviourScene& Scene;
  std::map<std::string, int> ObjectById;
  TJson Declarations = TJson::array();
  std::map<std::string, int> DeclarationIndex;
  TJson Nodes = TJson::array();
  TJson Variables = TJson::array();
  TJson Events = TJson::array();
  std::map<int, int> StateOf;
  std::map<std::pair<int, TMoment>, int> MomentIndex;
  std::vector<std::pair<int, TMoment>> MomentOrder;
  bool UsesSelect = false;
  // Some event of the scene is one the graph carries; without one there is
  // no graph, and the animations that play from the start stay as glTF
  // viewers play them.
  bool Carried = false;
  std::vector<std::string> LeftOut;
};

}  // namespace

TInteractivity BuildInteractivity(const TBehaviourScene& scene) { return TGraphBuilder(scene).Build(); }

}  // namespace Export
