#include "Render/Render.h"

#include "Core/Animations/Animations.h"
#include "Core/Application.h"
#include "Core/Scene.h"
#include "Diagnostics/Diagnostics.h"
#include "Render/OctreeView.h"
#include "Render/Overlay.h"
#include "Core/Navigation/Navigation.h"
#include "Platform/Platform.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

constexpr int kToggleDelayFrames = 30;
constexpr int kStatusTextSize = 256;

// Positions light n for this frame in world coordinates: the camera view is
// loaded, so GL takes the position and direction through it.
void PlaceLight(const TLightObject& light) {
  GLint lightCount = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &lightCount);
  // A light never numbered, or numbered past the GL's lights, has no GL
  // light to place.
  if (light.LightNumber < 0 || light.LightNumber >= lightCount) return;
  const GLenum id = GL_LIGHT0 + static_cast<GLenum>(light.LightNumber);
  const TMatrix& m = light.Matrix;
  const GLfloat position[4] = {m[12], m[13], m[14], 1.0f};
  const GLfloat direction[3] = {m[8], m[9], m[10]};
  glLightfv(id, GL_POSITION, position);
  glLightfv(id, GL_SPOT_DIRECTION, direction);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
}

// True when the matrix's axes are not all of unit length.
bool Scales(const TMatrix& m) {
  for (int row = 0; row < 3; ++row) {
    const float squared = m[4 * row] * m[4 * row] + m[4 * row + 1] * m[4 * row + 1] + m[4 * row + 2] * m[4 * row + 2];
    if (!(std::fabs(squared - 1.0f) <= 1e-4f)) return true;
  }
  return false;
}

// What drawing the object's meshes leaves for what is drawn after it: the
// last mesh's texture bound, and the last material any mesh applied (a mesh
// without one keeps the state of what came before).
void LeaveObjectState(const TSceneObject& object) {
  const TMaterial* last = nullptr;
  uint32_t texture = 0;
  for (int i = 0; i < object.Meshes.Count; ++i) {
    TMaterial* material = FindMaterial(static_cast<const TIndexBuffer*>(object.Meshes.Items[i])->MaterialID);
    texture = MaterialTexture(material);
    if (material != nullptr) last = material;
  }
  if (object.Meshes.Count == 0) return;
  glBindTexture(GL_TEXTURE_2D, texture);
  if (last != nullptr) ApplyMaterial(*last);
}

// An object left out by the view test still prints its status text and
// leaves the material state its meshes would have left: the frame is the
// same whatever is culled.
void DrawVisibleObject(TSceneObject& object, const char* statusText, bool inView) {
  glMultMatrixf(object.Matrix.m);
  glColor3f(1.0f, 1.0f, 1.0f);
  if (ShowOverlay) PrintOverlay("%s", statusText);
  if (inView) {
    DrawObjectMeshes(object, true);
  } else {
    LeaveObjectState(object);
  }
}

}  // namespace

namespace {

struct TOverlayNotice {
  std::string Text;
  uint32_t Until = 0;  // tick clock
};
TOverlayNotice Notice;

}  // namespace

void ShowOverlayNotice(const std::string& text, uint32_t milliseconds) {
  Notice.Text = text;
  Notice.Until = Platform::TickMilliseconds() + milliseconds;
}

const char* OverlayNotice() {
  if (Notice.Text.empty()) return nullptr;
  // The difference as a signed number: right across the clock's wrap.
  if (static_cast<int32_t>(Platform::TickMilliseconds() - Notice.Until) >= 0) {
    Notice.Text.clear();
    return nullptr;
  }
  return Notice.Text.c_str();
}

int CullObjects = 1;
int ObjectsCulled = 0;

TMatrix CurrentViewProjection() {
  TMatrix view, projection;
  glGetFloatv(GL_MODELVIEW_MATRIX, view.m);
  glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
  return MatrixMultiply(view, projection);
}

