// One call loads a scene: LoadScene(source, options) prepares the registry,
// reads the source with the scene loader and reports what it got.
//
//   TSceneLoadReport report = LoadScene(TSceneSource::File("nadro/scene.zqs"));
//   for (TSceneObject& object : App.AllObjects()) ...
//
// The loaded scene stays in the registry App (objects, materials, textures,
// octree, the current camera) and in SceneEvents until the next load; read
// it through the registry's typed accessors (Core/Application.h).
#pragma once

#include "Core/TextureFiles.h"
#include "Core/ZQFiles/SceneNormals.h"
#include "Platform/Platform.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

class TMemoryFile;

// What a load reads: a scene file by its path, bytes held in memory with the
// path they stand for (it names the scene and the directory its texture
// names are taken from, and is not opened), or nothing at all: the registry
// prepared for a scene built in code.
struct TSceneSource {
  enum class TKind { Empty, File, Bytes };
  static TSceneSource File(const char* path) { return {TKind::File, path, {}}; }
  static TSceneSource Bytes(std::span<const uint8_t> bytes, const char* path) { return {TKind::Bytes, path, bytes}; }
  static TSceneSource Empty() { return {}; }

  TKind Kind = TKind::Empty;
  const char* Path = nullptr;
  std::span<const uint8_t> Data;  // the caller's; must outlive the call
};

struct TSceneLoadOptions {
  // Every global of the scene side and below back to its start state first
  // (ResetGlobalState), as for a load that must not see an earlier one.
  bool FromStartState = false;
  // When set, installed as the message box hook after the start state is
  // restored (and left installed): the boxes of the load and after go to it.
  Platform::TMessageBoxHook MessageBoxes;
  // The boxes of this load are kept in the report; each is then passed on to
  // the hook installed before the load (MessageBoxes when set), and without
  // one answered with its default answer (Ok, Yes) without being shown.
  // After the load that hook is installed again.
  bool CollectMessages = false;
  // Texture files come from this set alone, by exact name, during the load;
  // the set installed before comes back after it. Null: as installed (the
  // disk unless a set was installed).
  const TTextureFileSet* TextureFiles = nullptr;
  // The log's entries of the load are appended to this memory file, which is
  // detached again after the load.
  TMemoryFile* Log = nullptr;
  // Which normals the scene is drawn with (the loader's NormalsMode).
  TNormalsMode Normals = TNormalsMode::Auto;
  // For a program that only draws the scene: an octree that no texture is
  // drawn on keeps the positions of its vertices alone
  // (TOctree::DropTextureCoordinates), 8 bytes a vertex less. Tools that
  // write the scene out again leave it off and keep every coordinate.
  bool DropUnusedTextureCoordinates = false;
};

// The options of a load from the start state, the others as they default.
inline TSceneLoadOptions StartStateOptions() {
  TSceneLoadOptions options;
  options.FromStartState = true;
  return options;
}

// What a load got: the boxes it showed (with CollectMessages), the counts of
// the registry's records, and the current camera.
struct TSceneLoadReport {
  std::vector<Platform::TMessageBoxRecord> Messages;
  int Objects = 0;
  int VisibleObjects = 0;
  int Cameras = 0;
  int Lights = 0;
  int Materials = 0;
  int Textures = 0;
  int SceneEvents = 0;
  int OctreeVertices = 0;
  // App.CurrentCamera after the load: the start camera the file names, or
  // "" when it names none.
  std::string Camera;
};

// Prepares the registry for a load (PrepareSceneLoad) and loads source into
// it. Every problem of the scene has been shown (or collected) by the time
// it returns; what was loaded before a failure stays.
TSceneLoadReport LoadScene(const TSceneSource& source, const TSceneLoadOptions& options = {});

// Whether the scene file at path opens with a settings block: its version
// block, then the settings block's ID and opening marker, as zqs import
// writes them. The program asks before it makes its window, whose depth
// buffer has to be chosen then. Reads the first 24 bytes and nothing else;
// false for a file that cannot be read or opens otherwise.
bool SceneOpensWithSettings(const char* path);
