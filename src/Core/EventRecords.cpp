// The event records: events, event kinds, the trigger and job kind tables
// and the event lists that hold them.
#include "Core/EventRecords.h"

#include "Diagnostics/Diagnostics.h"
#include "Math/ZQMath.h"

#include <cstdarg>
#include <cstring>
#include <new>

TEvent::TEvent() {
  Size = sizeof(TEvent);
  std::strcpy(Trigger, "EEXECUTE_NONE");
  std::strcpy(Job, "EJOB_NONE");
}

TEventKind::TEventKind() { Size = sizeof(TEventKind); }

// The text and type lists copy as empty stores.
TEventKind::TEventKind(const TEventKind& other) = default;

void TEventKind::Release() {
  Texts.Clear(0);
  ObjectTypes.Clear(0);
  TMOOMSObject::Release();
}

void TEventKind::OnAdded() {
  Texts.Clear(0);
  Texts.RebuildIndex(0);
  ObjectTypes.Clear(0);
}

TEventList::TEventList() { Events.KeepOrder = 1; }

// The stores copy as empty ones with their removal policy; the owner and
// the caption sources are settings and are kept.
TEventList::TEventList(const TEventList& other)
    : Events(other.Events),
      Owner(other.Owner),
      Jobs(other.Jobs),
      JobCaptions(other.JobCaptions),
      Triggers(other.Triggers),
      TriggerCaptions(other.TriggerCaptions) {}

// The caption sources are not owned; the stores free their records.
TEventList::~TEventList() = default;

void ResetEventRecords() {
  static const TEvent freshEvent;
  static const TEventKind freshKind;
  RebuildRecord(EventPrototype, freshEvent);
  RebuildRecord(EventKindPrototype, freshKind);
  SceneEvents.Restart();
}

void TEventList::InitEvents(int eventBuckets, TApplication* owner) {
  Owner = owner;
  BuildEventTables();
  Events.Reset(eventBuckets);
}

// The editor's vocabulary. Object type lists: A = clickable objects, B =
// animatable objects, C = objects that can be shown and hidden, S = sounds,
// G = groups, K = cameras, D = droppable objects.
#define ZQ_TYPES_A 1, 8, 10, 12, 14
#define ZQ_TYPES_B 1, 2, 3, 5, 8, 9, 10, 11, 12, 14, 15
#define ZQ_TYPES_C 1, 5, 8, 10, 11, 12, 14, 15
#define ZQ_TYPES_S 9
#define ZQ_TYPES_G 8
#define ZQ_TYPES_K 2
#define ZQ_TYPES_D 12

TKindTable::TKindTable(const TKindTable& other) : Store(other.Store) {}

int TKindTable::Find(const char* name) {
  if (name == nullptr || name[0] == '\0' || SetAside) return -1;
  if (Store.BucketCount > 0) {
    // A hit at its chain's head stays where it is; any other hit moves, and
    // the chains then differ from a fresh build's.
    const THashNode* head = Store.Buckets != nullptr ? Store.Buckets[Store.HashID(name)] : nullptr;
    const bool atHead = head != nullptr && StrEqual(Store.Items[head->Index]->ID, name);
    const TMOOMSObject* kind = Store.Find(name, nullptr);
    if (kind == nullptr) return -1;
    if (!atHead) AsBuilt = false;
    return kind->Index;
  }
  for (int i = 0; i < Store.Count; ++i) {
    if (Store.Items[i] != nullptr && StrEqual(Store.Items[i]->ID, name)) return i;
  }
  return -1;
}

// Only the list's builder adds records, and only kinds.
const TEventKind* TKindTable::KindAt(int index) const {
  if (index < 0 || index >= Count()) return nullptr;
  return static_cast<const TEventKind*>(Store.Items[index]);
}

const char* TKindTable::Name(int index) const {
  const TEventKind* kind = KindAt(index);
  return kind != nullptr ? kind->ID : "";
}

int32_t TKindTable::ParamKind(int index) const {
  const TEventKind* kind = KindAt(index);
  return kind != nullptr ? kind->ParamKind : 0;
}

int32_t TKindTable::Option(int index) const {
  const TEventKind* kind = KindAt(index);
  return kind != nullptr ? kind->Option : 0;
}

std::vector<std::string> TKindTable::Texts(int index) const {
  std::vector<std::string> texts;
  if (const TEventKind* kind = KindAt(index)) {
    for (int i = 0; i < kind->Texts.Count; ++i) {
      const char* text = static_cast<const TStringObject*>(kind->Texts.Items[i])->Text;
      texts.emplace_back(text != nullptr ? text : "");
    }
  }
  return texts;
}

