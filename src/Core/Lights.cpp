// Light objects as fixed-function OpenGL lights: their numbers here, their
// GL set-up through the scene model's GL (the renderer's).
#include "Core/Application.h"
#include "Core/Scene.h"
#include "Core/SceneGL.h"

int TLightObject::SetupLight(int wide) {
  if (LightNumber == -1) {
    // Numbered by the lights in the store at the first set-up, this one
    // included: the n-th light read gets n - 1.
    for (const TSceneObject& object : App.AllObjects())
      if (object.Type == OT_LIGHT) ++LightNumber;
    if (LightNumber == -1) return 1;
  }
  if (const TSceneGL* gl = InstalledSceneGL()) gl->SetUpLight(LightNumber, wide);
  return 0;
}
