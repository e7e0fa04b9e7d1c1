#include "Core/MOOMS.h"

#include "Diagnostics/Diagnostics.h"
#include "Math/ZQMath.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>
#include <vector>

constinit const TIntObject IntPrototype;
constinit const TMOOMSBuffer BufferPrototype;
constinit const TStringObject StringPrototype;

namespace {

uint32_t GeneratorState = 1;

// The factor that maps a generator value into the 32-bit range: the
// single-precision constant just below 1/32767 (bit pattern 0x38000100).
constexpr float kIdScale = 3.0518509e-05f;

// The next generated record ID, as unsigned decimal text. The product is
// taken in double precision without rounding to float in between, and the
// truncated 64-bit value keeps only its low 32 bits.
void GenerateId(char (&text)[24]) {
  const int value = NextGeneratorValue();
  const double scaled = static_cast<double>(value) * static_cast<double>(kIdScale) * 4294967296.0;
  const auto wide = static_cast<int64_t>(scaled);
  const auto low = static_cast<uint32_t>(static_cast<uint64_t>(wide) & 0xFFFFFFFFu);
  std::snprintf(text, sizeof text, "%u", low);
}

const char* OrNull(const char* text) { return text != nullptr ? text : "(null)"; }

// A chain node as the store allocates it: the node the chains link, and the
// node before it in its chain (null at the head), so that a node can be
// unlinked or moved one step toward the head without walking the chain.
struct TChainNode {
  THashNode Node;
  THashNode* Prev;
};
static_assert(offsetof(TChainNode, Node) == 0);

THashNode*& PrevOf(THashNode* node) { return reinterpret_cast<TChainNode*>(node)->Prev; }

void FreeNode(THashNode* node) { delete reinterpret_cast<TChainNode*>(node); }

// FNV-1a over the ID's bytes: spreads numeric IDs, unlike the chains' sum.
uint32_t LookupHash(const char* id) {
  uint32_t hash = 2166136261u;
  for (const char* c = id; *c != '\0'; ++c) hash = (hash ^ static_cast<unsigned char>(*c)) * 16777619u;
  return hash;
}

}  // namespace

// ID to position by open addressing (linear probing, at most half full),
// the chain node that holds each position, and each chain's last node.
// While the store mirrors its chains: every node holds a different
// position, the record there has an ID no other node's record has, the
// node lies in that ID's bucket, and Slots maps exactly these IDs to these
// positions. Keys are not stored: a slot compares through Items.
struct TMOOMS3::TIdLookup {
  struct TSlot {
    uint32_t Hash;
    int32_t Position;  // -1 = empty
  };
  std::vector<TSlot> Slots;
  int32_t Used = 0;
  std::vector<THashNode*> NodeAt;  // by position; positions past the end have no node
  std::vector<THashNode*> Tails;   // by bucket

  // As made for a store with buckets chains and no node, keeping the
  // vectors' room. Without entries there is nothing to empty: every node
  // has an entry, and removing the last node of a position or a chain
  // already cleared its place in NodeAt and Tails.
  void Empty(std::size_t buckets) {
    if (Used == 0 && Tails.size() == buckets) return;
    std::fill(Slots.begin(), Slots.end(), TSlot{0, -1});
    Used = 0;
    std::fill(NodeAt.begin(), NodeAt.end(), nullptr);
    Tails.assign(buckets, nullptr);
  }

  THashNode* Node(int32_t position) const {
    return static_cast<std::size_t>(position) < NodeAt.size() ? NodeAt[static_cast<std::size_t>(position)] : nullptr;
  }

