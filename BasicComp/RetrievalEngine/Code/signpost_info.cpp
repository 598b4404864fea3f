// Reading an object's signpost records into entries of either text form.
#include "BasicComp/RetrievalEngine/Code/signpost_info.h"

#include <algorithm>
#include <cstring>

#include "BasicComp/RetrievalEngine/Code/name_search_key.h"
#include "foundation/fsr_format.h"
#include "platform/kernel/codepage.h"

namespace {

// The sign text: from byte 14 to its zero byte or the record's end.
std::string SignText(const RecordRef& ref) {
  const char* text = reinterpret_cast<const char*>(ref.Record() + signposts::kTextOffset);
  // The subtraction is unsigned, so the record must have at least kTextOffset bytes; ReadSignposts
  // passes over shorter ones before it gets here. A record of exactly 14 bytes leaves a room of 0
  // and gives an empty text.
  const size_t room = ref.Length() - signposts::kTextOffset;
  return std::string(text, strnlen(text, room));
}

void FillEntry(const RecordRef& ref, NarrowSignpostEntry& entry) {
  std::memcpy(entry.code.data(), ref.Record() + signposts::kCodeOffset, signposts::kCodeSize);
  entry.text = SignText(ref);
  CapitaliseName(entry.text);
}

void FillEntry(const RecordRef& ref, WideSignpostEntry& entry) {
  // Copied as strncpy copies: the bytes after the first zero byte become zero.
  const char* code = reinterpret_cast<const char*>(ref.Record() + signposts::kCodeOffset);
  const size_t used = strnlen(code, signposts::kCodeSize);
  // The entry's code array starts zeroed by its member initialiser, so the bytes after the used
  // ones need no writing. That holds for a fresh entry, as ReadSignposts passes; a reused one
  // would keep old bytes.
  std::copy(code, code + used, entry.code.begin());
  entry.text = platform::Cp1252ToUtf16(SignText(ref));
  CapitaliseName(entry.text);
}

}  // namespace

template <class Char>
std::string BasicSignpostEntry<Char>::CodeText() const {
  return std::string(code.data(), strnlen(code.data(), code.size()));
}

template <class Char>
bool ReadSignposts(const FsxFile& table, int32_t id, std::vector<BasicSignpostEntry<Char>>& list) {
  list.clear();
  if (!table.IsOpen()) return false;
  uint8_t key[4];
  StoreU32(key, static_cast<uint32_t>(id));
  for (RecordRef ref = table.Find({key, sizeof(key)}, false); ref.IsValid(); ref.Next()) {
    // Without this check the text's room would wrap to a huge size for a record of, say, 10 bytes.
    if (ref.Length() < signposts::kTextOffset) continue;
    BasicSignpostEntry<Char> entry;
    entry.value = LoadU32(ref.Record() + signposts::kValueOffset);
    FillEntry(ref, entry);
    list.push_back(std::move(entry));
  }
  // A table whose matching records are all too short also answers false.
  return !list.empty();
}

// The template bodies live in this file, so a further character type needs its own instantiations
// here and the extern lines in the header.
template struct BasicSignpostEntry<char>;
template struct BasicSignpostEntry<char16_t>;
template bool ReadSignposts(const FsxFile&, int32_t, std::vector<NarrowSignpostEntry>&);
template bool ReadSignposts(const FsxFile&, int32_t, std::vector<WideSignpostEntry>&);
