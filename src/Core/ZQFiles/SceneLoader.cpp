#include "Core/ZQFiles/SceneLoader.h"

#include "Core/Animations/Animations.h"
#include "Core/Application.h"
#include "Core/Events/Events.h"
#include "Core/Octree.h"
#include "Core/Scene.h"
#include "Core/Stream/ZQFilesTrace.h"
#include "Core/Stream/ZQSFormat.h"
#include "Core/TextureFiles.h"
#include "Core/ZQFiles/SceneNormals.h"
#include "Core/ZQFiles/SettingsText.h"
#include "Diagnostics/Diagnostics.h"
#include "Platform/Platform.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <utility>
#include <vector>

namespace {

// Source lines of the trace points, as the entries name them.
enum : int {
  kLineResetEnter = 71,
  kLineResetExit = 75,
  kLineLoadPath = 94,
  kLineLoadEnter = 103,
  kLineLoadedPath = 192,
  kLineLoadExit = 193,
  kLineObjectExists = 241,
  kLineVisibleObject = 260,
  kLineObjectIndex = 263,
  kLineLightOrCamera = 264,
  kLineKeyValue = 445,
  kLineSceneObject = 551,
};

// Top-level blocks without a name: an int each, read and dropped.
constexpr int32_t kTopUnusedA = 2;
constexpr int32_t kTopUnusedB = 45;
// Object sub-blocks without a name.
constexpr int32_t kObUnusedA = 1;
constexpr int32_t kObUnusedB = 7;
constexpr int32_t kObOldVisible = 8;

constexpr int32_t kOldestVersion = 3144;
constexpr int32_t kNewestVersion = 5030;

// Children nest this deep at most; a deeper child block is passed whole.
constexpr int kMaxChildDepth = 64;

// The decimal value of the text's digits plus offset, written back in
// decimal (32-bit wrap-around, as the digits are read).
uint32_t RenumberedValue(const char* text, int offset) {
  return static_cast<uint32_t>(DigitsToInt(text)) + static_cast<uint32_t>(offset);
}
const char* Renumber(const char* text, int offset) {
  return IntToStr(static_cast<int32_t>(RenumberedValue(text, offset)));
}

// The ring slots that one step of the free-ID search turns (its note and
// its number), counted on a step taken for real; -1 until then.
int RingSlotsPerIdStep = -1;

// The directory part of path with its trailing separator, without a drive
// letter ("nadro/" for "nadro/nadro22h.zqs", "" for a bare name).
std::string DirectoryOf(const char* path) {
  std::string text = path != nullptr ? path : "";
  if (text.size() >= 2 && text[1] == ':' && std::isalpha(static_cast<unsigned char>(text[0]))) text.erase(0, 2);
  const size_t last = text.find_last_of("/\\");
  return last == std::string::npos ? std::string() : text.substr(0, last + 1);
}

}  // namespace

// ---- The whole file -------------------------------------------------------------

int TSceneLoader::ResetScene() {
  ZQFILES_ENTER(kLineResetEnter, "Reseting scene");
  App.Objects.Clear(1);
  IdSearchEnds.clear();
  IdSearchObjectCount = 0;
  App.Textures.Clear(1);
  App.Materials.Clear(1);
  App.Settings = TSceneSettings();
  ZQFILES_EXIT(kLineResetExit, "Reseting scene");
  return 0;
}

void TSceneLoader::LoadSceneFile(const char* path) {
  if (path == nullptr) path = "";
  ResetScene();
  Open(path);
  LoadOpened(path);
}

void TSceneLoader::LoadSceneBytes(std::span<const uint8_t> bytes, const char* path) {
  if (path == nullptr) path = "";
  ResetScene();
  OpenBytes(bytes);
  LoadOpened(path);
}

namespace {

// The IDs that the top-level loop below reads as blocks of their own: its
// cases other than the default. Keep the two lists here with their loops'
// cases: a passed pair is one these loops would have given to a skip.
bool IsTopLevelBlock(int32_t id) {
  switch (id) {
    case BT_VERSION:
    case kTopUnusedA:
    case kTopUnusedB:
    case BT_EVENT:
    case BT_OBJECT:
    case BT_OCTREE:
    case BT_STARTCAMERA:
    case BT_SCENESETTINGS: return true;
    default: return false;
  }
}

// The IDs that the object loop (LoadObject) reads as sub-blocks of their
// own, and the end marker that closes the object: its cases other than the
// default.
bool IsObjectBlock(int32_t id) {
  switch (id) {
    case kBlockEnd:
    case kObUnusedA:
    case kObUnusedB:
    case BT_OBTYPE:
    case kObOldVisible:
    case BT_OBMATRIX:
    case BT_OBFILENAME:
    case BT_OBVERTEXBUFFER:
    case BT_OBINDEXBUFFER:
    case BT_CAMPROJMATRIX:
    case BT_OBFILEINDEX:
    case BT_ANIMNUMFRAMES:
    case BT_ANIMCURFRAME:
    case BT_ANIMWS:
    case BT_ANIMREPEATING:
    case BT_ANIMATEPIVOT:
    case BT_ANIMPARAMS:
    case BT_EVENT:
    case BT_OBCOLLISIONS:
    case BT_OBCOLDISTANCE:
    case BT_OBCHILD:
    case BT_OBPARENT:
    case BT_LIFALLOFF:
    case BT_LITHETA:
    case BT_LIPHI:
    case BT_OBSTRID:
    case BT_TEXTURE:
    case BT_MATERIAL:
    case BT_ANIMKEYv5: return true;
    default: return false;
  }
}

}  // namespace

