#include "Core/SceneGL.h"

namespace {

const TSceneGL* SceneGL = nullptr;

}  // namespace

void SetSceneGL(const TSceneGL* gl) { SceneGL = gl; }

const TSceneGL* InstalledSceneGL() { return SceneGL; }
