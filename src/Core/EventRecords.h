// The event records: triggers that happen to objects and jobs that act on
// target objects (TEvent), the trigger and job kind tables, and the event
// lists that hold them (one for the scene, one in every scene object).
#pragma once

#include "Core/MOOMS.h"

#include <cstdint>
#include <string>
#include <vector>

class TApplication;

class TEvent : public TMOOMSObject {
 public:
  TEvent();
  TMOOMSObject* Clone() const override { return new TEvent(*this); }
  char Trigger[128] = {};
  char Job[128] = {};
  char Source[128] = {};
  char Target[128] = {};
  char Label[128] = {};
};

class TEventKind : public TMOOMSObject {
 public:
  TEventKind();
  TEventKind(const TEventKind& other);
  TMOOMSObject* Clone() const override { return new TEventKind(*this); }
  void Release() override;
  void OnAdded() override;
  TStringMOOMS3 Texts;     // display name, caption
  TIntMOOMS3 ObjectTypes;  // object type codes the kind applies to
  int32_t Option = 0;
  int32_t ParamKind = 1;   // 1 = the parameter is an object ID
};

// A trigger or job kind table. Only its TEventList builds and changes it;
// everybody else looks kinds up and reads their values. The table hands out
// no record, store or chain node, so that no reader can change a kind (the
// compiler sees to it), and the list knows whether the table still holds
// exactly what its last build made.
class TKindTable {
 public:
  TKindTable() = default;
  TKindTable(const TKindTable& other);  // an empty table with the same settings
  TKindTable& operator=(const TKindTable&) = delete;

  // A table that Restart set aside looks as a new one: no kinds, no index.
  int Count() const { return SetAside ? 0 : Store.Count; }
  int BucketCount() const { return SetAside ? 0 : Store.BucketCount; }
  // The position of the kind named name, or -1 (also for a null or empty
  // name). With an index this is the store's Find, whose hit moves one step
  // toward its chain's head; without one the kinds are compared in order.
  int Find(const char* name);
  // The kind at index: its name, parameter kind, option, texts and object
  // type codes in order. Out of range: "", 0, 0 and empty lists.
  const char* Name(int index) const;
  int32_t ParamKind(int index) const;
  int32_t Option(int index) const;
  std::vector<std::string> Texts(int index) const;
  std::vector<int32_t> ObjectTypes(int index) const;
  // The positions that chain bucket holds, head first.
  std::vector<int32_t> Chain(int bucket) const;

 private:
  friend class TEventList;
  const TEventKind* KindAt(int index) const;
  // Back to a new table's state, freeing the kinds (the emptied bucket
  // array stays as the store's spare).
  void Empty();
  TMOOMS3 Store;
  // True from a build without caption sources until a lookup reorders a
  // chain: the table then answers every lookup as a fresh build would.
  bool AsBuilt = false;
  // Set by Restart on a table as built, until the next build: the kinds
  // are kept, but nobody sees them.
  bool SetAside = false;
};

class TEventList {
 public:
  TEventList();
  TEventList(const TEventList& other);  // an empty list with the same settings
  TEventList& operator=(const TEventList&) = delete;
  ~TEventList();

  void InitEvents(int eventBuckets, TApplication* owner);
  // Builds the trigger and job tables. Tables that still hold exactly what
  // the last build made are left as they are; tables that Restart set aside
  // come back instead of being built again when they still hold exactly that.
  void BuildEventTables();
  // Puts the list back to its start state (as constructed): no events, no
  // owner, no caption sources, empty kind tables. The kind tables it held
  // are set aside for the next BuildEventTables (see there); nothing else
  // can reach them meanwhile.
  void Restart();
  // True while the tables hold exactly what the last build made: every
  // lookup and dispatch sees them as a fresh build would. Tables built from
  // caption sources never count as such (the sources may change unseen).
  bool TablesAsBuilt() const;
  // Adds a kind; the object type codes end with -1.
  int AddEventKind(TMOOMS3& table, const char* name, int paramKind, int option, ...);

  TMOOMS3 Events;  // KeepOrder 1
  TApplication* Owner = nullptr;
  TKindTable Jobs;
  TStringMOOMS3* JobCaptions = nullptr;
  TKindTable Triggers;
  TStringMOOMS3* TriggerCaptions = nullptr;

};

extern TEventList SceneEvents;
extern TEvent EventPrototype;
extern TEventKind EventKindPrototype;

// Rebuilds the event and event-kind prototypes and SceneEvents as they were
// at start (SceneEvents.Restart: its kind tables wait for the next build,
// which takes them back when they still hold what it would make).
void ResetEventRecords();

