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

