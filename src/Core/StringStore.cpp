/*
 * Keeps C strings as records in a MOOMS store: AddString puts a heap copy of the text in a new
 * record and answers its index, while GetString looks a record up by ID and hands out the stored
 * pointer itself.
 */
#include "Core/MOOMS.h"

#include "Diagnostics/Diagnostics.h"

#include <cstdlib>
#include <cstring>

TStringMOOMS3::TStringMOOMS3() { Reset(0); }

TStringMOOMS3::~TStringMOOMS3() { Clear(0); }

int TStringMOOMS3::AddString(const char* text) {
  if (text == nullptr) {
    CoreMessageBox(JoinStr("No text specified!|"));
    std::exit(0);
  }
  const int index = Add(StringPrototype, nullptr, nullptr);
  if (index < 0) return -1;
  auto* record = static_cast<TStringObject*>(Items[index]);
  std::free(record->Text);
  const std::size_t length = std::strlen(text);
  record->Text = static_cast<char*>(std::malloc(length + 1));
  if (record->Text == nullptr) {
    // Without its copy the record is taken out again, so a failed add leaves no entry with a null
    // text.
    StoreError(5, nullptr, nullptr);
    Remove(index, nullptr);
    return -1;
  }
  std::memcpy(record->Text, text, length + 1);
  return index;
}

// quiet silences only the failed lookup; a null or empty id is reported regardless.
const char* TStringMOOMS3::GetString(const char* id, int quiet) {
  if (id == nullptr || id[0] == '\0') {
    CoreMessageBox("Got request on NULL id!");
    return nullptr;
  }
  if (auto* record = static_cast<TStringObject*>(Find(id, nullptr))) return record->Text;
  if (quiet == 0) CoreMessageBox(JoinStr("Returning NULL for ", id, " in TStringMOOMS3::GetString()", "|"));
  return nullptr;
}

// The fallback is the shared prototype, whose Text is null; callers only
// read it.
TMOOMSObject* TStringMOOMS3::OnStoreError(int) { return const_cast<TStringObject*>(&StringPrototype); }