std::vector<int32_t> TKindTable::ObjectTypes(int index) const {
  std::vector<int32_t> codes;
  if (const TEventKind* kind = KindAt(index)) {
    for (int i = 0; i < kind->ObjectTypes.Count; ++i)
      codes.push_back(static_cast<const TIntObject*>(kind->ObjectTypes.Items[i])->Value);
  }
  return codes;
}

std::vector<int32_t> TKindTable::Chain(int bucket) const {
  std::vector<int32_t> positions;
  if (bucket < 0 || bucket >= BucketCount() || Store.Buckets == nullptr) return positions;
  for (const THashNode* node = Store.Buckets[bucket]; node != nullptr; node = node->Next) positions.push_back(node->Index);
  return positions;
}

namespace {

// Back to a new store's state: no records, no index, a fresh fallback
// record, KeepOrder as given. The emptied bucket array and lookup stay as
// the store's spare, for the next index of as many buckets.
void BackToStart(TMOOMS3& store, int keepOrder) {
  store.Clear(0);
  store.NullObject = TMOOMSObject();
  store.KeepOrder = keepOrder;
}

}  // namespace

void TKindTable::Empty() {
  BackToStart(Store, 0);
  AsBuilt = false;
  SetAside = false;
}

bool TEventList::TablesAsBuilt() const {
  return Triggers.AsBuilt && Jobs.AsBuilt && !Triggers.SetAside && !Jobs.SetAside && TriggerCaptions == nullptr &&
         JobCaptions == nullptr;
}

void TEventList::Restart() {
  // Tables as built are set aside as they are (two restarts without a build
  // between leave them so); anything else is dropped.
  for (TKindTable* table : {&Triggers, &Jobs}) {
    if (table->AsBuilt) table->SetAside = true;
    else table->Empty();
  }
  BackToStart(Events, 1);
  Owner = nullptr;
  JobCaptions = nullptr;
  TriggerCaptions = nullptr;
}

