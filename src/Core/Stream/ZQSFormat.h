// The numbers of the ZQS scene-file format: the two block markers and the
// block IDs of the top level and of object blocks. IDs are scoped: 123 is
// the octree at the top level and a texture inside an object.
#pragma once

#include <cstdint>

constexpr int32_t kBlockBegin = 0x01EFCDAB;
constexpr int32_t kBlockEnd = static_cast<int32_t>(0xBADCFE10u);

// Top-level block IDs.
enum TTopBlock : int32_t {
  BT_VERSION = 1,
  BT_EVENT = 33,
  BT_OBJECT = 59,
  BT_OCTREE = 123,
  BT_STARTCAMERA = 125,
  // Blocks of our own tools, unknown to the scene editor (an old loader
  // skips them): the scene settings (docs/scene-settings.md) and one more
  // octree section per block (docs/extra-octrees.md).
  BT_SCENESETTINGS = 200,
  BT_EXTRAOCTREE = 201,
};

// Object sub-block IDs.
enum TObjectBlock : int32_t {
  BT_OBTYPE = 6,
  BT_OBMATRIX = 10,
  BT_OBFILENAME = 14,
  BT_OBVERTEXBUFFER = 15,
  BT_OBINDEXBUFFER = 16,
  BT_CAMPROJMATRIX = 18,
  BT_OBFILEINDEX = 24,
  BT_ANIMNUMFRAMES = 26,
  BT_ANIMCURFRAME = 27,
  BT_ANIMWS = 28,
  BT_ANIMREPEATING = 29,
  BT_ANIMATEPIVOT = 30,
  BT_OBCOLLISIONS = 46,
  BT_OBCOLDISTANCE = 47,
  BT_ANIMPARAMS = 54,
  BT_OBCHILD = 56,
  BT_OBPARENT = 57,
  BT_LIFALLOFF = 89,
  BT_LITHETA = 93,
  BT_LIPHI = 94,
  BT_OBSTRID = 121,
  BT_TEXTURE = 123,
  BT_MATERIAL = 124,
  BT_ANIMKEYv5 = 126,
};

// A vertex record on file: 22 floats (position at 0-2, the normal at 3-5
// where the scene's settings say so, u at 6, v at 7; the rest unused). In
// memory a vertex is x, y, z, u, 1 - v, its normal in a parallel array.
constexpr int kVertexRecordFloats = 22;
constexpr int kVertexRecordBytes = kVertexRecordFloats * 4;

// A material record carries eight texture layers, each a file name, ten ints
// and two floats; only the first layer's name is used.
constexpr int kMaterialLayers = 8;
constexpr int kLayerInts = 10;
constexpr int kLayerFloats = 2;

// Tags of the octree section: its header (0, 255), a material record
// (1 ... 255) and a node record (2 ... 255 before the child count).
constexpr int32_t kOctreeHeaderTag = 0;
constexpr int32_t kOctreeMaterialTag = 1;
constexpr int32_t kOctreeNodeTag = 2;
constexpr int32_t kOctreeEndTag = 255;
constexpr int kVertexRecordNormalOffset = 3;  // in floats