bool ObjectInView(TSceneObject& object, const TMatrix& viewProjection) {
  const TBox& box = object.LocalBox();
  // No vertex, nothing to draw; the lists' range checks leave it so.
  if (box.Min.x > box.Max.x) return false;
  // Matrices hold row vectors, so this is the object's pose, then the view,
  // then the projection, as the GL applies them.
  const TMatrix toClip = MatrixMultiply(object.Matrix, viewProjection);
  // The box is out when all its corners lie beyond one of the six clip
  // planes (-w <= x, y, z <= w). The margin keeps out only what the GL's
  // own rounding could not bring back in.
  int outside[6] = {};
  TVector3 corners[8];
  BoxCorners(box, corners);
  for (const TVector3& c : corners) {
    float clip[4];
    for (int col = 0; col < 4; ++col)
      clip[col] = c.x * toClip[col] + c.y * toClip[4 + col] + c.z * toClip[8 + col] + toClip[12 + col];
    const float w = clip[3];
    const float margin = 1e-3f * std::fabs(w) + 1e-6f;
    for (int axis = 0; axis < 3; ++axis) {
      if (clip[axis] < -w - margin) ++outside[2 * axis];
      if (clip[axis] > w + margin) ++outside[2 * axis + 1];
    }
  }
  for (int count : outside)
    if (count == 8) return false;
  return true;
}

int ShowOverlay = 1;
int ShowHelp = 0;
int DrawAllNodes = 0;
int ToggleDelay = 0;
float FramesPerSecond = 0;

void SetCameraView(const TSceneObject& camera) {
  static const GLfloat kMirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const TVector3 eye = TranslationOf(camera.Matrix);
  TVector3 side, up, forward;
  MatrixAxes(camera.Matrix, side, up, forward);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glMultMatrixf(kMirror);
  gluLookAt(eye.x, eye.y, eye.z, eye.x + forward.x, eye.y + forward.y, eye.z + forward.z, up.x, up.y, up.z);
}

void ApplyMaterial(const TMaterial& material) {
  glMaterialf(GL_FRONT, GL_SHININESS, material.Shininess);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, material.Diffuse);
  glMaterialfv(GL_FRONT, GL_AMBIENT, material.Ambient);
  glMaterialfv(GL_FRONT, GL_EMISSION, material.Emission);
  glMaterialfv(GL_FRONT, GL_SPECULAR, material.Specular);
}

TMaterial* FindMaterial(const char* materialID) {
  if (materialID == nullptr || materialID[0] == '\0') return nullptr;
  return static_cast<TMaterial*>(App.Materials.Find(materialID));
}

uint32_t MaterialTexture(const TMaterial* material) { return App.MaterialTextureName(material); }

void SetVertexArrays(const float* vertices) {
  glVertexPointer(3, GL_FLOAT, kVertexBytes, vertices);
  glTexCoordPointer(2, GL_FLOAT, kVertexBytes, vertices != nullptr ? vertices + kVertexUVOffset : nullptr);
}

void BeginNormalArray(const float* normals, bool scaled) {
  if (normals == nullptr) return;
  glEnableClientState(GL_NORMAL_ARRAY);
  glNormalPointer(GL_FLOAT, kNormalBytes, normals);
  // The normals drawn are of unit length; only a matrix that scales makes
  // them longer or shorter for the lighting.
  if (scaled) glEnable(GL_NORMALIZE);
}

void EndNormalArray(const float* normals) {
  if (normals == nullptr) return;
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisable(GL_NORMALIZE);
  // Drawing from a normal array leaves the current normal undefined; lists
  // without normals are lit with the one they have always had.
  glNormal3f(0.0f, 0.0f, 1.0f);
}

void DrawTriangleList(const float* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                      int32_t largestIndex) {
  const int count = indexCount - indexCount % 3;
  if (count <= 0 || vertices == nullptr || indices == nullptr) return;
  if (largestIndex == kLargestIndexUnknown) largestIndex = *std::max_element(indices, indices + count);
  if (largestIndex >= vertexCount) return;
  glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, indices);
}

void DrawObjectMeshes(TSceneObject& object, bool withMaterials) {
  const float* vertices = static_cast<const float*>(object.Vertices.Data);
  const int vertexCount = object.VertexCount();
  SetVertexArrays(vertices);
  // The pick pass draws flat colours: normals only matter with materials.
  const float* normals = withMaterials ? object.DrawNormals() : nullptr;
  BeginNormalArray(normals, Scales(object.Matrix));
  for (int i = 0; i < object.Meshes.Count; ++i) {
    auto* mesh = &object.AllMeshes()[i];
    if (withMaterials) {
      TMaterial* material = FindMaterial(mesh->MaterialID);
      glBindTexture(GL_TEXTURE_2D, MaterialTexture(material));
      // Without a material the state of what was drawn before stays.
      if (material != nullptr) ApplyMaterial(*material);
    }
    DrawTriangleList(vertices, vertexCount, static_cast<const uint16_t*>(mesh->Indices.Data),
                     mesh->Indices.DataSize / kIndexBytes, mesh->LargestIndex);
  }
  EndNormalArray(normals);
}