  // The slot of id, or -1.
  int32_t FindSlot(TMOOMSObject* const* items, const char* id, uint32_t hash) const {
    if (Slots.empty()) return -1;
    const std::size_t mask = Slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const TSlot& slot = Slots[i];
      if (slot.Position < 0) return -1;
      if (slot.Hash == hash && StrEqual(items[slot.Position]->ID, id)) return static_cast<int32_t>(i);
    }
  }

  // Enters an ID known to be absent. Throws std::bad_alloc.
  void Insert(uint32_t hash, int32_t position) {
    if (static_cast<std::size_t>(Used + 1) * 2 > Slots.size()) {
      std::vector<TSlot> old(Slots.size() < 8 ? 16 : Slots.size() * 2, TSlot{0, -1});
      old.swap(Slots);
      Used = 0;
      for (const TSlot& slot : old)
        if (slot.Position >= 0) Place(slot);
    }
    Place(TSlot{hash, position});
  }

  void Place(TSlot entry) {
    const std::size_t mask = Slots.size() - 1;
    std::size_t i = entry.Hash & mask;
    while (Slots[i].Position >= 0) i = (i + 1) & mask;
    Slots[i] = entry;
    ++Used;
  }

  // Empties a slot and moves later entries of its probe run back, so that
  // no search stops short at the hole.
  void Erase(int32_t at) {
    const std::size_t mask = Slots.size() - 1;
    std::size_t hole = static_cast<std::size_t>(at);
    Slots[hole].Position = -1;
    --Used;
    for (std::size_t j = (hole + 1) & mask; Slots[j].Position >= 0; j = (j + 1) & mask) {
      const std::size_t home = Slots[j].Hash & mask;
      const bool stays = hole <= j ? (hole < home && home <= j) : (hole < home || home <= j);
      if (stays) continue;
      Slots[hole] = Slots[j];
      Slots[j].Position = -1;
      hole = j;
    }
  }

  // Makes room for position in NodeAt (up to the store's capacity at
  // once). Throws std::bad_alloc.
  void Reserve(int32_t position, int32_t capacity) {
    const auto at = static_cast<std::size_t>(position);
    if (at >= NodeAt.size()) NodeAt.resize(std::max(at + 1, static_cast<std::size_t>(capacity)), nullptr);
  }
};

int NextGeneratorValue() {
  GeneratorState = GeneratorState * 214013u + 2531011u;
  return static_cast<int>((GeneratorState >> 16) & 0x7FFFu);
}

void ResetIdGenerator() { GeneratorState = 1; }

// ---- Records -----------------------------------------------------------------

void TMOOMSObject::Release() { Size = 0; }

TMOOMSBuffer::TMOOMSBuffer(const TMOOMSBuffer& other) : TMOOMSObject(other) {
  Data = nullptr;
  DataSize = 0;
  Owned = 0;
}

TMOOMSBuffer::~TMOOMSBuffer() {
  if (Owned != 0) std::free(Data);
}

void TMOOMSBuffer::Release() {
  // The block is forgotten as well as freed, so that the destructor that
  // follows cannot free it a second time.
  if (Owned != 0) std::free(Data);
  Data = nullptr;
  Owned = 0;
  DataSize = 0;
  TMOOMSObject::Release();
}

void TMOOMSBuffer::OnAdded() {
  Data = nullptr;
  DataSize = 0;
  Owned = 0;
}

void* TMOOMSBuffer::Alloc(int bytes) {
  if (Owned != 0) std::free(Data);
  Data = nullptr;
  DataSize = 0;
  Owned = 0;
  if (bytes < 0) return nullptr;
  // A zero-byte request still gets a block of its own, so Data is never a
  // shared null for an allocated buffer.
  Data = std::malloc(bytes > 0 ? static_cast<std::size_t>(bytes) : 1u);
  if (Data == nullptr) return nullptr;
  DataSize = bytes;
  Owned = 1;
  return Data;
}

TStringObject::TStringObject(const TStringObject& other) : TMOOMSObject(other) {
  if (other.Text != nullptr) {
    const std::size_t length = std::strlen(other.Text);
    Text = static_cast<char*>(std::malloc(length + 1));
    if (Text != nullptr) std::memcpy(Text, other.Text, length + 1);
  }
}

// Null texts are not handed to free: under AddressSanitizer every free call
// records its caller's stack, even for a null pointer, and a released text
// is null when the record is destroyed.
TStringObject::~TStringObject() {
  if (Text != nullptr) std::free(Text);
}

void TStringObject::Release() {
  if (Text != nullptr) std::free(Text);
  Text = nullptr;
}

// ---- The store -----------------------------------------------------------------

TMOOMS3::TMOOMS3() = default;

TMOOMS3::TMOOMS3(const TMOOMS3& other) : KeepOrder(other.KeepOrder) {}

