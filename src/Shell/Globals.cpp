// The viewer's global objects, all in this one file so that they are built in
// this fixed order before the program starts and destroyed in the reverse
// order at exit:
//   1. App, the application object (its stores and the octree)
//   2. the animation key prototype
//   3. the event prototype
//   4. the event kind prototype
//   5. SceneEvents, the scene's event list
//   6. SceneLoader, the scene-file reader
//   7. the visible-object prototype
//   8. the camera prototype
//   9. the light prototype
//  10. the texture prototype
//  11. StrRing, the ring of temporary strings
// The ring comes last, so it is the first to go: nothing may make temporary
// strings in the other destructors.
#include "Core/Animations/Animations.h"
#include "Core/Application.h"
#include "Core/Events/Events.h"
#include "Core/Scene.h"
#include "Core/Stream/LogFile.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Diagnostics/Diagnostics.h"
#include "Render/Render.h"
#include "Shell/Keyboard.h"
#include "Shell/Shell.h"

#include <cstdint>

// Shell state: plain data, ready before anything runs.
uint8_t WindowKeys[256];
uint8_t KeyboardState[256];
bool WindowActive = true;
bool Fullscreen = false;
int LightToggle = 0;
TRunOptions RunOptions;
Platform::TModule* ModuleInstance = nullptr;
Platform::TWindow* MainWindow = nullptr;
Platform::TGLContext* GLContext = nullptr;
Platform::TSurface* DC = nullptr;
Platform::TInputSystem* DirectInput = nullptr;
Platform::TKeyboardDevice* Keyboard = nullptr;
// The log's file, closed for the whole run unless --log opens it, and the
// log's sink writing to it from before anything else is made.
TDataFile LogFile;
[[maybe_unused]] const bool LogSinkInstalled = (SetLogSink(&kLogFileSink), true);
// The scene model's GL is the renderer's.
[[maybe_unused]] const bool SceneGLInstalled = (SetSceneGL(&kRenderSceneGL), true);
// Playback's triggers go to the event dispatch.
[[maybe_unused]] const bool AnimationTriggersInstalled = (SetAnimationTriggerSink(SendZQEvent), true);

TApplication App;
TAnimKey AnimKeyPrototype;
TEvent EventPrototype;
TEventKind EventKindPrototype;
TEventList SceneEvents;
TSceneLoader SceneLoader;
TSceneObject VisibleObjectPrototype(OT_VISIBLEOBJECT);
TCameraObject CameraPrototype;
TLightObject LightPrototype;
TTexture TexturePrototype;
TStrRing StrRing;
