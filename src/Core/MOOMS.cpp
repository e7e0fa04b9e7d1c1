#include "Core/MOOMS.h"

#include "Diagnostics/Diagnostics.h"
#include "Math/ZQMath.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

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

// Copies at most 63 characters of text into a record's ID.
void CopyId(char (&field)[64], const char* text) {
  if (text == field) return;
  std::size_t length = std::strlen(text);
  if (length > sizeof field - 1) length = sizeof field - 1;
  std::memmove(field, text, length);
  field[length] = '\0';
}

}  // namespace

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

TStringObject::~TStringObject() { std::free(Text); }

void TStringObject::Release() {
  std::free(Text);
  Text = nullptr;
}

// ---- The store -----------------------------------------------------------------

TMOOMS3::TMOOMS3() = default;

TMOOMS3::TMOOMS3(const TMOOMS3& other) : KeepOrder(other.KeepOrder) {}

TMOOMS3::~TMOOMS3() { Clear(0); }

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
  CopyId(record->ID, id);
  // From here on the record's own (possibly shortened) ID is the key, so
  // that the node lands in the bucket that Find and Remove look in.
  const char* key = record->ID;
  if (Buckets == nullptr || BucketCount == 0) {
    StoreError(7, key, nullptr);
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
  auto* node = new (std::nothrow) THashNode{index, nullptr};
  if (node == nullptr) {
    StoreError(5, key, nullptr);
    return;
  }
  *link = node;
}

TMOOMSObject* TMOOMS3::Find(const char* id, const char*) {
  if (id == nullptr || id[0] == '\0') return nullptr;
  if (Buckets == nullptr || BucketCount == 0) {
    StoreError(7, id, nullptr);
    return nullptr;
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
  if (Buckets != nullptr && BucketCount != 0 && record != nullptr) {
    THashNode** link = &Buckets[HashID(record->ID)];
    while (*link != nullptr) {
      THashNode* node = *link;
      if (node->Index == index) {
        *link = node->Next;
        delete node;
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
  while (Count > 0) Remove(Count - 1, nullptr);
  std::free(Items);
  Items = nullptr;
  Capacity = 0;
  const int32_t buckets = BucketCount;
  RebuildIndex(0);
  if (keepIndex != 0) RebuildIndex(buckets);
}

void TMOOMS3::Reset(int bucketCount) {
  Clear(0);
  RebuildIndex(bucketCount);
}

void TMOOMS3::RebuildIndex(int bucketCount) {
  if (Buckets != nullptr) {
    for (int b = 0; b < BucketCount; ++b) {
      THashNode* node = Buckets[b];
      while (node != nullptr) {
        THashNode* next = node->Next;
        delete node;
        node = next;
      }
    }
    std::free(Buckets);
    Buckets = nullptr;
  }
  BucketCount = bucketCount < 0 ? 0 : bucketCount;
  if (BucketCount == 0) return;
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