TMOOMS3::~TMOOMS3() {
  // Most stores end as they began (the embedded stores of every record):
  // nothing to free. Each field read of this polymorphic class costs a type
  // check under the sanitizers, so the test reads each field once.
  if (Count == 0 && Items == nullptr && Buckets == nullptr && Lookup == nullptr && SpareBuckets == nullptr &&
      SpareLookup == nullptr)
    return;
  Clear(0);
  ReleaseSpare();
}

TMOOMSObject* TMOOMS3::OnStoreError(int) { return &NullObject; }

void TMOOMS3::StoreError(int code, const char* what, const char* context) {
  char text[1024];
  switch (code) {
    case 2: std::snprintf(text, sizeof text, "MOOMS3 has no objects, called: %s\n%s", OrNull(what), OrNull(context)); break;
    case 3:
      std::snprintf(text, sizeof text, "MOOMS3 is not initialized, called: %s\n%s", OrNull(what), OrNull(context));
      break;
    case 4:
      std::snprintf(text, sizeof text, "Crossed MOOMS3 bounds , called : %s\n%s", OrNull(what), OrNull(context));
      break;
    case 5: std::snprintf(text, sizeof text, "Unavailable memory.\n%s", OrNull(context)); break;
    case 6: std::snprintf(text, sizeof text, "Returning NULL object %s!\n%s", OrNull(what), OrNull(context)); break;
    case 7:
      std::snprintf(text, sizeof text, "Hash table not initialized, called: %s!\n%s", OrNull(what), OrNull(context));
      break;
    default: std::snprintf(text, sizeof text, "Unresolved error\n%s", OrNull(context)); break;
  }
  CoreMessageBox(text);
}

void TMOOMS3::StoreErrorAt(int code, int n, const char* context) { StoreError(code, IntToStr(n), context); }

int TMOOMS3::HashID(const char* id) {
  if (Buckets == nullptr || BucketCount == 0) {
    StoreError(7, id, nullptr);
    return 0;
  }
  // Character codes are taken unsigned; the sum wraps, which only changes
  // the bucket of absurdly long texts.
  uint32_t sum = 0;
  if (id == nullptr) return 0;
  for (const char* c = id; *c != '\0'; ++c) sum += static_cast<unsigned char>(*c);
  return static_cast<int>(sum % static_cast<uint32_t>(BucketCount));
}

void TMOOMS3::IndexID(const char* id, int index) {
  if (id == nullptr || id[0] == '\0') return;
  if (index < 0 || index >= Count || Items == nullptr || Items[index] == nullptr) {
    StoreErrorAt(4, index, nullptr);
    return;
  }
  TMOOMSObject* record = Items[index];
  char key[sizeof record->ID];
  CopyText(key, id);
  // A record whose node stays behind under its old ID while it takes a new
  // one: the chains then hold two nodes for one position, which the lookup
  // does not model.
  if (!Walking && Lookup != nullptr && Lookup->Node(index) != nullptr && !StrEqual(record->ID, key)) StopMirroring();
  CopyText(record->ID, key);
  if (Buckets == nullptr || BucketCount == 0) {
    StoreError(7, key, nullptr);
    return;
  }

  if (!Walking) {
    try {
      if (Lookup == nullptr) {
        Lookup = new TIdLookup;
        Lookup->Tails.assign(static_cast<std::size_t>(BucketCount), nullptr);
      }
      const uint32_t hash = LookupHash(key);
      const int32_t slot = Lookup->FindSlot(Items, key, hash);
      if (slot >= 0) {
        // The chains' walk stops at this ID's node and gives it the position.
        const int32_t held = Lookup->Slots[static_cast<std::size_t>(slot)].Position;
        if (held == index) return;
        THashNode* node = Lookup->Node(held);
        Lookup->Reserve(index, Capacity);
        Lookup->NodeAt[static_cast<std::size_t>(index)] = node;
        Lookup->NodeAt[static_cast<std::size_t>(held)] = nullptr;
        Lookup->Slots[static_cast<std::size_t>(slot)].Position = index;
        node->Index = index;
        return;
      }
      Lookup->Reserve(index, Capacity);
      Lookup->Insert(hash, index);
    } catch (const std::bad_alloc&) {
      StopMirroring();
    }
  }
  if (!Walking) {
    THashNode* node = NewNode(index);
    if (node == nullptr) {
      Lookup->Erase(Lookup->FindSlot(Items, key, LookupHash(key)));
      StoreError(5, key, nullptr);
      return;
    }
    const int bucket = HashID(key);
    THashNode*& tail = Lookup->Tails[static_cast<std::size_t>(bucket)];
    PrevOf(node) = tail;
    if (tail != nullptr) tail->Next = node;
    else Buckets[bucket] = node;
    tail = node;
    Lookup->NodeAt[static_cast<std::size_t>(index)] = node;  // Reserve made room above
    return;
  }

  THashNode** link = &Buckets[HashID(key)];
  while (*link != nullptr) {
    THashNode* node = *link;
    if (StrEqual(Items[node->Index]->ID, key)) {
      node->Index = index;
      return;
    }
    link = &node->Next;
  }
  THashNode* node = NewNode(index);
  if (node == nullptr) {
    StoreError(5, key, nullptr);
    return;
  }
  *link = node;
}