void TSceneLoader::LoadOpened(const char* path) {
  LoadBlocks(path);
  // Whatever was loaded, also after an early end, gets its normals settled.
  ResolveSceneNormals(App, NormalsMode);
}

void TSceneLoader::LoadBlocks(const char* path) {
  ZQFILES_NOTE(kLineLoadPath, path);
  CopyText(App.SceneFile, path);
  CopyText(Directory, DirectoryOf(path).c_str());
  Memory = nullptr;
  EndReported = false;
  OctreeLimitReported = false;
  if (!IsOpen()) {
    CoreMessageBox(JoinStr("File not found! ", path, "|"));
    return;
  }
  ZQFILES_ENTER(kLineLoadEnter, "Loading ZQS File");

  // Every turn starts with a read at a position before the end, and nothing
  // in a turn moves the position back before where that read began, so the
  // loop ends on any input.
  while (IsEnd() == 0) {
    const int32_t id = ReadInt();
    bool stop = false;
    switch (id) {
      case BT_VERSION: {
        if (CheckMarker() == 0) {
          stop = true;
          break;
        }
        const int32_t version = ReadInt();
        if (version > kNewestVersion) {
          CoreMessageBox("Soubor byl vytvoren vyssi verzi Zoquenu, pri jeho nahravani mohou nastat potize");
        } else if (version < kOldestVersion) {
          CoreMessageBox(JoinStr("Soubor byl vytvoren starou verzi Zoquenu (", IntToStr(version), "), .|"));
          stop = true;
          break;
        }
        stop = CheckMarker() == 0;
        break;
      }
      case kTopUnusedA:
      case kTopUnusedB:
        stop = CheckMarker() == 0;
        if (!stop) {
          ReadInt();
          stop = CheckMarker() == 0;
        }
        break;
      case BT_EVENT: {
        if (CheckMarker() == 0) {
          stop = true;
          break;
        }
        const int index = SceneEvents.Events.Add(EventPrototype, nullptr, nullptr);
        if (index >= 0) {
          ReadEvent(*static_cast<TEvent*>(SceneEvents.Events.Items[index]), 0);
        } else {
          TEvent dropped;
          ReadEvent(dropped, 0);
        }
        stop = CheckMarker() == 0;
        break;
      }
      case BT_OBJECT:
        // The object reader reads the 59 itself and consumes the object up
        // to its closing BlockEnd; a failure inside it ends only the object.
        StepBack(4);
        LoadSceneObject(1);
        break;
      case BT_OCTREE:
        // The octree reads the section through this loader's stream; its
        // result is not needed, the closing marker tells whether the stream
        // is still in step.
        if (CheckMarker() == 0) {
          stop = true;
          break;
        }
        App.Octree.Load(*this);
        stop = CheckMarker() == 0;
        break;
      case BT_EXTRAOCTREE:
        stop = !LoadExtraOctree();
        break;
      case BT_STARTCAMERA:
        if (CheckMarker() == 0) {
          stop = true;
          break;
        }
        CopyText(App.CurrentCamera, ReadString());
        stop = CheckMarker() == 0;
        break;
      case BT_SCENESETTINGS:
        stop = !ReadSceneSettings();
        break;
      default:
        if (SkipUnknownBlock()) {
          // What follows an unknown ID is often more of the same: every pair
          // of an unknown ID and a word that opens no block takes a turn of
          // this loop that only passes it.
          PassPlainPairs(IsTopLevelBlock);
        }
        break;
    }
    if (stop) {
      Close();
      return;
    }
  }
  Close();
  ZQFILES_NOTE(kLineLoadedPath, path);
  ZQFILES_EXIT(kLineLoadExit, "Loading ZQS File - Succes");
}

// ---- Scene settings -------------------------------------------------------------

