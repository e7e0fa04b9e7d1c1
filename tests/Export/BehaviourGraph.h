// What makes a KHR_interactivity graph one that a viewer accepts, checked on
// the JSON an export writes: every index in range, every flow to a later
// node, no empty object where the extension wants content, animation
// references naming an animation of the file.
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// value[key], or null where value is no object or has no such member.
inline const nlohmann::json& Member(const nlohmann::json& value, const char* key) {
  // Static, so the reference returned for a missing member outlives the call. It is null and so no
  // object, which lets lookups be nested: a gap at one level gives null at every level after it.
  static const nlohmann::json kNone;
  if (!value.is_object()) return kNone;
  const auto found = value.find(key);
  return found == value.end() ? kNone : *found;
}

// The graph's problems, one text each; none for a sound graph. gltf is the
// whole document, whose extensions.KHR_interactivity is checked.
inline std::vector<std::string> BehaviourGraphProblems(const nlohmann::json& gltf) {
  std::vector<std::string> problems;
  const nlohmann::json& graphs = Member(Member(Member(gltf, "extensions"), "KHR_interactivity"), "graphs");
  // Everything below reads graphs[0], so a missing or differently sized list ends the check here
  // with this single text.
  if (!graphs.is_array() || graphs.size() != 1) return {"not one graph"};
  const nlohmann::json& graph = graphs[0];
  // A key that is absent counts as 0, so any index into that list is then out of range.
  const auto count = [&](const char* key) { return graph.contains(key) ? graph[key].size() : size_t{0}; };
  for (const char* key : {"types", "variables", "events", "declarations", "nodes"})
    if (graph.contains(key) && graph[key].empty()) problems.push_back(std::string(key) + " is empty");
  const size_t animations = gltf.value("animations", nlohmann::json::array()).size();
  const size_t nodes = Member(gltf, "nodes").size();
  const auto inRange = [](const nlohmann::json& value, size_t size) {
    // The type is tested first, so a null from Member or a string fails before get is reached.
    // With size 3, the values 0 to 2 pass.
    return value.is_number_integer() && value.get<long>() >= 0 && static_cast<size_t>(value.get<long>()) < size;
  };
  for (size_t i = 0; i < count("nodes"); ++i) {
    const nlohmann::json& node = graph["nodes"][i];
    const std::string at = "node " + std::to_string(i) + ": ";
    if (!inRange(Member(node, "declaration"), count("declarations"))) {
      problems.push_back(at + "declaration out of range");
      // The rest of the loop body looks the operation up through this index, so a node without a
      // usable one gets no further checks.
      continue;
    }
    const nlohmann::json& declaration = graph["declarations"][node["declaration"].get<size_t>()];
    const std::string op = Member(declaration, "op").is_string() ? Member(declaration, "op").get<std::string>() : "";
    for (const char* key : {"configuration", "values", "flows"})
      if (node.contains(key) && node[key].empty()) problems.push_back(at + key + " is empty");
    const nlohmann::json flows = node.value("flows", nlohmann::json::object());
    const nlohmann::json values = node.value("values", nlohmann::json::object());
    // Targets must be greater than i, so flows cannot form a loop: from node 3, a flow to 3 or 2
    // is a problem, and one to 4 passes if there are at least 5 nodes.
    for (const auto& flow : flows.items())
      if (!inRange(Member(flow.value(), "node"), count("nodes")) || flow.value()["node"].get<size_t>() <= i)
        problems.push_back(at + "flow " + flow.key() + " does not lead to a later node");
    for (const auto& value : values.items()) {
      const nlohmann::json& socket = value.value();
      // A socket either takes its value from another node or holds a literal with a type index and
      // a value array. A node reference need only be in range; unlike a flow, it may point to an
      // earlier node.
      if (socket.contains("node")) {
        if (!inRange(socket["node"], count("nodes"))) problems.push_back(at + "value " + value.key() + " out of range");
      } else if (!inRange(Member(socket, "type"), count("types")) || !Member(socket, "value").is_array()) {
        problems.push_back(at + "value " + value.key() + " has no type or value");
      }
    }
    const nlohmann::json configuration = node.value("configuration", nlohmann::json::object());
    // Gives the first element of the setting's value array, or null when there is none. Null fails
    // inRange, so a missing setting is reported like a bad index.
    const auto configured = [&](const char* key) {
      const nlohmann::json& list = Member(Member(configuration, key), "value");
      return list.is_array() && !list.empty() ? list[0] : nlohmann::json();
    };
    // Each operation is held against the list its setting indexes. For event/onSelect that is the
    // document's own nodes, not those of the graph.
    if ((op == "variable/get" && !inRange(configured("variable"), count("variables"))) ||
        (op == "variable/set" && !inRange(configured("variables"), count("variables"))) ||
        ((op == "event/send" || op == "event/receive") && !inRange(configured("event"), count("events"))) ||
        (op == "event/onSelect" && !inRange(configured("nodeIndex"), nodes)))
      problems.push_back(at + op + " configured out of range");
    if (op.rfind("animation/", 0) == 0) {
      const nlohmann::json& list = Member(Member(values, "animation"), "value");
      const std::string ref = list.is_array() && !list.empty() && list[0].is_string() ? list[0].get<std::string>() : "";
      const std::string prefix = "/animations/";
      const std::string number = ref.rfind(prefix, 0) == 0 ? ref.substr(prefix.size()) : "";
      // Only digits may follow the prefix, and this is tested before std::stoul, which throws on
      // text without a number. "/animations/2" needs at least 3 animations; "/animations/2/x" is
      // refused.
      if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
          std::stoul(number) >= animations)
        problems.push_back(at + "animation " + ref + " is not one of the file's");
    }
  }
  return problems;
}

// The operations of the graph's nodes, in node order.
inline std::vector<std::string> BehaviourGraphOperations(const nlohmann::json& gltf) {
  std::vector<std::string> ops;
  // The check has to come first, because the loop below uses each declaration index without
  // testing it. A graph with any problem gives an empty list.
  if (!BehaviourGraphProblems(gltf).empty()) return ops;
  const nlohmann::json& graph = gltf["extensions"]["KHR_interactivity"]["graphs"][0];
  for (const nlohmann::json& node : graph["nodes"])
    ops.push_back(graph["declarations"][node["declaration"].get<size_t>()]["op"]);
  return ops;
}