THashNode* TMOOMS3::NewNode(int32_t index) {
  auto* node = new (std::nothrow) TChainNode{THashNode{index, nullptr}, nullptr};
  return node != nullptr ? &node->Node : nullptr;
}

void TMOOMS3::DropLookup() {
  delete Lookup;
  Lookup = nullptr;
}

void TMOOMS3::StopMirroring() {
  DropLookup();
  Walking = true;
}

void TMOOMS3::IndexByChains() { StopMirroring(); }

TMOOMSObject* TMOOMS3::Find(const char* id, const char*) {
  if (id == nullptr || id[0] == '\0') return nullptr;
  if (Buckets == nullptr || BucketCount == 0) {
    StoreError(7, id, nullptr);
    return nullptr;
  }
  if (!Walking) {
    if (Lookup == nullptr) return nullptr;  // no node yet
    const int32_t slot = Lookup->FindSlot(Items, id, LookupHash(id));
    if (slot < 0) return nullptr;
    const int32_t position = Lookup->Slots[static_cast<std::size_t>(slot)].Position;
    THashNode* node = Lookup->NodeAt[static_cast<std::size_t>(position)];
    if (THashNode* previous = PrevOf(node)) {
      const int32_t swapped = previous->Index;
      previous->Index = position;
      node->Index = swapped;
      Lookup->NodeAt[static_cast<std::size_t>(position)] = previous;
      Lookup->NodeAt[static_cast<std::size_t>(swapped)] = node;
    }
    return Items[position];
  }
  THashNode* previous = nullptr;
  for (THashNode* node = Buckets[HashID(id)]; node != nullptr; previous = node, node = node->Next) {
    TMOOMSObject* record = Items[node->Index];
    if (!StrEqual(record->ID, id)) continue;
    // The hit moves one place toward the chain head: the positions are
    // exchanged, the nodes stay where they are.
    if (previous != nullptr) {
      const int32_t swapped = previous->Index;
      previous->Index = node->Index;
      node->Index = swapped;
    }
    return record;
  }
  return nullptr;
}

TMOOMSObject* TMOOMS3::GetAt(int index, const char* quiet, const char* context) {
  int code = 0;
  if (Count == 0) {
    if (quiet != nullptr) return nullptr;
    code = 2;
    StoreErrorAt(code, index, nullptr);
  } else if (Items == nullptr) {
    if (quiet != nullptr) return nullptr;
    code = 3;
    StoreError(code, "-1", nullptr);
  } else if (index < 0 || index >= Count) {
    if (quiet != nullptr) return nullptr;
    code = 4;
    StoreErrorAt(code, index, context);
  } else if (Items[index] == nullptr) {
    if (quiet != nullptr) return nullptr;
    code = 6;
    StoreError(code, "-1", nullptr);
  } else {
    return Items[index];
  }
  return OnStoreError(code);
}

