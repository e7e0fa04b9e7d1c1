// The scene-file reader: walks a ZQS file's top-level blocks, reads object
// blocks with their sub-blocks, materials, textures, keys and events into
// the application's stores, and hands the octree section to App.Octree.
//
// Every problem is shown to the user (a "ZQ Core Message" box, or the
// texture readers' "Error" boxes) and the load goes on or ends as the file
// format's recovery rules say; what was loaded before a failure stays. No
// count read from the file is allocated for before it is checked against
// the bytes that remain, every loop ends at the end of the file, and nested
// children are read to a bounded depth.
#pragma once

#include "Core/Stream/DataFile.h"
#include "Core/Octree.h"
#include "Core/ZQFiles/SceneNormals.h"

#include <cstdint>
#include <span>
#include <unordered_map>

class TSceneObject;
class TEvent;

class TSceneLoader : public TDataFile {
 public:
  TSceneLoader() = default;

  // Loads a whole scene file into App's stores (after ResetScene). No status:
  // every problem has been shown already, and the caller goes on with what
  // was loaded.
  void LoadSceneFile(const char* path);
  // The same load from bytes held in memory: path names the scene (App's
  // SceneFile, and the directory its texture names are taken from) but is
  // not opened. The bytes stay the caller's and must outlive the call.
  void LoadSceneBytes(std::span<const uint8_t> bytes, const char* path);
  // Empties App's objects, textures and materials (keeping their indexes).
  // Always 0.
  int ResetScene();
  // Reads one object block (its ID 59 included) with its children; the new
  // object, or null when the block created none or ended early (what was
  // created stays in App.Objects).
  TSceneObject* LoadSceneObject(int idOffset);
  // The BT_MATERIAL and BT_TEXTURE payloads with their markers: 0 read, 1
  // a marker check failed (or the texture file cannot be opened, or the
  // file is damaged).
  int ReadMaterial();
  int ReadTexture();
  // Fills event from the stream, renumbering the object IDs of kinds that
  // take one by idOffset (none with 0). Always 0.
  int ReadEvent(TEvent& event, int idOffset);
  // The BT_SCENESETTINGS payload with its markers into App.Settings. Values
  // out of range are named in one message and get their defaults; a payload
  // that cannot be read is reported and passed as an unknown block is
  // passed, App.Settings as it was. False when the block's first marker
  // check fails (the load ends there).
  bool ReadSceneSettings();

  // Shows the damage text for a value (a count) at position that cannot be
  // right; always false. The octree reader reports its counts with it too.
  bool Damaged(int64_t position);

  // The ID the next created object gets (set by BT_OBSTRID).
  char CurrentId[256] = {};
  // What a load lets the scene's octrees hold together, the first one
  // included; an extra octree past either is left out. Tests lower them.
  int OctreeLimit = kMaxOctrees;
  int64_t OctreeVertexLimit = kOctreeVertexBudget;
  // Which normals the next loads give their scenes (the file's in Auto).
  TNormalsMode NormalsMode = TNormalsMode::Auto;
  // True when the file's normals are read beside the vertices (the end of
  // the load decides whether they are drawn).
  bool KeepsFileNormals() const { return NormalsMode == TNormalsMode::Auto || NormalsMode == TNormalsMode::File; }

 private:
  class TObjectReader;
  void LoadOpened(const char* path);
  void LoadBlocks(const char* path);
  TSceneObject* LoadObject(int idOffset, int depth);
  // At the end of the file inside an object: true, after showing the
  // damage text once per load.
  bool EndsInsideObject();
  bool EndReported = false;
  // A BT_EXTRAOCTREE block: the section into a new octree of App's list, or
  // past it (with the one message of the load) beyond the octree limits.
  // False when a marker check failed and the load must end.
  bool LoadExtraOctree();
  bool OctreeLimitReported = false;
  // Skips a block whose ID has just been read, reporting a failed skip;
  // true when the skip passed it.
  bool SkipUnknownBlock();

  // Moves CurrentId, whose number is value, on by one until no object has
  // it (each step adds one to idOffset), and returns the final value. Gives
  // the IDs, notes and offsets of the one-step-at-a-time search, but takes
  // a run of steps that an earlier search from the same number has taken
  // already in one go: objects only ever join the store during a load, so
  // the numbers that search found taken are taken still.
  uint32_t MoveToFreeId(uint32_t value, int& idOffset);
  // Where a search from a number ended, and after how many steps.
  struct TIdSearchEnd {
    uint32_t End = 0;
    uint64_t Steps = 0;
  };
  std::unordered_map<uint32_t, TIdSearchEnd> IdSearchEnds;
  // App.Objects.Count when IdSearchEnds was last used; fewer objects now
  // means some were removed, and what the searches found is forgotten.
  int32_t IdSearchObjectCount = 0;
};

extern TSceneLoader SceneLoader;

// Puts the scene loader back to its start state (tests).
void ResetSceneLoader();
