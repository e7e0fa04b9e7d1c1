// The bundled demo scene: a small building (lobby with a gallery, a
// corridor, three rooms) as octree geometry, three lights, three cameras and
// the interactive objects: doors, the elevator cabin that carries the
// camera, a banner that unrolls at start and starts a fan, a shuttle cart
// carrying a crate, a crate on a conveyor.
//
// Object IDs in a scene file are numbers that the loader moves on by the ID
// offset (1 for an object at the top level), so each object is written with
// the number below the ID it has once loaded; the names here are the loaded
// IDs.
#pragma once

#include <string>
#include <vector>

namespace Demo {

// Loaded IDs of the objects that the README, the end-to-end test and the
// scene's tests talk about.
inline constexpr const char* kStartCamera = "101";
inline constexpr const char* kCabinCamera = "111";
inline constexpr const char* kCorridorCamera = "121";
inline constexpr const char* kCarrier = "212474115";
inline constexpr const char* kOfficeDoor = "301";
inline constexpr const char* kRoomADoor = "311";
inline constexpr const char* kRoomBDoor = "321";
inline constexpr const char* kDoorButton = "331";
inline constexpr const char* kBanner = "401";
inline constexpr const char* kFan = "411";
inline constexpr const char* kCart = "421";
inline constexpr const char* kCartCrate = "422";
inline constexpr const char* kConveyorCrate = "431";

// Where the ride goes: the cabin's floor rises by this much, to the gallery.
inline constexpr float kGalleryHeight = 3.0f;
inline constexpr int kCarrierFrames = 60;

struct TSceneSummary {
  std::string ScenePath;               // DIR/nadro/nadro22h.zqs
  std::vector<std::string> Files;      // every file written, scene first
  int OctreeVertices = 0;
  int OctreeTriangles = 0;
  int OctreeNodes = 0;
  int OctreeLeaves = 0;
  int OctreeDepth = 0;
  int OctreeMaterials = 0;
  int Objects = 0;                     // object blocks, children included
};

// Writes DIR/nadro/nadro22h.zqs and its textures under DIR/nadro/textures/,
// and the recorded tour DIR/nadro/demo-walk.txt, creating the directories. On failure returns false and says why in
// error; files written before the failure stay.
bool WriteDemoScene(const std::string& dir, TSceneSummary& summary, std::string& error);

}  // namespace Demo