int TMOOMS3::Add(const TMOOMSObject& prototype, const char* id, const char* context) {
  char generated[24];
  if (id != nullptr && id[0] != '\0') {
    if (Find(id, context) != nullptr) {
      CoreMessageBox(JoinStr("This object already exists: ", id, "\n", context, "|"));
      return -1;
    }
    if (std::strlen(id) >= sizeof prototype.ID) {
      CoreMessageBox(JoinStr("Too long ID string: ", id, "\n", context, "|"));
      return -1;
    }
  } else if (Buckets != nullptr && BucketCount != 0) {
    GenerateId(generated);
    if (Find(generated, context) != nullptr) {
      CoreMessageBox(JoinStr("This object already exists: ", generated, "\n", context, "|"));
      return -1;
    }
    id = generated;
  }

  // Spare capacity: the array doubles, so a long run of Adds costs linear
  // time; Count alone says how many slots are in use.
  if (Count == Capacity) {
    const int32_t grown = Capacity < 4 ? 4 : Capacity * 2;
    void* resized = std::realloc(Items, static_cast<std::size_t>(grown) * sizeof(TMOOMSObject*));
    if (resized == nullptr) {
      StoreError(5, nullptr, context);
      return -1;
    }
    Items = static_cast<TMOOMSObject**>(resized);
    Capacity = grown;
  }

  TMOOMSObject* record = nullptr;
  try {
    record = prototype.Clone();
  } catch (const std::bad_alloc&) {
    record = nullptr;
  }
  if (record == nullptr) {
    StoreError(5, nullptr, context);
    return -1;
  }
  Items[Count] = record;
  Count += 1;
  record->Index = Count - 1;
  if (id != nullptr) IndexID(id, Count - 1);
  record->OnAdded();
  return Count - 1;
}

int TMOOMS3::Remove(int index, const char* context) {
  if (Count == 0) return 0;
  if (Items == nullptr) {
    StoreErrorAt(3, index, context);
    return Count;
  }
  if (index < 0 || index >= Count) {
    StoreErrorAt(4, index, context);
    return Count;
  }

  TMOOMSObject* record = Items[index];
  if (Buckets != nullptr && BucketCount != 0 && record != nullptr && !Walking) {
    if (THashNode* node = Lookup != nullptr ? Lookup->Node(index) : nullptr) {
      const int bucket = HashID(record->ID);
      THashNode* previous = PrevOf(node);
      if (previous != nullptr) previous->Next = node->Next;
      else Buckets[bucket] = node->Next;
      if (node->Next != nullptr) PrevOf(node->Next) = previous;
      else Lookup->Tails[static_cast<std::size_t>(bucket)] = previous;
      Lookup->Erase(Lookup->FindSlot(Items, record->ID, LookupHash(record->ID)));
      Lookup->NodeAt[static_cast<std::size_t>(index)] = nullptr;
      FreeNode(node);
    }
  } else if (Buckets != nullptr && BucketCount != 0 && record != nullptr) {
    THashNode** link = &Buckets[HashID(record->ID)];
    while (*link != nullptr) {
      THashNode* node = *link;
      if (node->Index == index) {
        *link = node->Next;
        FreeNode(node);
        break;
      }
      link = &node->Next;
    }
  }
  if (record != nullptr) {
    record->Release();
    delete record;
  }
  Items[index] = nullptr;

  // While the gap closes, a moved record's old slot still holds it, so
  // IndexID finds the record's own node through it and rewrites its position.
  if (KeepOrder == 1) {
    for (int i = index; i < Count - 1; ++i) {
      Items[i] = Items[i + 1];
      Items[i]->Index -= 1;
      IndexID(Items[i]->ID, Items[i]->Index);
    }
  } else if (index < Count - 1) {
    Items[index] = Items[Count - 1];
    Items[index]->Index = index;
    IndexID(Items[index]->ID, index);
  }
  Count -= 1;
  Items[Count] = nullptr;
  return Count;
}

void TMOOMS3::Clear(int keepIndex) {
  // An empty store without index is left as it is: that is what the steps
  // below would leave.
  if (Count == 0 && Items == nullptr && Capacity == 0 && Buckets == nullptr && BucketCount == 0 && Lookup == nullptr &&
      !Walking)
    return;
  // The index is emptied first: the records then go without being unlinked
  // from it one by one (no record's Release looks at its store), and the
  // index ends as the removals would leave it.
  if (Count > 0 && Buckets != nullptr) EmptyChains();
  while (Count > 0) Remove(Count - 1, nullptr);
  // Most stores that are cleared or destroyed never held a record (the
  // embedded stores of every record): no free call for their null array,
  // since under AddressSanitizer each one records its caller's stack.
  if (Items != nullptr) std::free(Items);
  Items = nullptr;
  Capacity = 0;
  RebuildIndex(keepIndex != 0 ? BucketCount : 0);
}

