// Light objects as fixed-function OpenGL lights.
#include "Core/Application.h"
#include "Core/Scene.h"
#include "Platform/Platform.h"

#include <GL/gl.h>

int TLightObject::SetupLight(int wide) {
  if (LightNumber == -1) {
    // Numbered by the lights in the store at the first set-up, this one
    // included: the n-th light read gets n - 1.
    for (int i = 0; i < App.Objects.Count; ++i) {
      const auto* object = dynamic_cast<const TSceneObject*>(App.Objects.Items[i]);
      if (object != nullptr && object->Type == OT_LIGHT) ++LightNumber;
    }
    if (LightNumber == -1) return 1;
  }
  if (!Platform::HasGLContext()) return 0;
  // OpenGL refuses lights beyond its own number; those calls are not made.
  GLint available = 8;
  glGetIntegerv(GL_MAX_LIGHTS, &available);
  if (LightNumber >= available) return 0;
  const GLenum light = GL_LIGHT0 + static_cast<GLenum>(LightNumber);
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glEnable(GL_LIGHTING);
  glEnable(light);
  glLightfv(light, GL_DIFFUSE, white);
  glLightfv(light, GL_SPECULAR, white);
  glLightfv(light, GL_AMBIENT, white);
  const GLfloat cutoff = wide != 0 ? 180.0f : (LightNumber == 2 || LightNumber == 3) ? 90.0f : 20.0f;
  glLightf(light, GL_SPOT_CUTOFF, cutoff);
  return 0;
}