void TDrawCount::Add(const TMOOMS3& drawLists) {
  for (int i = 0; i < drawLists.Count; ++i)
    Faces += static_cast<const TMOOMSBuffer*>(drawLists.Items[i])->DataSize / kIndexBytes / 3;
  Lists += drawLists.Count;
}

const char* StatusText(const TVector3& eye, const TMOOMS3& drawLists) {
  TDrawCount count;
  count.Add(drawLists);
  return StatusText(eye, count);
}

const char* StatusText(const TVector3& eye, const TDrawCount& count) {
  const char* position = FormatPosition(eye.x, eye.y, eye.z);
  const char* faceText = IntToStr(count.Faces);
  const char* materialText = IntToStr(count.Lists);
  return JoinStr("Pos: ", position, " (rendering ", faceText, " faces,", materialText, " materials)|");
}

int RenderFrame() {
  UpdateAnimations(App.Objects);
  App.RideCarrier();
  if (ToggleDelay != 0 && ++ToggleDelay > kToggleDelayFrames) ToggleDelay = 0;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

  // The overlay line starts near the top-left corner, white and unlit.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -1.0f);
  glBindTexture(GL_TEXTURE_2D, 0);
  glDisable(GL_LIGHTING);
  glColor3f(1.0f, 1.0f, 1.0f);
  glRasterPos2f(-0.52f, 0.38f);
  if (ShowOverlay) PrintOverlay("FPS: %7.2f", FramesPerSecond);
  if (const char* notice = ShowOverlay ? OverlayNotice() : nullptr) PrintOverlay("  %s  ", notice);
  if (ShowHelp) {
    const std::vector<std::string> lines = NavigationHelp(CurrentNavigationMode());
    for (size_t i = 0; i < lines.size(); ++i) {
      glRasterPos2f(-0.52f, 0.34f - 0.03f * static_cast<float>(i));
      PrintOverlay("%s", lines[i].c_str());
    }
  }
  glEnable(GL_LIGHTING);

  // Without a current camera there is no view to draw the scene in: the
  // frame shows the overlay only, and the loop goes on (F4 can choose a
  // camera again).
  TSceneObject* camera = App.FindObject(App.CurrentCamera);
  if (camera == nullptr) return 1;

  // The status text describes the previous frame's octree pass and is the
  // same for every object of this frame. It is kept in a copy: the ring
  // slot may be reused while the objects are drawn.
  char statusText[kStatusTextSize] = {};
  if (ShowOverlay) {
    TDrawCount count;
    App.ForEachOctree([&count](const TOctree& octree) { count.Add(octree.DrawLists); });
    std::snprintf(statusText, sizeof statusText, "%s", StatusText(TranslationOf(camera->Matrix), count));
  }
  // The client arrays are enabled once for the pass: nothing in it turns
  // them off.
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // Objects whose box lies wholly outside the view are not drawn (F3 draws
  // every one). Poses are those of this frame: the animations and the
  // carrier moved them above, children with their parents.
  SetCameraView(*camera);
  const bool cull = CullObjects != 0 && DrawAllNodes == 0;
  const TMatrix viewProjection = cull ? CurrentViewProjection() : IdentityMatrix();
  ObjectsCulled = 0;
  for (int i = 0; i < App.Objects.Count; ++i) {
    auto* object = &App.AllObjects()[i];
    SetCameraView(*camera);
    if (object->Type == OT_LIGHT) {
      if (auto* light = dynamic_cast<TLightObject*>(object)) PlaceLight(*light);
    } else if (object->Type == OT_VISIBLEOBJECT) {
      const bool inView = !cull || ObjectInView(*object, viewProjection);
      if (!inView) ++ObjectsCulled;
      DrawVisibleObject(*object, statusText, inView);
    }
  }

  TMatrix projection;
  glGetFloatv(GL_PROJECTION_MATRIX, projection.m);
  // Only a camera record has a projection to keep; an object of another
  // kind named as the camera is culled with the projection read here.
  if (auto* cameraRecord = dynamic_cast<TCameraObject*>(camera)) cameraRecord->ProjMatrix = projection;
  // Every octree is culled before any is drawn, so that the draws know the
  // size of the whole pass.
  TDrawCount pass;
  App.ForEachOctree([&](TOctree& octree) {
    CullOctree(octree, octree.Root, camera->Matrix, projection, DrawAllNodes);
    pass.Add(octree.DrawLists);
  });
  PlanOctreeDraws(static_cast<int64_t>(pass.Faces) * 3);
  App.ForEachOctree([&](TOctree& octree) { DrawOctree(octree, *camera); });
  return 1;
}