namespace {

// The entry count: decimal digits only, at most nine of them.
bool ParseEntryCount(const std::string& text, int32_t& count) {
  if (text.empty() || text.size() > 9) return false;
  count = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    count = count * 10 + (c - '0');
  }
  return true;
}

}  // namespace

bool TSceneLoader::ReadSceneSettings() {
  const int64_t start = Tell();  // behind the ID
  if (CheckMarker() == 0) return false;
  TSceneSettings settings;
  settings.Present = true;
  std::vector<std::string> rejected;
  // The payload is text without markers: whatever is wrong inside it, the
  // block's end is found as an old loader finds it, and the load goes on.
  bool readable = false;
  int32_t count = 0;
  if (ParseEntryCount(ReadString(), count) && count <= Remaining()) {
    readable = true;
    for (int32_t i = 0; i < count && readable; ++i) {
      const std::string entry = ReadString();
      const size_t equals = entry.find('=');
      std::string key;
      std::string value;
      readable = equals != std::string::npos && DecodeSettingsText(entry.substr(0, equals), key) &&
                 DecodeSettingsText(entry.substr(equals + 1), value);
      if (readable) ApplySettingsEntry(settings, key, value, rejected);
    }
  }
  if (readable) {
    const int32_t end = ReadInt();
    readable = end == kBlockEnd || end == kBlockBegin;
  }
  if (!readable) {
    CoreMessageBox(JoinStr("Scene settings block damaged at position ", IntToStr(static_cast<int>(start)),
                           ", defaults used|"));
    StepBack(static_cast<int>(Tell() - start));
    SkipBlock();
    return true;
  }
  CheckSceneSettings(settings, rejected);
  if (!rejected.empty()) CoreMessageBox(SettingsProblemText(rejected).c_str());
  App.Settings = std::move(settings);
  return true;
}

// ---- Object blocks --------------------------------------------------------------

bool TSceneLoader::SkipUnknownBlock() {
  const int64_t position = Tell();
  if (SkipBlock() != 0) return true;
  CoreMessageBox("Chyba pri Skipu");
  CoreMessageBox(JoinStr("Pozice: ", IntToStr(static_cast<int>(position)), "|"));
  for (int i = 0; i < 3; ++i) ShowNumber(ReadDumpWord());
  return false;
}

bool TSceneLoader::LoadExtraOctree() {
  const int64_t start = Tell();  // just behind the ID
  // An octree past the limits is passed as an old loader passes it, with
  // one message for the whole load.
  auto leaveOut = [&] {
    if (!OctreeLimitReported) {
      OctreeLimitReported = true;
      CoreMessageBox(JoinStr("The scene holds more static geometry than the viewer takes (", IntToStr(OctreeLimit),
                             " octrees, ", IntToStr(static_cast<int>(OctreeVertexLimit)),
                             " vertices): the octrees from position ", IntToStr(static_cast<int>(start)),
                             " on are left out|"));
    }
    StepBack(static_cast<int>(Tell() - start));
    SkipUnknownBlock();
    return true;
  };
  if (OctreeLimitReported || static_cast<int64_t>(App.ExtraOctrees.size()) + 1 >= OctreeLimit) return leaveOut();
  if (CheckMarker() == 0) return false;
  // The octree joins the list before it is read: what a damaged section
  // gave before its damage stays, as for the first octree.
  auto octree = std::make_unique<TOctree>();
  octree->Reset();
  octree->Scene = &App;
  App.ExtraOctrees.push_back(std::move(octree));
  bool overBudget = false;
  App.ExtraOctrees.back()->Load(*this, OctreeVertexLimit - App.OctreeVertexTotal(), &overBudget);
  if (overBudget) {
    App.ExtraOctrees.pop_back();
    return leaveOut();
  }
  return CheckMarker() != 0;
}

bool TSceneLoader::Damaged(int64_t position) {
  CoreMessageBox(JoinStr(ErrorText(12), "\nPozice: ", IntToStr(static_cast<int>(position)), "|"));
  return false;
}

bool TSceneLoader::EndsInsideObject() {
  if (IsEnd() == 0) return false;
  if (!EndReported) {
    EndReported = true;
    Damaged(Tell());
  }
  return true;
}

TSceneObject* TSceneLoader::LoadSceneObject(int idOffset) { return LoadObject(idOffset, 0); }

