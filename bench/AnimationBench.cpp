// Per-frame scene behaviour: stepping every playing animation, driving the
// camera from the keyboard, and dispatching a trigger to an object's events.
#include "Core/Animations/Animations.h"
#include "Core/Application.h"
#include "Core/Camera.h"
#include "Core/Events/Events.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Platform/KeyCodes.h"
#include "Shell/Keyboard.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

namespace {

void PrepareScene() { LoadScene(TSceneSource::Empty(), StartStateOptions()); }

// range(0) objects playing in ping-pong, each with range(1) keys spread over
// 100 frames that turn, move and scale them.
void BM_UpdateAnimations(benchmark::State& state) {
  PrepareScene();
  const int objects = static_cast<int>(state.range(0));
  const int keys = static_cast<int>(state.range(1));
  for (int i = 0; i < objects; ++i) {
    const int index = App.AddObject(App.Objects, VisibleObjectPrototype, ("Animated" + std::to_string(i)).c_str());
    TSceneObject& object = *App.GetObject(index);
    for (int k = 0; k < keys; ++k) {
      TAnimKey& key = *GetKey(object, object.Keys.Add(AnimKeyPrototype));
      key.Frame = k * 100 / (keys - 1);
      key.Delta = MatrixRotationAxis({0.3f, 1, 0.2f}, 0.5f);
      key.Delta[3] = key.Delta[7] = key.Delta[11] = 1.01f;
      key.Delta[12] = 1;
    }
    object.NumFrames = 100;
    object.Repeating = 1;
    object.AnimWS = 1;
  }
  for (auto _ : state) benchmark::DoNotOptimize(UpdateAnimations(App.Objects));
  state.SetItemsProcessed(state.iterations() * objects);
  ResetSceneRegistry();
}
BENCHMARK(BM_UpdateAnimations)->Args({16, 2})->Args({256, 2})->Args({256, 16})->Args({1024, 8});

// Every navigation key down at once: all twelve rows act.
void BM_NavigateCamera(benchmark::State& state) {
  PrepareScene();
  App.AddObject(App.Objects, CameraPrototype, "Eye");
  std::strcpy(App.CurrentCamera, "Eye");
  using namespace KeyCode;
  for (uint8_t key : {DIK_A, DIK_Z, DIK_NUMPAD1, DIK_NUMPAD3, DIK_ADD, DIK_SUBTRACT, DIK_NUMPAD6, DIK_NUMPAD4,
                      DIK_NUMPAD2, DIK_NUMPAD8, DIK_NUMPAD7, DIK_NUMPAD9})
    KeyboardState[key] = 0x80;
  for (auto _ : state) NavigateCamera(NavigationKeys(KeyboardState));
  std::memset(KeyboardState, 0, sizeof KeyboardState);
  ResetSceneRegistry();
}
BENCHMARK(BM_NavigateCamera);

// A click on an object with range(0) events, half of them on the click.
void BM_SendZQEvent(benchmark::State& state) {
  PrepareScene();
  App.AddObject(App.Objects, VisibleObjectPrototype, "Button");
  App.AddObject(App.Objects, VisibleObjectPrototype, "Lamp");
  TSceneObject& button = *App.FindObject("Button");
  for (int i = 0; i < state.range(0); ++i) {
    auto& event = *static_cast<TEvent*>(button.Events.Events.GetAt(button.Events.Events.Add(EventPrototype)));
    std::strcpy(event.Trigger, i % 2 == 0 ? "EEXECUTE_LEFTCLICK" : "EEXECUTE_ANIMEND");
    std::strcpy(event.Job, "EJOB_TOGGLEVISIBILITY");
    std::strcpy(event.Target, "Lamp");
  }
  for (auto _ : state) benchmark::DoNotOptimize(SendZQEvent("Button", "EEXECUTE_LEFTCLICK"));
  state.SetItemsProcessed(state.iterations() * state.range(0));
  ResetSceneRegistry();
}
BENCHMARK(BM_SendZQEvent)->Arg(2)->Arg(32);

}  // namespace
