#include "Core/Events/Events.h"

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