uint32_t TSceneLoader::MoveToFreeId(uint32_t value, int& idOffset) {
  if (App.Objects.Count < IdSearchObjectCount) IdSearchEnds.clear();
  const uint32_t start = value;
  const auto addSteps = [&idOffset](uint64_t steps) {
    idOffset = static_cast<int>(static_cast<uint32_t>(idOffset) + static_cast<uint32_t>(steps));
  };
  // Without a cycle every step passes a different taken ID, so no search
  // takes more steps than there are objects. A number can come back, though
  // (the digits of -2147483648 read as 2147483648, one more is -2147483647,
  // whose digits plus one give -2147483648 again): when all of such a circle
  // is taken the search stops there, and the store refuses the ID.
  const uint64_t stepLimit = static_cast<uint64_t>(App.Objects.Count);
  uint64_t steps = 0;
  // The numbers passed on remembered runs, with the steps taken before each.
  std::vector<std::pair<uint32_t, uint64_t>> passed;
  // With a log sink every note is written, one per step, as they always were.
  if (!LogHasSink() && RingSlotsPerIdStep >= 0) {
    for (auto run = IdSearchEnds.find(value); run != IdSearchEnds.end() && run->second.Steps > 0 && steps <= stepLimit;
         run = IdSearchEnds.find(value)) {
      passed.emplace_back(value, steps);
      steps += run->second.Steps;
      value = run->second.End;
    }
    if (steps > 0) {
      // What the skipped steps leave behind: the ring turned as far as they
      // turn it, and the log's last two entries (the last two notes).
      const uint64_t replayed = std::min<uint64_t>(steps, 2);
      const uint64_t turns = (steps - replayed) % TStrRing::kSlotCount * static_cast<uint64_t>(RingSlotsPerIdStep);
      for (uint64_t turn = 0; turn < turns % TStrRing::kSlotCount; ++turn) StrRing.Next();
      for (uint64_t note = 0; note < replayed; ++note) {
        ZQFILES_NOTE(kLineObjectExists, "Loading object already exist - incrementing");
        IntToStr(0);
      }
      TDecimalBuffer digits;
      const std::string_view text = DecimalText(static_cast<int32_t>(value), digits);
      CopyText(CurrentId, std::string(text).c_str());
      addSteps(steps);
    }
  }
  // Ends: each turn moves to a new number, and only the objects in the
  // store can be in the way.
  while (steps <= stepLimit && App.FindObject(CurrentId) != nullptr) {
    const int ringBefore = StrRing.Position();
    ZQFILES_NOTE(kLineObjectExists, "Loading object already exist - incrementing");
    value = RenumberedValue(CurrentId, 1);
    CopyText(CurrentId, IntToStr(static_cast<int32_t>(value)));
    addSteps(1);
    ++steps;
    RingSlotsPerIdStep = (StrRing.Position() - ringBefore + TStrRing::kSlotCount) % TStrRing::kSlotCount;
  }
  if (steps <= stepLimit) {
    IdSearchEnds[start] = {value, steps};
    for (const auto& [number, before] : passed) IdSearchEnds[number] = {value, steps - before};
  }
  IdSearchObjectCount = App.Objects.Count;
  return value;
}

// The sub-block handlers of one object block. Each returns false when the
// object must end (a failed marker check, damage); the block's reading
// position is the loader's.
class TSceneLoader::TObjectReader {
 public:
  TObjectReader(TSceneLoader& loader, int idOffset) : File(loader), IdOffset(idOffset) {}

  TSceneObject* Current = nullptr;

  // The plain log text, the payload between two marker checks, the log text.
  template <typename F>
  bool Framed(const char* before, const char* after, F payload) {
    if (before != nullptr) LogWrite(before);
    if (File.CheckMarker() == 0) return false;
    if (!payload()) return false;
    if (File.CheckMarker() == 0) return false;
    if (after != nullptr) LogWrite(after);
    return true;
  }

  bool ObjectId() {
    return Framed("\nEntering BT_OBSTRID", "\nExiting BT_OBSTRID", [&] {
      CopyText(File.CurrentId, File.ReadString());
      const uint32_t value = RenumberedValue(File.CurrentId, 1);
      CopyText(File.CurrentId, IntToStr(static_cast<int32_t>(value)));
      File.MoveToFreeId(value, IdOffset);
      return true;
    });
  }

  bool ObjectType() {
    return Framed(nullptr, nullptr, [&] {
      const int32_t type = File.ReadInt();
      const TSceneObject* prototype = nullptr;
      if (type == OT_VISIBLEOBJECT) prototype = &VisibleObjectPrototype;
      else if (type == OT_LIGHT) prototype = &LightPrototype;
      else if (type == OT_CAMERA) prototype = &CameraPrototype;
      if (prototype != nullptr) {
        const int index = App.AddObject(App.Objects, *prototype, File.CurrentId);
        Current = index >= 0 ? App.GetObject(index) : nullptr;
        if (type == OT_VISIBLEOBJECT) {
          ZQFILES_NOTE(kLineVisibleObject, "Typ objektu je OT_VISIBLEOBJECT");
        } else {
          File.CurrentId[0] = '\0';
          ZQFILES_NOTE(kLineObjectIndex, IntToStr(index));
          ZQFILES_NOTE(kLineLightOrCamera, type == OT_LIGHT ? "Typ objektu je OT_LIGHT" : "Typ objektu je OT_CAMERA");
        }
      }
      if (Current == nullptr) CoreMessageBox("No known file type!");
      return true;
    });
  }

