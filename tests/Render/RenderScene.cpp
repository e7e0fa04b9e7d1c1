/*
 * Builds small scenes directly in App's stores and reads back the pixels they produce.
 * PrepareFrame comes first, since it loads the empty scene and sets the GL state; the Add
 * functions then append to the stores and return references to the stored items, so a test can go
 * on changing them. Objects and octree leaves get their geometry from the same quad builder, with
 * vertices of five floats and 16-bit indices. After a render, ScreenOf turns a view-space point
 * into the window pixel that ReadPixel takes.
 */
#include "RenderScene.h"

#include "Core/ZQFiles/LoadScene.h"
#include "Shell/Shell.h"

#include <GL/glu.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace RenderScene {

namespace {

// Four vertices x, y, z, u, v of a quad around centre, and the two
// triangles' indices from first.
void AppendQuad(std::vector<float>& vertices, std::vector<uint16_t>& indices, TVector3 centre, float half) {
  // Taken before the corners are appended, so it is the number of vertices already there: with one
  // quad (20 floats) in the array, the next one starts at 4. Indices are 16 bits wide, which
  // limits a shared array to 65,536 vertices.
  const auto first = static_cast<uint16_t>(vertices.size() / 5);
  const float corners[4][4] = {
      // x, y, file u, file v (v = 0 at the top)
      {-half, half, 0, 0}, {half, half, 1, 0}, {-half, -half, 0, 1}, {half, -half, 1, 1}};
  for (const auto& c : corners) {
    vertices.insert(vertices.end(), {centre.x + c[0], centre.y + c[1], centre.z, c[2], 1.0f - c[3]});
  }
  // The triangles are 0, 1, 2 and 1, 3, 2: they share the edge 1-2 and wind the same way round.
  indices.insert(indices.end(), {first, uint16_t(first + 1), uint16_t(first + 2), uint16_t(first + 1),
                                 uint16_t(first + 3), uint16_t(first + 2)});
}

}  // namespace

TMatrix Pose(TVector3 position, TVector3 forward, TVector3 up) {
  return LookAlong(position, forward, up);
}

void PrepareFrame() {
  LoadScene(TSceneSource::Empty());
  SetStartGLState();
  // Modulate multiplies the texel by the lit colour, so a white material shows a texture unchanged
  // and a tinted one filters it.
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  ResizeView(kWidth, kHeight);
}

TCameraObject& AddCamera(const char* id, const TMatrix& pose, bool makeCurrent) {
  const int index = App.AddObject(App.Objects, CameraPrototype, id);
  auto& camera = *static_cast<TCameraObject*>(App.Objects.Items[index]);
  camera.Matrix = pose;
  if (makeCurrent) std::snprintf(App.CurrentCamera, sizeof App.CurrentCamera, "%s", id);
  return camera;
}

TMaterial& AddMaterial(const char* id, TRgb emission, const char* texture) {
  const int index = App.Materials.Add(MaterialPrototype, id);
  auto& material = *static_cast<TMaterial*>(App.Materials.Items[index]);
  // Maps 0..255 onto GL's 0..1, so 255 becomes exactly 1.
  for (int i = 0; i < 3; ++i) material.Emission[i] = emission[i] / 255.0f;
  material.Emission[3] = 1.0f;
  material.Diffuse[3] = material.Ambient[3] = material.Specular[3] = 1.0f;
  std::snprintf(material.Texture, sizeof material.Texture, "%s", texture);
  return material;
}

TTexture& AddTexture(const char* id, int width, int height, const std::vector<TRgb>& texels) {
  const int index = App.Textures.Add(TexturePrototype, id);
  auto& texture = *static_cast<TTexture*>(App.Textures.Items[index]);
  std::vector<uint8_t> bytes;
  for (const TRgb& t : texels) bytes.insert(bytes.end(), {uint8_t(t[0]), uint8_t(t[1]), uint8_t(t[2])});
  GLuint name = 0;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  // The texel rows are packed without padding. With GL's default alignment of 4, the second row of
  // a texture 2 texels wide would be read from byte 8 instead of byte 6.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  // The default minifying filter needs mipmaps, and without them the texture would count as
  // incomplete and not be applied. Nearest filtering also keeps texel colours exact for
  // comparison.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, bytes.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  texture.GLName = name;
  return texture;
}

