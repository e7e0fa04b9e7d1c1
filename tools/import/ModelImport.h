// Turns a 3-D model that Assimp reads (OBJ, glTF, FBX, 3DS, Collada, IFC,
// PLY and the rest) into a ZQS scene: static geometry in the octree section,
// animated nodes as scene objects with sampled keyframe tracks, materials
// with their first diffuse texture converted to JPEG or BMP, cameras and
// lights (added ones when the model has none), converted to the viewer's
// upright, left-handed axes and scaled so that the model shows from the
// start camera.
//
//   ImportModelFile / ImportModelMemory  read and convert in this process;
//                                        the result is bytes, nothing is
//                                        written to disk.
//   ImportModelContained                 the same for a file, with the model
//                                        reader in a child process under
//                                        time and memory limits.
//   WriteImportedScene                   writes a result beside the scene,
//                                        each file under a temporary name
//                                        renamed into place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct aiScene;

inline constexpr int kDefaultLeafTriangles = 1024;

struct TImportOptions {
  int LeafTriangles = kDefaultLeafTriangles;  // octree leaves hold at most this many triangles
  int Fps = 25;                               // keyframe samples per second of animation
  int MaxFrames = 5000;                       // frames per track, at least 1; longer animations are cut
  int MaxTexture = 1024;                      // largest texture side, a power of two
  char Up = 0;                                // 'y' or 'z'; 0 takes it from the model
  float Scale = 0;                            // 0 chooses the factor automatically
  // Folder for the textures, relative to the scene file's folder; every
  // texture is named "<TextureFolder>/<name>".
  std::string TextureFolder = "textures";
  // Folders searched for the model's textures before the model's own folder
  // and those above it.
  std::vector<std::string> TextureDirs;
  bool Progress = false;  // draw a progress bar on standard error
};

struct TImportSummary {
  int Objects = 0;  // object blocks written, children and cameras and lights included
  int AnimatedObjects = 0;
  // Static pieces written as objects (only those an extra octree block
  // cannot carry).
  int StaticObjects = 0;
  // Octrees written (spatially compact pieces of the static geometry, each
  // within 65,536 vertices) and their nodes, leaves, triangles and
  // vertices together.
  int Octrees = 0;
  int OctreeNodes = 0;
  int OctreeLeaves = 0;
  int OctreeTriangles = 0;
  int OctreeVertices = 0;
  int ObjectTriangles = 0;
  int Materials = 0;
  int Textures = 0;
  int Cameras = 0;  // model cameras written
  int Lights = 0;   // model lights written
  bool AddedCamera = false;
  int AddedLights = 0;
  int Animations = 0;  // tracks written
  int AnimationFrames = 0;
  char Up = 'y';
  float UnitScale = 1;  // model units to metres, from the model's own statement
  float Scale = 1;      // the factor applied on top of the unit scale
  bool AutoScaled = false;   // a small model scaled up (real size otherwise)
  std::string View;          // how the scene is to be seen: navigation, ranges, field of view, speed
  std::vector<std::string> Notes;  // what was dropped or approximated, and why
};

struct TImportedFile {
  std::string Name;  // relative to the scene file's folder
  std::vector<uint8_t> Bytes;
};

struct TImportResult {
  std::vector<uint8_t> Scene;          // the .zqs file
  std::vector<TImportedFile> Textures;  // the pictures the scene names
  TImportSummary Summary;
  // The files read: the model and the pictures its textures came from. No
  // output may replace one of them.
  std::vector<std::string> Inputs;
};

// Reads the model at path (external textures are found beside it) and
// converts it. False with one line in error when the model cannot be read,
// holds no triangles, or the options are out of range.
bool ImportModelFile(const std::string& path, const TImportOptions& options, TImportResult& result,
                     std::string& error);

// The same for a model held in memory; formatHint is the file extension
// without the point ("obj", "glb", ...). External textures are reported
// missing. Safe to use for untrusted input as far as Assimp itself is.
bool ImportModelMemory(const uint8_t* data, size_t size, const std::string& formatHint, const TImportOptions& options,
                       TImportResult& result, std::string& error);

// Converts a scene structure that was not read by Assimp (the conversion
// fuzz target builds one from bytes) as a read model is converted, without
// the readers' post-processing; textures only from the scene itself. Safe
// for any structure whose arrays hold the counts they state and whose
// pointers are null or valid: values may be NaN or huge, indices out of
// range, node graphs deep, shared or looping. False with one line in error.
bool ImportAssimpScene(const aiScene& scene, const TImportOptions& options, TImportResult& result, std::string& error);

struct TReaderLimits {
  int Seconds = 300;     // wall-clock time of the child
  int MemoryMB = 8192;   // address space of the child (not applied in sanitizer builds)
};

// The limits that fit a model of modelBytes: kReaderBaseSeconds and
// kReaderSecondsPerMB for each megabyte begun, at most kReaderMaxSeconds;
// memory kReaderMemoryShare of the machine's (at least 1024 MB).
inline constexpr int kReaderBaseSeconds = 10;
inline constexpr int kReaderSecondsPerMB = 3;
inline constexpr int kReaderMaxSeconds = 600;
inline constexpr double kReaderMemoryShare = 0.5;
TReaderLimits ReaderLimitsFor(uint64_t modelBytes);

// ImportModelFile in a child process: a crash, a runaway or an exhausted
// memory limit of the model reader ends the child, never this process, and
// comes back as false with one line in error. No core file is written.
bool ImportModelContained(const std::string& path, const TImportOptions& options, const TReaderLimits& limits,
                          TImportResult& result, std::string& error);

// The folder of a scene's textures beside it: the scene's whole name and
// "_textures", so that no two scene names share one. A name that is long
// (every texture ID must stay within the scene's 63 characters) or that
// holds characters a texture ID should not is cut and given a short hash of
// the whole name.
std::string TextureFolderFor(const std::string& scenePath);

// Writes result.Scene to scenePath and the textures beside it, creating the
// texture folder. Refuses, before anything is written, an output that is
// one of result.Inputs. Every file is written whole before any is put in
// place, the scene last; on failure nothing of this call stays behind, the
// folders it made included. The pictures that an earlier scene at
// scenePath named in its texture folder and this one does not are removed.
// False with one line in error (the path and the system's reason).
bool WriteImportedScene(const std::string& scenePath, const TImportResult& result, std::string& error);
