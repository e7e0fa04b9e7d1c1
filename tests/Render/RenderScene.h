// Scene fixtures for the drawing tests, built straight into App's registry
// and octree, and the pixel reads of the frame drawn.
#pragma once

#include "Core/Application.h"
#include "Core/Octree.h"
#include "Core/Scene.h"
#include "Math/ZQMath.h"
#include "Render/Render.h"

#include "TestSupport.h"

#include <GL/gl.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace RenderScene {

constexpr int kWidth = 640;
constexpr int kHeight = 480;

using TRgb = std::array<int, 3>;
constexpr TRgb kBlack = {0, 0, 0};
constexpr TRgb kWhite = {255, 255, 255};
constexpr TRgb kRed = {255, 0, 0};
constexpr TRgb kGreen = {0, 255, 0};
constexpr TRgb kBlue = {0, 0, 255};
constexpr TRgb kYellow = {255, 255, 0};
constexpr TRgb kCyan = {0, 255, 255};

// A matrix at position whose Z axis is forward, Y axis up and X axis Y x Z
// (the view's right).
TMatrix Pose(TVector3 position, TVector3 forward = {0, 0, 1}, TVector3 up = {0, 1, 0});

// The GL state and registry that start-up leaves: stores with their
// indexes, texturing and depth test on, the 45-degree projection.
void PrepareFrame();

TCameraObject& AddCamera(const char* id, const TMatrix& pose, bool makeCurrent = true);
// A material with the given emission (every other colour 0), so that it
// draws exactly that colour, lit or not; texture names a texture ID.
TMaterial& AddMaterial(const char* id, TRgb emission, const char* texture = "");
// A GL texture of width x height RGB texels, rows given bottom row first,
// registered in App.Textures under id.
TTexture& AddTexture(const char* id, int width, int height, const std::vector<TRgb>& texels);

// A quad of side 2 * half in the object's XY plane, facing -Z, with one mesh
// per material given (each mesh the whole quad). UVs as a scene file writes
// them (v = 0 at the top), stored turned into 1 - v.
TSceneObject& AddQuad(const char* id, const TMatrix& pose, float half, const std::vector<std::string>& materials);

// One leaf list per material; the quads of the leaf's lists go into the
// octree's shared vertex array.
struct TLeafQuad {
  TVector3 Centre;
  float Half;
  std::string Material;
};
// Builds the octree (App.Octree unless given): a root box around everything
// with one leaf child per quad, each leaf's box the quad's box.
void BuildOctree(const std::vector<TLeafQuad>& quads, TOctree& octree = App.Octree);

// Pixel (x, y) of the frame drawn, x from the left, y from the bottom.
TRgb ReadPixel(int x, int y);
// The whole frame drawn, RGB, rows from the bottom.
std::vector<uint8_t> ReadFrame();
// The screen pixel of a point in view space (x right, y up, z ahead) with
// the 45-degree projection.
std::array<int, 2> ScreenOf(TVector3 view);

// A GL window with the start-up's frame state (PrepareFrame) and the overlay
// off, put back on after the test; At reads the pixel a view point shows at.
class TFrameTest : public GLWindowTest {
 protected:
  void SetUp() override {
    GLWindowTest::SetUp();
    PrepareFrame();
    ShowOverlay = 0;
  }
  void TearDown() override {
    ShowOverlay = 1;
    GLWindowTest::TearDown();
  }
  TRgb At(TVector3 view) {
    const auto p = ScreenOf(view);
    return ReadPixel(p[0], p[1]);
  }
};

}  // namespace RenderScene