  bool OldVisibleObject() {
    return Framed(nullptr, nullptr, [&] {
      if (Current == nullptr) {
        CoreMessageBox(
            "Mate zrejme novejsi verzi Zoquenu3 nezjaka je verze nahravaneho souboru, mohou\nse vyskytnout potize");
        const int index = App.AddObject(App.Objects, VisibleObjectPrototype, nullptr);
        Current = index >= 0 ? App.GetObject(index) : nullptr;
      }
      File.ReadInt();
      return true;
    });
  }

  bool DroppedInt(const char* before, const char* after) {
    return Framed(before, after, [&] {
      File.ReadInt();
      return true;
    });
  }

  bool DroppedFloat(const char* before, const char* after) {
    return Framed(before, after, [&] {
      File.ReadFloat();
      return true;
    });
  }

  // Kept for walking (the viewer's fly mode reads neither).
  bool CollisionSetting() {
    return Framed("\nEntering BT_OBCOLLISIONS", "\nExiting BT_OBCOLLISIONS", [&] {
      const int32_t value = File.ReadInt();
      if (Current != nullptr) Current->Collisions = value;
      return true;
    });
  }

  bool CollisionDistance() {
    return Framed("\nEntering BT_OBCOLDISTANCE", "\nExiting BT_OBCOLDISTANCE", [&] {
      const float value = File.ReadFloat();
      if (Current != nullptr) Current->CollisionDistance = value;
      return true;
    });
  }

  bool ObjectMatrix() {
    return Framed("\nEntering BT_OBMATRIX", "\nExiting BT_OBMATRIX", [&] {
      const TMatrix m = File.ReadMatrix();
      if (Current != nullptr) Current->Matrix = m;
      return true;
    });
  }

  bool ProjMatrix() {
    return Framed("\nEntering BT_CAMPROJMATRIX", "\nExiting BT_CAMPROJMATRIX", [&] {
      const TMatrix m = File.ReadMatrix();
      if (auto* camera = Camera()) camera->ProjMatrix = m;
      return true;
    });
  }

  bool FileName() {
    return Framed("\nEntering BT_OBFILENAME", "\nExiting BT_OBFILENAME", [&] {
      const char* name = File.ReadString();
      if (Current != nullptr) CopyText(Current->FileName, name);
      return true;
    });
  }

  bool LightValue(int32_t id) {
    const char* before = id == BT_LIFALLOFF ? "\nEntering BT_LIFALLOFF"
                         : id == BT_LITHETA ? "\nEntering BT_LITHETA"
                                            : "\nEntering BT_LIPHI";
    const char* after = id == BT_LIFALLOFF ? "\nExiting BT_LIFALLOFF"
                        : id == BT_LITHETA ? "\nExiting BT_LITHETA"
                                           : "\nExiting BT_LIPHI";
    return Framed(before, after, [&] {
      const float value = File.ReadFloat();
      if (auto* light = Light()) {
        if (id == BT_LIFALLOFF) light->Falloff = value;
        else if (id == BT_LITHETA) light->Theta = value;
        else light->Phi = value;
      }
      return true;
    });
  }

  bool VertexBuffer() {
    return Framed("\nEntering BT_OBVERTEXBUFFER", "\nExiting BT_OBVERTEXBUFFER", [&] {
      const int64_t countPosition = File.Tell();
      const int32_t count = File.ReadInt();
      if (count < 0 || count > File.Remaining() / kVertexRecordBytes) return File.Damaged(countPosition);
      float* vertices = nullptr;
      if (Current != nullptr) vertices = static_cast<float*>(Current->AllocVertices(count));
      if (vertices == nullptr) {
        File.SkipBytes(static_cast<int64_t>(count) * kVertexRecordBytes);
        return true;
      }
      // The file's normals are kept until the end of the load decides on them.
      float* normals = File.KeepsFileNormals() ? Current->AllocNormals(count) : nullptr;
      if (normals == nullptr) Current->Normals.Release();
      File.ReadVertexRecords(count, vertices, normals);
      return true;
    });
  }

