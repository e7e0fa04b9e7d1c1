// The GL halves of the scene model: texture upload and light set-up.
#include "Render/Render.h"

#include "Platform/Platform.h"

#include <GL/gl.h>
#include <GL/glu.h>

namespace {

int LargestTextureSide() {
  if (!Platform::HasGLContext()) return 0;
  GLint largest = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
  return largest;
}

// As level 0 (BMP) or as a full mip-map chain (JPEG).
void UploadTexture(uint32_t& name, const Pictures::TPicture& picture, bool mipmaps) {
  if (!Platform::HasGLContext()) return;
  GLint alignment = 4;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  // The rows carry no padding.
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  name = texture;
  // Without a name of its own the picture would go into the default
  // texture, which every untextured list is drawn with.
  if (texture == 0) return;
  glBindTexture(GL_TEXTURE_2D, texture);
  if (mipmaps) {
    gluBuild2DMipmaps(GL_TEXTURE_2D, 3, picture.Width, picture.Height, GL_RGB, GL_UNSIGNED_BYTE, picture.Rgb.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  } else {
    glTexImage2D(GL_TEXTURE_2D, 0, 3, picture.Width, picture.Height, 0, GL_RGB, GL_UNSIGNED_BYTE, picture.Rgb.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
}

void SetUpLight(int number, int wide) {
  if (!Platform::HasGLContext()) return;
  // OpenGL refuses lights beyond its own number; those calls are not made.
  GLint available = 8;
  glGetIntegerv(GL_MAX_LIGHTS, &available);
  if (number >= available) return;
  const GLenum light = GL_LIGHT0 + static_cast<GLenum>(number);
  const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  glEnable(GL_LIGHTING);
  glEnable(light);
  glLightfv(light, GL_DIFFUSE, white);
  glLightfv(light, GL_SPECULAR, white);
  glLightfv(light, GL_AMBIENT, white);
  const GLfloat cutoff = wide != 0 ? 180.0f : (number == 2 || number == 3) ? 90.0f : 20.0f;
  glLightf(light, GL_SPOT_CUTOFF, cutoff);
}

}  // namespace

extern const TSceneGL kRenderSceneGL{LargestTextureSide, UploadTexture, SetUpLight};
