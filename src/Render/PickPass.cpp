#include "Core/Application.h"
#include "Core/Scene.h"
#include "Render/Render.h"

#include <GL/gl.h>

int RenderPickPass() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glBindTexture(GL_TEXTURE_2D, 0);
  // The same camera check as at start: it reports a missing camera, chooses
  // one, and ends the program when the scene has none.
  App.CheckCurrentCamera();
  TSceneObject* camera = App.FindObject(App.CurrentCamera);
  if (camera == nullptr) return 0;

  // Objects wholly outside the view colour no pixel: the view test leaves
  // them out as in the scene pass.
  SetCameraView(*camera);
  const bool cull = CullObjects != 0 && DrawAllNodes == 0;
  const TMatrix viewProjection = cull ? CurrentViewProjection() : IdentityMatrix();
  for (int i = 0; i < App.Objects.Count; ++i) {
    auto* object = &App.AllObjects()[i];
    if (object->Type != OT_VISIBLEOBJECT) continue;
    if (cull && !ObjectInView(*object, viewProjection)) continue;
    SetCameraView(*camera);
    glMultMatrixf(object->Matrix.m);
    glEnableClientState(GL_VERTEX_ARRAY);
    glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    glDisable(GL_LIGHTING);
    glBindTexture(GL_TEXTURE_2D, 0);
    // Blue names the store position: b = (i + 1) mod 256, 0 being the
    // background, so index 255 cannot be picked and index 256 reads as 0.
    glColor3ub(0, 0, static_cast<GLubyte>((i + 1) % 256));
    DrawObjectMeshes(*object, false);
  }
  return 1;
}
