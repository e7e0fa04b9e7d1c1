// Writes ZQS scene files: the encodings, the block framing, every top-level
// block, object block and sub-block the loader reads, and the octree section.
// Tests, the demo scene and the tools build their scenes with it.
//
// Calls append to an in-memory byte image; nothing is checked, so a caller
// can also write damaged files on purpose (raw Int, unbalanced markers).
#pragma once

#include "Core/SceneSettings.h"
#include "Core/Stream/ZQSFormat.h"
#include "Math/ZQMath.h"

#include <cstdint>
#include <string>
#include <vector>

// One vertex as the file stores it: v is written as given, and the loader
// turns it into 1 - v. The normal goes to floats 3-5 (zero: none).
struct TZQSVertex {
  float x = 0, y = 0, z = 0;
  float u = 0, v = 0;
  float nx = 0, ny = 0, nz = 0;
};

struct TZQSEvent {
  std::string Label;
  std::string Trigger;
  std::string Source;
  std::string Job;
  std::string Target;
};

struct TZQSAnimKey {
  int32_t Frame = 0;
  TMatrix Delta = IdentityMatrix();
  float Params[4] = {};
  TMatrix MatrixB = IdentityMatrix();
  TMatrix MatrixC = IdentityMatrix();
  int32_t MatNameKey = 0;  // index of the key that receives MatName
  std::string MatName;
};

struct TZQSMaterial {
  std::string Id;
  std::string TextureFile;  // first texture layer; relative to the scene
  float Colors[17] = {};    // diffuse, ambient, specular, emission RGBA, shininess
};

struct TZQSOctreeMaterial {
  std::string Id;
  float Colors[17] = {};
  std::string TextureFile;
};

struct TZQSOctreeList {
  std::string MaterialId;
  std::vector<int32_t> Indices;
};

struct TZQSOctreeNode {
  std::vector<TZQSOctreeList> Lists;
  TVector3 BoxMin, BoxMax;
  std::vector<TZQSOctreeNode> Children;  // the count written is their number
  int32_t Tag = kOctreeNodeTag;  // node tag; another value writes a damaged node
  int32_t EndTag = kOctreeEndTag;  // tag after the boxes
};

struct TZQSOctree {
  std::vector<TZQSOctreeMaterial> Materials;
  std::vector<TZQSVertex> Vertices;
  TZQSOctreeNode Root;
};

class TZQSWriter {
 public:
  // ---- Encodings (little-endian)
  void Byte(uint8_t value);
  void Int(int32_t value);
  void Ints(const std::vector<int32_t>& values);  // each as Int
  void Float(float value);
  void Vector(const TVector3& v);
  void Matrix(const TMatrix& m);  // column by column, as the loader reads it
  void Color(const float rgba[4]);
  void MaterialColors(const float colors[17]);
  void String(const std::string& text);  // text then "|"
  void Raw(const void* data, size_t bytes);
  void MemoryFile(const std::string& name, const std::vector<uint8_t>& data);
  void Vertex(const TZQSVertex& v);  // the 88-byte vertex record

  // ---- Framing: an ID and BlockBegin; EndBlock writes BlockEnd.
  void BeginBlock(int32_t id);
  void EndBlock();
  // A block with one int, float or string payload.
  void IntBlock(int32_t id, int32_t value);
  void FloatBlock(int32_t id, float value);
  void StringBlock(int32_t id, const std::string& text);
  void MatrixBlock(int32_t id, const TMatrix& m);