  bool IndexBuffer() {
    return Framed("\nEntering BT_OBINDEXBUFFER", "\nExiting BT_OBINDEXBUFFER", [&] {
      const int64_t countPosition = File.Tell();
      const int32_t count = File.ReadInt();
      if (count < 0 || count > File.Remaining() / 4) return File.Damaged(countPosition);
      // A copy on the stack: the store's messages in AddMesh write texts of
      // their own.
      char material[kMaxReadStringLength + 1];
      CopyText(material, File.ReadString());
      const int mesh = Current != nullptr ? Current->AddMesh(count) : -1;
      uint16_t* indices = mesh >= 0 ? Current->MeshIndices(mesh) : nullptr;
      if (indices == nullptr) {
        File.SkipBytes(static_cast<int64_t>(count) * 4);
        return true;
      }
      Current->SetMeshMaterial(mesh, material);
      // Only the low 16 bits of each index are kept.
      File.ReadIndexWords(count, indices);
      // A draw uses whole triangles only, and checks their largest index.
      Current->GetMesh(mesh)->LargestIndex = LargestIndex(indices, count - count % 3);
      return true;
    });
  }

  bool FileIndex() {
    return Framed("\nEntering BT_OBFILEINDEX", "\nExiting BT_OBFILEINDEX", [&] {
      // The ID names an object as stored: it is not renumbered.
      const std::string id = File.ReadString();
      TSceneObject* source = App.FindObject(id.c_str());
      if (source == nullptr || Current == nullptr || source == Current) return true;
      const int count = source->VertexCount();
      if (count > 0 && source->Vertices.Data != nullptr) {
        void* vertices = Current->AllocVertices(count);
        if (vertices != nullptr) std::memcpy(vertices, source->Vertices.Data, static_cast<size_t>(count) * kVertexBytes);
        const float* sourceNormals = source->DrawNormals();
        float* normals = vertices != nullptr && sourceNormals != nullptr ? Current->AllocNormals(count) : nullptr;
        if (normals != nullptr) std::memcpy(normals, sourceNormals, static_cast<size_t>(count) * kNormalBytes);
        else Current->Normals.Release();
      }
      return true;
    });
  }

  bool Parent() {
    return Framed("\nEntering BT_OBPARENT", "\nExiting BT_OBPARENT", [&] {
      const std::string id = File.ReadString();
      if (Current != nullptr && !id.empty()) CopyText(Current->Parent, Renumber(id.c_str(), IdOffset));
      return true;
    });
  }

  bool AnimSetting(int32_t id) {
    const char* before = "";
    const char* after = "";
    int32_t* field = nullptr;
    switch (id) {
      case BT_ANIMNUMFRAMES:
        before = "\nEntering BT_ANIMNUMFRAMES";
        after = "\nExiting BT_ANIMNUMFRAMES";
        if (Current != nullptr) field = &Current->NumFrames;
        break;
      case BT_ANIMCURFRAME:
        before = "\nEntering BT_ANIMCURFRAME";
        after = "\nExiting BT_ANIMCURFRAME";
        if (Current != nullptr) field = &Current->CurFrame;
        break;
      case BT_ANIMWS:
        before = "\nEntering BT_ANIMWS";
        after = "\nExiting BT_ANIMWS";
        if (Current != nullptr) field = &Current->AnimWS;
        break;
      case BT_ANIMREPEATING:
        before = "\nEntering BT_ANIMREPEATING";
        after = "\nExiting BT_ANIMREPEATING";
        if (Current != nullptr) field = &Current->Repeating;
        break;
      case BT_ANIMATEPIVOT:
        before = "\nEntering BT_ANIMATEPIVOT";
        after = "\nExiting BT_ANIMATEPIVOT";
        if (Current != nullptr) field = &Current->AnimatePivot;
        break;
      default:
        before = "\nEntering BT_ANIMPARAMS";
        after = "\nExiting BT_ANIMPARAMS";
        if (Current != nullptr) field = &Current->AnimParams;
        break;
    }
    return Framed(before, after, [&] {
      const int32_t value = File.ReadInt();
      if (field != nullptr) {
        *field = value;
        ZQFILES_NOTE(kLineKeyValue, IntToStr(value));
      }
      return true;
    });
  }

  bool AnimKey() {
    return Framed("\nEntering BT_ANIMKEYv5", "\nExiting BT_ANIMKEYv5", [&] {
      TAnimKey* key = nullptr;
      if (Current != nullptr) {
        const int index = Current->Keys.Add(AnimKeyPrototype, nullptr, nullptr);
        if (index >= 0) key = static_cast<TAnimKey*>(Current->Keys.Items[index]);
      }
      const int32_t frame = File.ReadInt();
      const TMatrix delta = File.ReadMatrix();
      File.ReadMatrix();  // not used
      float params[4];
      File.ReadFloats(4, params);
      const TMatrix matrixB = File.ReadMatrix();
      const TMatrix matrixC = File.ReadMatrix();
      const int32_t nameKey = File.ReadInt();
      const std::string matName = File.ReadString();
      File.ReadString();  // not used
      float unusedFloats[4];
      File.ReadFloats(4, unusedFloats);
      File.ReadMatrix();  // not used
      if (key != nullptr) {
        key->Frame = frame;
        key->Delta = delta;
        std::memcpy(key->Params, params, sizeof params);
        key->MatrixB = matrixB;
        key->MatrixC = matrixC;
      }
      // The name goes to the key that field 7 names, when there is one.
      if (Current != nullptr && nameKey >= 0 && nameKey < Current->Keys.Count) {
        CopyText(static_cast<TAnimKey*>(Current->Keys.Items[nameKey])->MatName, matName.c_str());
      }
      return true;
    });
  }