void TMOOMS3::Reset(int bucketCount) {
  Clear(0);
  RebuildIndex(bucketCount);
}

void TMOOMS3::ReleaseSpare() {
  if (SpareBuckets != nullptr) std::free(SpareBuckets);
  delete SpareLookup;
  SpareBuckets = nullptr;
  SpareLookup = nullptr;
  SpareBucketCount = 0;
}

void TMOOMS3::EmptyChains() {
  // While the lookup mirrors the chains it has an entry for every node;
  // without entries there is no node to free.
  // The array and its size are read once: under UBSan every read of a
  // member of this polymorphic store is a dynamic-type check.
  const bool nodes = Walking || (Lookup != nullptr && Lookup->Used > 0);
  THashNode** const chains = Buckets;
  const int32_t chainCount = BucketCount;
  for (int b = 0; nodes && b < chainCount; ++b) {
    THashNode* node = chains[b];
    while (node != nullptr) {
      THashNode* next = node->Next;
      FreeNode(node);
      node = next;
    }
  }
  std::memset(chains, 0, static_cast<std::size_t>(chainCount) * sizeof(THashNode*));
  if (Lookup != nullptr) Lookup->Empty(static_cast<std::size_t>(chainCount));
}

void TMOOMS3::RebuildIndex(int bucketCount) {
  const int32_t wanted = bucketCount < 0 ? 0 : bucketCount;
  if (Buckets != nullptr) {
    // The array and the lookup are emptied and kept: for this index when it
    // has as many buckets, else for the next one that has.
    EmptyChains();
    if (wanted != BucketCount) {
      ReleaseSpare();
      SpareBuckets = Buckets;
      SpareBucketCount = BucketCount;
      SpareLookup = Lookup;
      Buckets = nullptr;
      Lookup = nullptr;
    }
  } else {
    DropLookup();
  }
  Walking = false;
  BucketCount = wanted;
  if (BucketCount == 0) return;
  if (Buckets == nullptr && SpareBuckets != nullptr && SpareBucketCount == BucketCount) {
    Buckets = SpareBuckets;
    Lookup = SpareLookup;
    SpareBuckets = nullptr;
    SpareLookup = nullptr;
    SpareBucketCount = 0;
  }
  if (Buckets == nullptr)
    Buckets = static_cast<THashNode**>(std::calloc(static_cast<std::size_t>(BucketCount), sizeof(THashNode*)));
  if (Buckets == nullptr) {
    BucketCount = 0;
    StoreError(5, nullptr, nullptr);
    return;
  }
  for (int i = 0; i < Count; ++i) IndexID(Items[i]->ID, i);
}

int TMOOMS3::AddBuffer(int bytes, const char* id, int owned) {
  const int index = Add(BufferPrototype, id, nullptr);
  if (index < 0) return -1;
  auto* buffer = static_cast<TMOOMSBuffer*>(Items[index]);
  void* data = bytes >= 0 ? std::malloc(bytes > 0 ? static_cast<std::size_t>(bytes) : 1u) : nullptr;
  if (data == nullptr) {
    // No block: the record would promise bytes it does not have.
    StoreError(5, nullptr, nullptr);
    Remove(index, nullptr);
    return -1;
  }
  buffer->Data = data;
  buffer->DataSize = bytes;
  buffer->Owned = owned;
  return index;
}

int TMOOMS3::AttachBuffer(void* data, int bytes, const char* id, int owned) {
  const int index = Add(BufferPrototype, id, nullptr);
  if (index < 0) return -1;
  auto* buffer = static_cast<TMOOMSBuffer*>(Items[index]);
  buffer->Data = data;
  buffer->DataSize = bytes;
  buffer->Owned = owned;
  return index;
}

// ---- Integer store -------------------------------------------------------------

int TIntMOOMS3::AddInt(int value) {
  const int index = Add(IntPrototype, nullptr, nullptr);
  if (index < 0) return -1;
  static_cast<TIntObject*>(Items[index])->Value = value;
  return index;
}

// The fallback is the shared prototype: callers only read it.
TMOOMSObject* TIntMOOMS3::OnStoreError(int) { return const_cast<TIntObject*>(&IntPrototype); }
