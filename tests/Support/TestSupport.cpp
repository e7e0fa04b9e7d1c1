#include "TestSupport.h"

#include "Core/Animations/Animations.h"
#include "Core/Application.h"
#include "Core/Events/Events.h"
#include "Core/MOOMS.h"
#include "Core/Scene.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Diagnostics/Diagnostics.h"
#include "Shell.h"

#include <GL/gl.h>

void ResetGlobalState() {
  // Each room adds its own reset here, scene first, ring last.
  ResetSceneLoader();
  ResetSceneRegistry();
  ResetEventRecords();
  SetTriggerObserver({});
  ResetAnimKeyPrototype();
  ResetScenePrototypes();
  ResetTexturePrototype();
  ResetIdGenerator();
  ResetShellState();
  Platform::ResetPlatform();
  ResetLog();
  StrRing.Reset();
}

TMessageBoxRecorder::TMessageBoxRecorder() {
  Platform::SetMessageBoxHook([this](const Platform::TMessageBoxRecord& record) {
    Recorded.push_back(record);
    if (!Script.empty()) {
      const Platform::TBoxAnswer answer = Script.front();
      Script.pop_front();
      return answer;
    }
    return record.Buttons == Platform::TBoxButtons::YesNo ? Platform::TBoxAnswer::Yes : Platform::TBoxAnswer::Ok;
  });
}

TMessageBoxRecorder::~TMessageBoxRecorder() { Platform::SetMessageBoxHook({}); }

std::vector<std::string> TMessageBoxRecorder::Texts() const {
  std::vector<std::string> texts;
  for (const auto& box : Recorded) texts.push_back(box.Text);
  return texts;
}

namespace {

const char kTestWindowClass[] = "NadroTestGL";

}  // namespace

TTestGLWindow::TTestGLWindow(int width, int height, int colourBits) {
  using namespace Platform;
  RegisterWindowClass(ThisModule(), kTestWindowClass, DefaultWindowProc);
  Window = CreateAppWindow(kTestWindowClass, "test", width, height, TWindowStyle::Framed);
  Surface = GetWindowSurface(Window);
  TPixelFormat format;
  if (Surface == nullptr || !ChoosePixelFormat(Surface, colourBits, format) || !SetPixelFormat(Surface, format)) return;
  TGLContext* context = CreateGLContext(Surface);
  if (context == nullptr) return;
  if (!MakeGLContextCurrent(Surface, context)) {
    DeleteGLContext(context);
    return;
  }
  Context = context;
  glViewport(0, 0, width, height);
}

TTestGLWindow::~TTestGLWindow() {
  using namespace Platform;
  if (Context != nullptr) {
    ReleaseCurrentGLContext();
    DeleteGLContext(Context);
  }
  if (Surface != nullptr) ReleaseWindowSurface(Window, Surface);
  if (Window != nullptr) DestroyAppWindow(Window);
  UnregisterWindowClass(ThisModule(), kTestWindowClass);
}