  bool ObjectEvent() {
    return Framed("\nEntering object BT_EVENT", "\nExiting object BT_EVENT", [&] {
      TEvent* event = nullptr;
      if (Current != nullptr) {
        const int index = Current->Events.Events.Add(EventPrototype, nullptr, nullptr);
        if (index >= 0) event = static_cast<TEvent*>(Current->Events.Events.Items[index]);
      }
      if (event == nullptr) {
        TEvent dropped;
        File.ReadEvent(dropped, IdOffset);
        return true;
      }
      File.ReadEvent(*event, IdOffset);
      // An object's event always starts from the object itself.
      CopyText(event->Source, Current->ID);
      return true;
    });
  }

  bool Child(int depth) {
    return Framed("\nEntering BT_OBCHILD", "\nExiting BT_OBCHILD", [&] {
      if (depth >= kMaxChildDepth) {
        // Too deep to be a real scene: pass the whole child block (back to
        // its begin marker) and go on with the parent.
        File.Damaged(File.Tell());
        File.StepBack(4);
        if (File.SkipBlock() == 0 || File.EndsInsideObject()) return false;
        File.StepBack(4);  // the closing marker is checked as usual
        return true;
      }
      TSceneObject* child = File.LoadObject(IdOffset, depth + 1);
      if (Current != nullptr) Current->AddChild(child);
      return !File.EndsInsideObject();
    });
  }

  bool Skip(int32_t id) {
    LogWrite("\nEntering Skip alghoritm");
    if (File.SkipBlock() == 0) {
      CoreMessageBox("Chyba pri Skipu");
      ShowNumber(id);
      ShowNumber(File.ReadDumpWord());
    }
    LogWrite("\nExiting Skip alghoritm");
    return true;
  }
  // After a Skip, with no log sink: passes the pairs behind it that Skip
  // would pass one by one (an ID the object loop does not know, a word that
  // opens or closes no block). Each of those skips would write the two
  // entries that this Skip has just written last, and nothing else.
  void PassSkips() { File.PassPlainPairs(IsObjectBlock); }

  TCameraObject* Camera() const {
    return Current != nullptr && Current->Type == OT_CAMERA ? dynamic_cast<TCameraObject*>(Current) : nullptr;
  }
  TLightObject* Light() const {
    return Current != nullptr && Current->Type == OT_LIGHT ? dynamic_cast<TLightObject*>(Current) : nullptr;
  }

  TSceneLoader& File;
  int IdOffset;
};

TSceneObject* TSceneLoader::LoadObject(int idOffset, int depth) {
  const int32_t id = ReadInt();
  if (id != BT_OBJECT) {
    CoreMessageBox("Bad scene object file!");
    ShowNumber(id);
    return nullptr;
  }
  ZQFILES_NOTE(kLineSceneObject, "Loading scene object");
  if (CheckMarker() == 0) return nullptr;

  TObjectReader reader(*this, idOffset);
  // Every turn reads at least the sub-block ID, and the end of the file ends
  // the object, so the loop ends on any input.
  for (;;) {
    if (EndsInsideObject()) return nullptr;
    const int32_t block = ReadInt();
    if (block == kBlockEnd) break;
    bool ok = true;
    switch (block) {
      case kObUnusedA:
      case kObUnusedB: ok = reader.DroppedInt(nullptr, nullptr); break;
      case BT_OBTYPE: ok = reader.ObjectType(); break;
      case kObOldVisible: ok = reader.OldVisibleObject(); break;
      case BT_OBMATRIX: ok = reader.ObjectMatrix(); break;
      case BT_OBFILENAME: ok = reader.FileName(); break;
      case BT_OBVERTEXBUFFER: ok = reader.VertexBuffer(); break;
      case BT_OBINDEXBUFFER: ok = reader.IndexBuffer(); break;
      case BT_CAMPROJMATRIX: ok = reader.ProjMatrix(); break;
      case BT_OBFILEINDEX: ok = reader.FileIndex(); break;
      case BT_ANIMNUMFRAMES:
      case BT_ANIMCURFRAME:
      case BT_ANIMWS:
      case BT_ANIMREPEATING:
      case BT_ANIMATEPIVOT:
      case BT_ANIMPARAMS: ok = reader.AnimSetting(block); break;
      case BT_EVENT: ok = reader.ObjectEvent(); break;
      case BT_OBCOLLISIONS: ok = reader.CollisionSetting(); break;
      case BT_OBCOLDISTANCE: ok = reader.CollisionDistance(); break;
      case BT_OBCHILD: ok = reader.Child(depth); break;
      case BT_OBPARENT: ok = reader.Parent(); break;
      case BT_LIFALLOFF:
      case BT_LITHETA:
      case BT_LIPHI: ok = reader.LightValue(block); break;
      case BT_OBSTRID: ok = reader.ObjectId(); break;
      case BT_TEXTURE: ok = ReadTexture() == 0; break;
      case BT_MATERIAL: ok = ReadMaterial() == 0; break;
      case BT_ANIMKEYv5: ok = reader.AnimKey(); break;
      default:
        ok = reader.Skip(block);
        if (!LogHasSink()) reader.PassSkips();
        break;
    }
    if (!ok) return nullptr;
  }
  if (TLightObject* light = reader.Light()) light->SetupLight(0);
  return reader.Current;
}

