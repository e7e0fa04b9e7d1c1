// Scene loading tests: the scene prepared as start-up prepares it before a
// load, a fixture file written with the ZQS writer, and the whole log.
#pragma once

#include "Core/Application.h"
#include "Core/Events/Events.h"
#include "Core/Scene.h"
#include "Core/Stream/DataFile.h"
#include "Core/Stream/LogFile.h"
#include "Core/ZQFiles/LoadScene.h"
#include "Core/ZQFiles/SceneLoader.h"
#include "Core/ZQFiles/ZQSWriter.h"
#include "Diagnostics/Diagnostics.h"
#include "TempFiles.h"
#include "TestSupport.h"

#include <string>
#include <vector>

// Every log entry made from Attach on while it lives.
class TLogCapture {
 public:
  TLogCapture() = default;
  void Attach() { LogFile.Memory = &Sink; }
  ~TLogCapture() { LogFile.Memory = nullptr; }
  TLogCapture(const TLogCapture&) = delete;
  TLogCapture& operator=(const TLogCapture&) = delete;

  std::vector<std::string> Entries() const {
    std::vector<std::string> entries;
    std::string entry;
    for (uint32_t i = 0; i < Sink.Size; ++i) {
      if (Sink.Data[i] == '|') {
        entries.push_back(entry);
        entry.clear();
      } else {
        entry.push_back(static_cast<char>(Sink.Data[i]));
      }
    }
    return entries;
  }
  // The entries that are not trace entries (the plain texts).
  std::vector<std::string> PlainEntries() const {
    std::vector<std::string> plain;
    for (const auto& entry : Entries()) {
      if (entry.find(" Line: ") == std::string::npos) plain.push_back(entry);
    }
    return plain;
  }
  // The texts of the note trace entries.
  std::vector<std::string> Notes() const {
    std::vector<std::string> notes;
    for (const auto& entry : Entries()) {
      const size_t at = entry.find(" - Pozn: ");
      if (at != std::string::npos) notes.push_back(entry.substr(at + 9));
    }
    return notes;
  }
  void Clear() { Sink.Release(); }

 private:
  TMemoryFile Sink;
};

class SceneLoadTest : public GlobalStateTest {
 protected:
  void SetUp() override {
    GlobalStateTest::SetUp();
    Prepare();
  }

  // The global state as at start, then the scene prepared as start-up does
  // before its load; the log and the boxes recorded from here on.
  void Fresh() {
    LoadScene(TSceneSource::Empty(), StartStateOptions());
    Boxes.Clear();
    Log.Clear();
    Log.Attach();
  }
  void Prepare() {
    LoadScene(TSceneSource::Empty());
    Log.Clear();
    Log.Attach();
  }

  // Saves the writer's bytes as name in the test's folder and loads them.
  void Load(const TZQSWriter& writer, const std::string& name = "scene.zqs") {
    Load(writer.Data(), name);
  }
  void Load(const TBytes& bytes, const std::string& name = "scene.zqs") {
    Path = Dir.Write(name, bytes);
    SceneLoader.LoadSceneFile(Path.c_str());
  }
  // Loads bytes straight from memory as if they were name in the test's
  // folder (textures are found there); nothing is written.
  void LoadBytes(const TBytes& bytes, const std::string& name = "scene.zqs") {
    Path = Dir.Dir() + name;
    SceneLoader.LoadSceneBytes(bytes, Path.c_str());
  }

  TSceneObject* Object(const char* id) { return App.FindObject(id); }
  TSceneObject* At(int index) {
    return index < App.AllObjects().Count() ? &App.AllObjects()[index] : nullptr;
  }
  TTempDir Dir;
  TLogCapture Log;
  std::string Path;
};

// An object block with an ID and a type, and whatever more adds.
template <typename F>
void WriteObject(TZQSWriter& w, const std::string& id, int type, F more) {
  w.BeginObject();
  if (!id.empty()) w.ObjectId(id);
  w.ObjectType(type);
  more(w);
  w.EndObject();
}
inline void WriteObject(TZQSWriter& w, const std::string& id, int type) {
  WriteObject(w, id, type, [](TZQSWriter&) {});
}
