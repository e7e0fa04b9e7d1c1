// The scene pass and the pick pass, the switches the shell sets for them,
// and their shared pieces: the camera view transform that the scene, pick
// and octree passes all load, the material and triangle-list drawing, and
// the status text of the overlay.
#pragma once

#include "Core/SceneGL.h"
#include "Math/ZQMath.h"

#include <cstdint>
#include <string>

class TMOOMS3;
class TMaterial;
class TSceneObject;

// The scene model's GL (SceneGL.h) as the renderer does it.
extern const TSceneGL kRenderSceneGL;

// What the shell's toggle keys and frame timer tell the scene pass.
extern int ShowOverlay;        // F1: the overlay lines
extern int DrawAllNodes;       // F3: draw every octree node without the view test
extern int ToggleDelay;        // 0: toggle keys are accepted; else frames since one acted
extern float FramesPerSecond;  // the rate the overlay shows
extern int ShowHelp;           // F10: the keys of the navigation mode, below the overlay line

// A notice the overlay line shows after the frame rate for a while (the F12
// screenshot's "saved NAME"): text, until milliseconds of the tick clock
// have passed. An empty text takes a notice away.
void ShowOverlayNotice(const std::string& text, uint32_t milliseconds);
// The notice to show now; null when there is none or its time is over.
const char* OverlayNotice();

// The view test of visible objects: 1 (the start value) leaves out of the
// scene and pick passes every object whose box, in its pose of the frame,
// lies wholly outside the view; 0 draws all of them (tests compare the two).
// F3 (DrawAllNodes) draws all of them too. ObjectsCulled counts the objects
// the last scene pass left out.
extern int CullObjects;
extern int ObjectsCulled;

// The loaded model-view matrix times the projection.
TMatrix CurrentViewProjection();
// False when the object's box (LocalBox), placed by its Matrix, lies wholly
// outside the clip volume of viewProjection, so that drawing it could not
// touch a pixel; also false for an object without vertices.
bool ObjectInView(TSceneObject& object, const TMatrix& viewProjection);

// One frame of the scene: plays the animations, moves the carrier's
// passenger, advances ToggleDelay, draws the overlay, the objects and the
// octree from the current camera. Always 1: a frame without a camera shows
// the overlay only.
int RenderFrame();
// Draws every visible object unlit in its pick colour (blue: its store
// position + 1, modulo 256) from the current camera. 0 when no camera
// exists (the camera check has then reported it and posted the quit
// message), else 1.
int RenderPickPass();

// Model-view = identity, then the mirror diag(-1, 1, 1, 1), then a look-at
// from the camera's position towards position + its Z axis with its Y axis
// up. Selects the model-view matrix.
void SetCameraView(const TSceneObject& camera);

// The front-face material, in the order shininess, diffuse, ambient,
// emission, specular.
void ApplyMaterial(const TMaterial& material);

// The material with that ID in App.Materials, or null (also for an empty
// ID).
TMaterial* FindMaterial(const char* materialID);
// The GL name of the material's texture in App.Textures, or 0 when there is
// no material, its texture is empty or names no texture.
uint32_t MaterialTexture(const TMaterial* material);

// Points the vertex and texture-coordinate arrays at interleaved x, y, z, u,
// v vertices (20-byte stride). A pass sets them once for each vertex array
// it draws from.
void SetVertexArrays(const float* vertices);
// Draws the whole triangles of indices (a trailing partial triangle is left
// out) from the vertex array set last, of vertexCount vertices at vertices,
// with one glDrawElements. A list with an index at or past vertexCount is
// not drawn: the GL would read outside the vertex array. largestIndex is the
// list's largest index when the loader found it (then nothing is scanned
// here), or kLargestIndexUnknown. The client arrays must be enabled.
void DrawTriangleList(const float* vertices, int vertexCount, const uint16_t* indices, int indexCount,
                      int32_t largestIndex);
// With a normal array (null: none, and nothing changes) the lists drawn
// until EndNormalArray are lit with their normals (unit ones; scaled: the
// matrix they are drawn with scales, and the GL makes them unit again).
void BeginNormalArray(const float* normals, bool scaled);
void EndNormalArray(const float* normals);

// Draws every mesh of the object in store order from its vertex array; with
// withMaterials each mesh first binds its material's texture and applies the
// material. The model-view matrix and the enabled client arrays are the
// caller's.
void DrawObjectMeshes(TSceneObject& object, bool withMaterials);

// What the status text counts of gathered draw lists: whole triangles over
// all lists, and the lists (one per material of each octree).
struct TDrawCount {
  int Faces = 0;
  int Lists = 0;
  void Add(const TMOOMS3& drawLists);
};
// "Pos: x: X y: Y z: Z (rendering F faces,M materials)" for the eye
// position, with F and M counted from drawLists; a temporary string.
const char* StatusText(const TVector3& eye, const TDrawCount& count);
const char* StatusText(const TVector3& eye, const TMOOMS3& drawLists);
