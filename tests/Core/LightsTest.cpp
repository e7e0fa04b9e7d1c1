// Light objects as OpenGL lights: numbering in reading order and cones.
#include "Core/Application.h"
#include "Core/Scene.h"
#include "Core/ZQFiles/LoadScene.h"
#include "TestSupport.h"

#include <GL/gl.h>

#include <vector>

namespace {

using LightSetupTest = GLWindowTest;

TLightObject* AddLight(const char* id) {
  const int index = App.AddObject(App.Objects, LightPrototype, id);
  return index >= 0 ? static_cast<TLightObject*>(App.Objects.Items[index]) : nullptr;
}

GLfloat Cutoff(int number) {
  GLfloat cutoff = -1;
  glGetLightfv(GL_LIGHT0 + static_cast<GLenum>(number), GL_SPOT_CUTOFF, &cutoff);
  return cutoff;
}

TEST_F(LightSetupTest, LightsAreNumberedAsReadAndGetTheirCones) {
  LoadScene(TSceneSource::Empty());
  App.AddObject(App.Objects, VisibleObjectPrototype, "box");
  // Set up one by one, as the loader does right after each light block.
  std::vector<TLightObject*> lights;
  for (const char* id : {"a", "b", "c", "d"}) {
    lights.push_back(AddLight(id));
    ASSERT_NE(lights.back(), nullptr);
    EXPECT_EQ(lights.back()->SetupLight(0), 0);
  }
  const GLfloat narrow[4] = {20.0f, 20.0f, 90.0f, 90.0f};
  for (int n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(lights[static_cast<size_t>(n)]->LightNumber, n);
    EXPECT_TRUE(glIsEnabled(GL_LIGHT0 + static_cast<GLenum>(n)));
    EXPECT_EQ(Cutoff(n), narrow[n]);
    for (GLenum colour : {GL_DIFFUSE, GL_SPECULAR, GL_AMBIENT}) {
      GLfloat rgba[4] = {};
      glGetLightfv(GL_LIGHT0 + static_cast<GLenum>(n), colour, rgba);
      for (float c : rgba) EXPECT_EQ(c, 1.0f);
    }
  }
  EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
  EXPECT_FALSE(glIsEnabled(GL_LIGHT4));
  // The wide set-up: a point light whatever the number; numbers are kept.
  for (TLightObject* light : lights) EXPECT_EQ(light->SetupLight(1), 0);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(Cutoff(n), 180.0f);
  EXPECT_EQ(lights[3]->LightNumber, 3);
}

TEST_F(LightSetupTest, ALightOutsideTheStoreGetsNoNumber) {
  LoadScene(TSceneSource::Empty());
  TLightObject stray;
  EXPECT_EQ(stray.SetupLight(0), 1);
  EXPECT_EQ(stray.LightNumber, -1);
  EXPECT_FALSE(glIsEnabled(GL_LIGHTING));
  // Beyond the lights OpenGL has, nothing is set and nothing fails.
  GLint available = 0;
  glGetIntegerv(GL_MAX_LIGHTS, &available);
  for (int i = 0; i <= available; ++i) AddLight(nullptr);
  TLightObject* last = static_cast<TLightObject*>(App.Objects.Items[App.Objects.Count - 1]);
  EXPECT_EQ(last->SetupLight(0), 0);
  EXPECT_EQ(last->LightNumber, available);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