TSceneObject& AddQuad(const char* id, const TMatrix& pose, float half, const std::vector<std::string>& materials) {
  const int index = App.AddObject(App.Objects, VisibleObjectPrototype, id);
  auto& object = *static_cast<TSceneObject*>(App.Objects.Items[index]);
  object.Matrix = pose;
  std::vector<float> vertices;
  std::vector<uint16_t> indices;
  AppendQuad(vertices, indices, {0, 0, 0}, half);
  std::memcpy(object.AllocVertices(4), vertices.data(), vertices.size() * sizeof(float));
  // Each mesh gets its own copy of the same six indices into the four shared vertices. An empty
  // materials list leaves an object with vertices but no mesh, to which a caller can add its own.
  for (const std::string& material : materials) {
    const int mesh = object.AddMesh(6);
    std::memcpy(object.MeshIndices(mesh), indices.data(), indices.size() * 2);
    object.SetMeshMaterial(mesh, material.c_str());
  }
  return object;
}

void BuildOctree(const std::vector<TLeafQuad>& quads, TOctree& octree) {
  // One array collects the vertices of all the quads while the index list starts afresh for each,
  // so the second quad's indices begin at 4.
  std::vector<float> vertices;
  auto* root = new TOctreeNode;
  for (int axis = 0; axis < 3; ++axis) root->BoxMin[axis] = -50, root->BoxMax[axis] = 50;
  int slot = 0;
  for (const TLeafQuad& quad : quads) {
    std::vector<uint16_t> indices;
    AppendQuad(vertices, indices, quad.Centre, quad.Half);
    auto* leaf = new TOctreeNode;
    leaf->BoxMin[0] = quad.Centre.x - quad.Half, leaf->BoxMax[0] = quad.Centre.x + quad.Half;
    leaf->BoxMin[1] = quad.Centre.y - quad.Half, leaf->BoxMax[1] = quad.Centre.y + quad.Half;
    // The quad is flat, so its box has no depth in Z.
    leaf->BoxMin[2] = leaf->BoxMax[2] = quad.Centre.z;
    const int list = leaf->AddBuffer(static_cast<int>(indices.size() * 2), quad.Material.c_str(), 1);
    std::memcpy(static_cast<TMOOMSBuffer*>(leaf->Items[list])->Data, indices.data(), indices.size() * 2);
    // Slots are filled in the order of the quads, not by position in space, so there may be no
    // more quads than the root has children.
    root->Children[slot++] = leaf;
  }
  // Root and Vertices are overwritten without releasing earlier contents, so the octree has to be
  // empty on entry.
  octree.Root = root;
  octree.VertexCount = static_cast<int32_t>(vertices.size() / 5);
  octree.Vertices = static_cast<float*>(std::malloc(vertices.size() * sizeof(float)));
  std::memcpy(octree.Vertices, vertices.data(), vertices.size() * sizeof(float));
}

TRgb ReadPixel(int x, int y) {
  uint8_t pixel[3] = {};
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, pixel);
  return {pixel[0], pixel[1], pixel[2]};
}

std::vector<uint8_t> ReadFrame() {
  std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
  return pixels;
}

// Divides by depth and the half-angle's tangent, then maps -1..1 onto the window. For {1.5, 0, 5},
// ndcX is 1.5 / (5 * 0.4142 * 1.3333) = 0.543, giving x = 494 and y = 240. view.z must not be 0,
// and points outside the view give pixels outside the window, as nothing is clamped.
std::array<int, 2> ScreenOf(TVector3 view) {
  const double tanHalf = std::tan(22.5 * 3.14159265358979 / 180.0);
  const double aspect = static_cast<double>(kWidth) / kHeight;
  const double ndcX = view.x / (view.z * tanHalf * aspect);
  const double ndcY = view.y / (view.z * tanHalf);
  return {static_cast<int>(std::lround((ndcX + 1) * kWidth / 2)), static_cast<int>(std::lround((ndcY + 1) * kHeight / 2))};
}

}  // namespace RenderScene