// ---- Events, materials, textures ------------------------------------------------

int TSceneLoader::ReadEvent(TEvent& event, int idOffset) {
  CopyText(event.Label, ReadString());
  CopyText(event.Trigger, ReadString());
  CopyText(event.Source, ReadString());
  if (idOffset != 0) {
    const int kind = SceneEvents.Triggers.Find(event.Trigger);
    if (kind >= 0 && SceneEvents.Triggers.ParamKind(kind) == 1) CopyText(event.Source, Renumber(event.Source, idOffset));
  }
  CopyText(event.Job, ReadString());
  CopyText(event.Target, ReadString());
  if (idOffset != 0) {
    const int kind = SceneEvents.Jobs.Find(event.Job);
    if (kind >= 0 && SceneEvents.Jobs.ParamKind(kind) == 1) CopyText(event.Target, Renumber(event.Target, idOffset));
  }
  ReadInt();
  return 0;
}

int TSceneLoader::ReadMaterial() {
  constexpr int kLayerDroppedBytes = kLayerInts * 4 + kLayerFloats * 4;
  LogWrite("\nEntering BT_MATERIAL");
  if (CheckMarker() == 0) return 1;
  const std::string id = ReadString();
  // An existing material is redefined in full.
  auto* material = dynamic_cast<TMaterial*>(App.Materials.Find(id.c_str(), nullptr));
  if (material == nullptr) {
    const int index = App.Materials.Add(MaterialPrototype, id.c_str(), nullptr);
    if (index >= 0) material = static_cast<TMaterial*>(App.Materials.Items[index]);
  }
  for (int layer = 0; layer < kMaterialLayers; ++layer) {
    const char* name = ReadString();
    if (layer == 0 && material != nullptr) CopyText(material->Texture, JoinStr(Directory, name, "|"));
    SkipBytes(kLayerDroppedBytes);
  }
  float colors[17];
  ReadMaterialColors(colors);
  if (material != nullptr) material->SetColors(colors);
  if (CheckMarker() == 0) return 1;
  LogWrite("\nExiting BT_MATERIAL");
  return 0;
}

int TSceneLoader::ReadTexture() {
  if (CheckMarker() == 0) return 1;
  const std::string name = ReadString();
  // The embedded copy (a name, a size and the bytes) is passed over:
  // textures come from disk.
  ReadString();
  const int64_t sizePosition = Tell();
  const int32_t size = ReadInt();
  if (size < 0 || size > Remaining()) {
    Damaged(sizePosition);
    return 1;
  }
  SkipBytes(size);
  const std::string path = std::string(Directory) + name;
  if (App.Textures.Find(path.c_str(), nullptr) == nullptr) {
    const int index = App.Textures.Add(TexturePrototype, path.c_str(), nullptr);
    // Names written on Windows may use backslashes and another letter case.
    if (!CanOpenTextureFile(ResolveTextureFile(path.c_str()))) {
      Platform::ShowErrorBox(JoinStr("Unable to load file ", name.c_str(), "|"));
      return 1;
    }
    if (index >= 0) static_cast<TTexture*>(App.Textures.Items[index])->LoadTexture(path.c_str());
  }
  return CheckMarker() == 0 ? 1 : 0;
}

// ---- The global reader ------------------------------------------------------------

void ResetSceneLoader() {
  SceneLoader.~TSceneLoader();
  new (&SceneLoader) TSceneLoader();
}
