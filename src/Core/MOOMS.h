// The object store: the one keyed container of the viewer, and the string
// store built on it.
//
// A store owns heap records, each a copy of a prototype record made by Add
// (a virtual Clone, then the copy's OnAdded), kept in insertion positions and
// optionally indexed by their string ID through a hash index whose bucket
// count the owner sets with Reset. Failed accesses show a "ZQ Core Message"
// box and answer with a neutral result (-1, null, or the fallback record of
// OnStoreError). Records stay at one address while they are in the store;
// their positions change when other records are removed.
//
// Beside the hash chains the store keeps a lookup of its own (ID to
// position, the chain node of each position, each node's predecessor and
// each chain's tail), so that Find, Add, Remove and IndexID take constant
// time while the chains keep exactly the nodes, order and positions that
// walking them would give. The IDs of stored records change only through
// IndexID; should a call leave the chains in a state the lookup cannot
// mirror (a record renamed while another node holds its position), the
// store walks the chains until the next RebuildIndex.
#pragma once

#include <cstdint>
#include <cstring>
#include <new>

// The base of every record.
class TMOOMSObject {
 public:
  constexpr TMOOMSObject() = default;
  TMOOMSObject(const TMOOMSObject&) = default;
  TMOOMSObject& operator=(const TMOOMSObject&) = default;
  virtual ~TMOOMSObject() = default;

  // Runs just before the store frees the record; records that own memory
  // free it here. The base sets Size to 0.
  virtual void Release();
  // Runs right after the prototype was copied into a new record; records
  // that embed stores or buffers detach them from the prototype here.
  virtual void OnAdded() {}
  // A heap copy of this record of its own kind (copy construction).
  virtual TMOOMSObject* Clone() const { return new TMOOMSObject(*this); }

  int32_t Size = sizeof(TMOOMSObject);  // each kind sets its own size
  int32_t Index = 0;                    // position in the store, kept up to date by it
  char ID[64] = {};                     // at most 63 characters; empty = none
};

struct THashNode {
  int32_t Index;
  THashNode* Next;
};

class TMOOMS3 {
 public:
  TMOOMS3();
  // A copy of a store is empty, keeps KeepOrder and has no index: records
  // and index nodes are never shared.
  TMOOMS3(const TMOOMS3& other);
  TMOOMS3& operator=(const TMOOMS3&) = delete;
  virtual ~TMOOMS3();

  // Index of the new copy of prototype, or -1 (duplicate or too long ID:
  // their own boxes). Without an id a store with an index generates one.
  int Add(const TMOOMSObject& prototype, const char* id = nullptr, const char* context = nullptr);
  // Removes the record at index; returns the new Count.
  int Remove(int index, const char* context = nullptr);
  // The record at index, or (after the store's message) OnStoreError(code);
  // with quiet not null, failures return null silently.
  TMOOMSObject* GetAt(int index, const char* quiet = nullptr, const char* context = nullptr);
  // The record with that ID, or null; a hit moves one step to its chain's head.
  TMOOMSObject* Find(const char* id, const char* context = nullptr);
  void Clear(int keepIndex);
  void Reset(int bucketCount);
  void RebuildIndex(int bucketCount);
  // Until the next RebuildIndex the chains alone answer Find, Add, Remove
  // and IndexID, with the same results and no side lookup: for a store that
  // is known to stay small, where a walk costs less than the lookup's set-up.
  void IndexByChains();
  // Copies id into record index's ID and enters it into the index.
  void IndexID(const char* id, int index);
  int HashID(const char* id);
  virtual TMOOMSObject* OnStoreError(int code);
  void StoreError(int code, const char* what, const char* context);
  void StoreErrorAt(int code, int n, const char* context);

  // Buffer records (TMOOMSBuffer): a new block of bytes (freed with the
  // record only when owned is not 0), or the caller's data attached as it
  // is. The index, or -1 (also when the block cannot be had).
  int AddBuffer(int bytes, const char* id, int owned);
  int AttachBuffer(void* data, int bytes, const char* id, int owned);

  int32_t KeepOrder = 0;
  TMOOMSObject NullObject;
  TMOOMSObject** Items = nullptr;
  int32_t Count = 0;
  THashNode** Buckets = nullptr;
  int32_t BucketCount = 0;

 private:
  struct TIdLookup;
  // The side lookup of the index; made with the first node, dropped with
  // the index. Null while there is no node, or once it stopped mirroring
  // the chains (Walking).
  TIdLookup* Lookup = nullptr;
  int32_t Capacity = 0;  // slots allocated in Items (spare room beyond Count)
  bool Walking = false;  // the chains alone answer, until the next RebuildIndex
  // The emptied bucket array and lookup of the index last dropped, for the
  // next index of as many buckets (a store emptied and set up again).
  THashNode** SpareBuckets = nullptr;
  int32_t SpareBucketCount = 0;
  TIdLookup* SpareLookup = nullptr;
  void ReleaseSpare();