  // ---- Top-level blocks
  void Version(int32_t version);
  void StartCamera(const std::string& id);
  // BT_SCENESETTINGS: the entry count, then one "key=value" string per
  // entry, every byte of the payload in 0x20..0x7E (so that no marker can
  // appear in it). False, and nothing written, when an entry's encoded text
  // is longer than a string the loader reads (499 characters).
  bool SceneSettings(const TSceneSettings& settings);
  void SceneEvent(const TZQSEvent& event);
  // BT_OCTREE with the section of OctreeSection between its markers.
  void Octree(const TZQSOctree& octree);
  // BT_EXTRAOCTREE: one more octree section, whose payload an old loader's
  // byte-wise skip must pass. Wherever four bytes of the section would read
  // as a marker, a float of it is moved to a neighbouring value (a box
  // corner outwards, so that the box still holds its triangles; in the
  // lowest byte the window covers, one unit of the last place for a vertex).
  // False, and nothing written, when such a window lies where no float can
  // be moved without a visible change (in the names).
  bool ExtraOctree(const TZQSOctree& octree);
  // The section alone (header, materials, vertices, tree) and one node
  // record with its children, for callers that frame or damage it by hand.
  void OctreeSection(const TZQSOctree& octree);
  void OctreeNode(const TZQSOctreeNode& node);
  // An event record: five strings and the int the loader drops.
  void EventRecord(const TZQSEvent& event);

  // ---- Object blocks. BeginObject writes 59 and BlockBegin; sub-blocks
  // follow; EndObject writes the BlockEnd that stands in the place of the
  // next sub-block ID. Children nest: BeginChild opens a BT_OBCHILD block
  // and a complete object block inside it, EndChild closes both.
  void BeginObject();
  void EndObject();
  void BeginChild();
  void EndChild();
  void ObjectId(const std::string& id);  // BT_OBSTRID (the loader adds the offset)
  void ObjectType(int32_t type);         // BT_OBTYPE
  void ObjectMatrix(const TMatrix& m);   // BT_OBMATRIX
  void FileName(const std::string& name);
  void Vertices(const std::vector<TZQSVertex>& vertices);
  void IndexList(const std::string& materialId, const std::vector<int32_t>& indices);
  void ProjMatrix(const TMatrix& m);
  void FileIndex(const std::string& objectId);
  void Parent(const std::string& parentId);
  void LightValues(float falloff, float theta, float phi);  // 89, 93, 94 in turn
  // BT_ANIMNUMFRAMES, BT_ANIMCURFRAME, BT_ANIMWS, BT_ANIMREPEATING in turn.
  void AnimSettings(int32_t numFrames, int32_t curFrame, int32_t animWS, int32_t repeating);
  void AnimatePivot(int32_t value);  // BT_ANIMATEPIVOT
  void AnimParams(int32_t value);    // BT_ANIMPARAMS
  // BT_ANIMKEYv5; the fields the loader drops are written as zeros.
  void AnimKey(const TZQSAnimKey& key);
  void ObjectEvent(const TZQSEvent& event);
  // BT_MATERIAL: ID, eight texture layers (only the first named; ints and
  // floats zero), colours.
  void Material(const TZQSMaterial& material);
  // BT_TEXTURE: the file name, then the embedded copy under the same name.
  void Texture(const std::string& fileName, const std::vector<uint8_t>& embedded = {});

  const std::vector<uint8_t>& Data() const { return Out; }
  // The image, moved out: the writer is empty after.
  std::vector<uint8_t> TakeData() { return std::move(Out); }
  // Room for bytes more in one allocation, for a writer that knows what a
  // large image will take.
  void Reserve(size_t bytes) { Out.reserve(Out.size() + bytes); }
  // Writes the image to path; false when the file cannot be written.
  bool Save(const std::string& path) const;

 private:
  // Room for bytes more before a bulk write.
  void Grow(size_t bytes);
  // A run of floats that OctreeSection wrote: Direction -1 may only move
  // down, +1 only up, 0 either way.
  struct TFloatRun {
    size_t Start;
    size_t Bytes;
    int Direction;
  };
  void NoteFloats(size_t start, int direction);
  std::vector<TFloatRun>* FloatRuns = nullptr;  // set while ExtraOctree writes
  std::vector<uint8_t> Out;
};
