// Triangle soup for the demo scene: tessellated wall panels with openings,
// boxes, and the material of every triangle, ready for the octree builder or
// for an object's index lists.
#pragma once

#include "Core/ZQFiles/ZQSWriter.h"
#include "Math/ZQMath.h"

#include <cstdint>
#include <string>
#include <vector>

struct TBuildTriangle {
  int32_t Index[3] = {};
  int Material = 0;  // index into TMeshBuilder::Materials
};

// A rectangle in a panel's own (u, v) metres, left/bottom to right/top.
struct TPanelHole {
  float U0 = 0, V0 = 0, U1 = 0, V1 = 0;
};

// How a panel maps its texture: one repeat every Size metres; the offsets
// shift the pattern so that neighbouring panels line up.
struct TPanelTexture {
  float Size = 1.0f;
  float OffsetU = 0.0f;
  float OffsetV = 0.0f;
};

class TMeshBuilder {
 public:
  // The index of a material ID, added on first use (in order of first use).
  int MaterialIndex(const std::string& id);

  // A flat rectangle from origin along the unit directions uDir (width
  // metres) and vDir (height metres), split into a grid whose cells are no
  // larger than cell metres on either side, so that every hole edge lies on
  // a grid line; cells inside a hole are left out. Texture u runs along
  // uDir, v against vDir (the picture's top towards +vDir).
  void AddPanel(const TVector3& origin, const TVector3& uDir, float width, const TVector3& vDir, float height,
                const std::string& material, float cell, const TPanelTexture& texture = {},
                const std::vector<TPanelHole>& holes = {});
  // The six faces of an axis-aligned box (each a panel of the given cell
  // size); the texture repeats every texSize metres on every face.
  void AddBox(const TVector3& min, const TVector3& max, const std::string& material, float cell,
              float texSize = 1.0f);
  // A single quad with explicit texture corners (u0, v0) at origin and
  // (u1, v1) at origin + uEdge + vEdge: signs and labels.
  void AddQuad(const TVector3& origin, const TVector3& uEdge, const TVector3& vEdge, const std::string& material,
               float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1);

  // Index lists per material in material order, for an object's
  // BT_OBINDEXBUFFER blocks: (material ID, indices), only non-empty lists.
  std::vector<std::pair<std::string, std::vector<int32_t>>> IndexLists() const;
  // The bounds of all vertices; (0, 0, 0) twice when there are none.
  void Bounds(TVector3& min, TVector3& max) const;

  std::vector<TZQSVertex> Vertices;
  std::vector<TBuildTriangle> Triangles;
  std::vector<std::string> Materials;
};

// The object matrix that places local geometry at (x, y, z) unturned.
TMatrix TranslationMatrix(float x, float y, float z);
