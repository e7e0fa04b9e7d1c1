// Export of the loaded scene (the registry in App, as the viewer holds it
// after its load) to glTF 2.0 (.gltf with its .bin and textures beside it,
// or one .glb) and to Wavefront OBJ with its .mtl.
//
// The export converts the viewer's left-handed, row-vector world to glTF's
// right-handed, Y-up one by mirroring Z, the convention in which the viewer's
// picture (its view transform mirrors X) is seen unmirrored. Animations are
// baked by stepping the scene's own keyframe code one frame at a time; the
// registry is left as it was found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Export {

enum class TFormat { Gltf, Glb, Obj };

// The format for an output name by its extension (any letter case); false
// when the name ends in none of .gltf, .glb, .obj.
bool FormatForName(const std::string& name, TFormat& format);

struct TOptions {
  int FramesPerSecond = 25;  // viewer frames of an animation per second
  double Aspect = 640.0 / 480.0;  // the viewer window's width / height
  // The most frames baked for the whole scene together: a few bytes of a
  // file can claim long tracks, and each frame is a step of the playback
  // code. A track that would pass it is noted and not exported.
  int MaxBakedFrames = 200000;
};

// Bytes of a file that are made only as the file is written, straight into
// it: a mesh's arrays are not first copied into one buffer. Fill writes the
// part's bytes [from, from + count) to out; it may be called for different
// ranges from several threads at once. from is a multiple of 4, and so is
// count unless the range reaches the part's end. What Fill reads, the part
// keeps alive.
struct TFilePart {
  size_t Size = 0;
  std::function<void(size_t from, size_t count, uint8_t* out)> Fill;
};

// One file of an export: its name (a plain file name, to stand beside the
// main file) and its bytes, Bytes then the Parts in order. The main file
// comes first.
struct TOutputFile {
  std::string Name;
  std::vector<uint8_t> Bytes;
  std::vector<TFilePart> Parts;
};

// The whole of file's bytes in memory, as WriteOutputFiles writes them.
std::vector<uint8_t> FileContent(const TOutputFile& file);

// What an export holds, counted as a reader of the file would count it.
struct TExportCounts {
  int Nodes = 0;
  int Meshes = 0;
  int Triangles = 0;
  int MergedTriangles = 0;  // octree triangles that stood more than once, exported once
  int Materials = 0;
  int Textures = 0;
  int Cameras = 0;
  int Lights = 0;
  int Animations = 0;
  int Channels = 0;
};

// Builds the files of the loaded scene in format; mainName is the main
// file's name (its stem names the .bin and .mtl). Notes say what of the scene
// could not be carried over (a texture that cannot be read, triangles with
// indices outside their vertices, ...). False with error when the files
// cannot be made at all.
bool ExportScene(TFormat format, const std::string& mainName, const TOptions& options,
                 std::vector<TOutputFile>& files, TExportCounts& counts, std::vector<std::string>& notes,
                 std::string& error);

// Writes every file into directory, each written in full (as a file without
// a name, or under a hidden temporary name beside its final one) before any
// is put in place. Refuses, before anything is written, a file that is one
// of inputs. On failure nothing of this call stays behind (earlier versions
// of the files are kept), and error says which file failed and why.
bool WriteOutputFiles(const std::string& directory, const std::vector<TOutputFile>& files, std::string& error,
                      const std::vector<std::string>& inputs = {});

}  // namespace Export