  THashNode* NewNode(int32_t index);
  // Frees every node and empties the bucket array and the lookup (both
  // kept); for a store with a bucket array.
  void EmptyChains();
  void DropLookup();
  void StopMirroring();
};

class TIntObject : public TMOOMSObject {
 public:
  constexpr TIntObject() { Size = sizeof(TIntObject); }
  TMOOMSObject* Clone() const override { return new TIntObject(*this); }
  int32_t Value = 0;
};

class TMOOMSBuffer : public TMOOMSObject {
 public:
  constexpr TMOOMSBuffer() { Size = sizeof(TMOOMSBuffer); }
  // A copy never owns the original's block: it starts as OnAdded leaves it.
  TMOOMSBuffer(const TMOOMSBuffer& other);
  TMOOMSBuffer& operator=(const TMOOMSBuffer&) = delete;
  ~TMOOMSBuffer() override;
  TMOOMSObject* Clone() const override { return new TMOOMSBuffer(*this); }
  void Release() override;
  void OnAdded() override;
  // Frees an owned block, then a new owned block of bytes bytes; null (and
  // no block) for a negative size or when memory runs out.
  void* Alloc(int bytes);

  void* Data = nullptr;
  int32_t DataSize = 0;  // bytes
  int32_t Owned = 0;
};

class TStringObject : public TMOOMSObject {
 public:
  constexpr TStringObject() { Size = sizeof(TStringObject); }
  TStringObject(const TStringObject& other);
  TStringObject& operator=(const TStringObject&) = delete;
  ~TStringObject() override;
  TMOOMSObject* Clone() const override { return new TStringObject(*this); }
  void Release() override;
  char* Text = nullptr;  // heap, owned
};

class TIntMOOMS3 : public TMOOMS3 {
 public:
  using TMOOMS3::TMOOMS3;
  int AddInt(int value);
  TMOOMSObject* OnStoreError(int code) override;
};

class TStringMOOMS3 : public TMOOMS3 {
 public:
  TStringMOOMS3();
  TStringMOOMS3(const TStringMOOMS3& other) : TMOOMS3(other) {}
  ~TStringMOOMS3() override;
  // Appends a copy of text; a null text shows "No text specified!" and ends
  // the program.
  int AddString(const char* text);
  // The text of the record with that ID, or null (with a box unless quiet).
  const char* GetString(const char* id, int quiet);
  TMOOMSObject* OnStoreError(int code) override;
};

// The records of a store read as the kind T they all are (a store holds
// copies of one prototype), in store order: a typed view instead of casts of
// Items[i]. It holds no records; it is as valid as the store is unchanged.
template <class T>
class TStoreView {
 public:
  explicit TStoreView(const TMOOMS3& store) : Store(&store) {}
  int Count() const { return Store->Count; }
  T& operator[](int i) const { return *static_cast<T*>(Store->Items[i]); }

  class iterator {
   public:
    iterator(TMOOMSObject* const* at) : At(at) {}
    T& operator*() const { return *static_cast<T*>(*At); }
    iterator& operator++() {
      ++At;
      return *this;
    }
    bool operator!=(const iterator& other) const { return At != other.At; }

   private:
    TMOOMSObject* const* At;
  };
  iterator begin() const { return iterator(Store->Items); }
  iterator end() const { return iterator(Store->Items + Store->Count); }

 private:
  const TMOOMS3* Store;
};

// The constant prototypes of the plain record kinds; constant-initialised,
// so they are ready before any other global is built.
extern const TIntObject IntPrototype;
extern const TMOOMSBuffer BufferPrototype;
extern const TStringObject StringPrototype;

// Puts a record back to what T(args...) constructs: rebuilt in place, unless
// it already holds exactly that, byte for byte, compared with fresh (a new
// record of that construction). A new record owns no memory and points
// nowhere, so neither does one equal to it; the global prototypes are reset
// so at every start state without paying for their embedded stores.
template <class T, class... Args>
void RebuildRecord(T& record, const T& fresh, Args... args) {
  if (std::memcmp(static_cast<const void*>(&record), static_cast<const void*>(&fresh), sizeof(T)) == 0) return;
  record.~T();
  new (&record) T(args...);
}

// The generator of record IDs: state = state * 214013 + 2531011, result =
// bits 16..30; one state for all stores, 1 at start.
int NextGeneratorValue();
void ResetIdGenerator();