void TEventList::BuildEventTables() {
  // The tables are the same every time. Tables set aside are as built
  // (nothing but Restart and this function reaches them); without caption
  // sources a build would make exactly what they hold.
  if (Triggers.SetAside && Jobs.SetAside && TriggerCaptions == nullptr && JobCaptions == nullptr) {
    Triggers.SetAside = false;
    Jobs.SetAside = false;
    return;
  }
  if (TablesAsBuilt()) return;
  for (TKindTable* table : {&Triggers, &Jobs}) {
    table->AsBuilt = false;
    table->SetAside = false;
  }
  Triggers.Store.Clear(0);
  Jobs.Store.Clear(0);
  Triggers.Store.RebuildIndex(128);
  Jobs.Store.RebuildIndex(128);

  AddEventKind(Triggers.Store, "EEXECUTE_NONE", 0, 0, -1);
  AddEventKind(Triggers.Store, "EEXECUTE_LEFTCLICK", 1, 0, ZQ_TYPES_A, -1);
  AddEventKind(Triggers.Store, "EEXECUTE_RIGHTCLICK", 1, 0, ZQ_TYPES_A, -1);
  AddEventKind(Triggers.Store, "EEXECUTE_APPSTART", 0, 0, -1);
  AddEventKind(Triggers.Store, "EEXECUTE_ANIMPLAYED", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Triggers.Store, "EEXECUTE_ANIMBACKPLAYED", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Triggers.Store, "EEXECUTE_ANIMPLAY", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Triggers.Store, "EEXECUTE_ANIMBACKPLAY", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Triggers.Store, "EEXECUTE_ANIMSTART", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Triggers.Store, "EEXECUTE_ANIMEND", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Triggers.Store, "EEXECUTE_SOUNDPLAY", 1, 0, ZQ_TYPES_S, -1);
  AddEventKind(Triggers.Store, "EEXECUTE_SOUNDSTOP", 1, 0, ZQ_TYPES_S, -1);
  AddEventKind(Triggers.Store, "EEXECUTE_TOUCHOB", 1, 0, ZQ_TYPES_A, -1);

  AddEventKind(Jobs.Store, "EJOB_NONE", 0, 0, -1);
  AddEventKind(Jobs.Store, "EJOB_PLAYANIM", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Jobs.Store, "EJOB_BACKPLAYANIM", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Jobs.Store, "EJOB_STOPANIM", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Jobs.Store, "EJOB_PLAYANIMREVERSED", 1, 1, ZQ_TYPES_B, -1);
  AddEventKind(Jobs.Store, "EJOB_PLAYSOUND", 1, 0, ZQ_TYPES_S, -1);
  AddEventKind(Jobs.Store, "EJOB_STOPSOUND", 1, 0, ZQ_TYPES_S, -1);
  AddEventKind(Jobs.Store, "EJOB_PLAYSTOPSOUND", 1, 0, ZQ_TYPES_S, -1);
  AddEventKind(Jobs.Store, "EJOB_VISIBILITYON", 1, 0, ZQ_TYPES_C, -1);
  AddEventKind(Jobs.Store, "EJOB_VISIBILITYOFF", 1, 0, ZQ_TYPES_C, -1);
  AddEventKind(Jobs.Store, "EJOB_TOGGLEVISIBILITY", 1, 0, ZQ_TYPES_C, -1);
  AddEventKind(Jobs.Store, "EJOB_ENABLE", 1, 0, ZQ_TYPES_C, -1);
  AddEventKind(Jobs.Store, "EJOB_DISABLE", 1, 0, ZQ_TYPES_C, -1);
  AddEventKind(Jobs.Store, "EJOB_TOGGLEENABLE", 1, 0, ZQ_TYPES_C, -1);
  AddEventKind(Jobs.Store, "EJOB_CHANGETEXTURE", 3, 0, ZQ_TYPES_C, -1);
  AddEventKind(Jobs.Store, "EJOB_DROP", 1, 0, ZQ_TYPES_D, -1);
  AddEventKind(Jobs.Store, "EJOB_ENABLECOLLISION", 1, 0, ZQ_TYPES_C, -1);
  AddEventKind(Jobs.Store, "EJOB_DISABLECOLLISION", 1, 0, ZQ_TYPES_C, -1);
  AddEventKind(Jobs.Store, "EJOB_SWITCHCAMERA", 1, 1, ZQ_TYPES_K, -1);
  AddEventKind(Jobs.Store, "EJOB_FREEEZE", 2, 0, -1);  // spelled with three E, as stored files have it
  AddEventKind(Jobs.Store, "EJOB_LOADSOUNDTOMEM", 1, 0, ZQ_TYPES_S, -1);
  AddEventKind(Jobs.Store, "EJOB_PLAYSOUNDMEM", 0, 0, ZQ_TYPES_S, -1);
  AddEventKind(Jobs.Store, "EJOB_STOPSOUNDMEM", 0, 0, ZQ_TYPES_S, -1);
  AddEventKind(Jobs.Store, "EJOB_LOADSCENE", 2, 0, -1);
  AddEventKind(Jobs.Store, "EJOB_PLAYALLINGROUP", 1, 0, ZQ_TYPES_G, -1);
  AddEventKind(Jobs.Store, "EJOB_BACKPLAYALLINGROUP", 1, 0, ZQ_TYPES_G, -1);
  AddEventKind(Jobs.Store, "EJOB_PLAYREVALLINGROUP", 1, 0, ZQ_TYPES_G, -1);
  AddEventKind(Jobs.Store, "EJOB_POSTTOOBJECT", 1, 0, ZQ_TYPES_G, -1);
  AddEventKind(Jobs.Store, "EJOB_ENDAPP", 0, 0, -1);
  const bool asBuilt = TriggerCaptions == nullptr && JobCaptions == nullptr;
  Triggers.AsBuilt = asBuilt;
  Jobs.AsBuilt = asBuilt;
}

#undef ZQ_TYPES_A
#undef ZQ_TYPES_B
#undef ZQ_TYPES_C
#undef ZQ_TYPES_S
#undef ZQ_TYPES_G
#undef ZQ_TYPES_K
#undef ZQ_TYPES_D

int TEventList::AddEventKind(TMOOMS3& table, const char* name, int paramKind, int option, ...) {
  const int index = table.Add(EventKindPrototype, name);
  if (index < 0) return -1;  // the store has shown why
  auto* kind = static_cast<TEventKind*>(table.GetAt(index));

  const char* caption = JoinStr(name, "CAP|");
  TStringMOOMS3* captions = &table == &Triggers.Store ? TriggerCaptions : &table == &Jobs.Store ? JobCaptions : nullptr;
  const char* text = name;
  if (captions != nullptr) {
    // A caption source without the kind's texts falls back to the names
    // instead of ending the program over a missing text.
    const char* nameText = captions->GetString(name, 0);
    const char* captionText = captions->GetString(caption, 0);
    text = nameText != nullptr ? nameText : name;
    caption = captionText != nullptr ? captionText : caption;
  }
  kind->Texts.AddString(text);
  kind->Texts.AddString(caption);
  kind->Option = option;
  kind->ParamKind = paramKind;

  va_list codes;
  va_start(codes, option);
  for (int code = va_arg(codes, int); code != -1; code = va_arg(codes, int)) kind->ObjectTypes.AddInt(code);
  va_end(codes);
  return index;
}
