// Signposts of map objects: the records of a map's SignpostInfo.fsx for one object id, as the index-file set and
// the map-object handle hand them out (the handle asks when the object's attribute word says it has signposts).
// The route guidance reads them at junctions.
//
// Record (after its length word): i32 key (the object id) at 0, u32 value at 4, a 6-byte code at 8 (not
// terminated), the zero-terminated 8-bit sign text at 14. A record shorter than the 14 fixed bytes is passed
// over; a text without its zero byte ends at the record's end.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"
#include "foundation/fsx_file.h"

namespace signposts {
inline constexpr size_t kCodeSize = 6;
inline constexpr uint32_t kValueOffset = 4;
inline constexpr uint32_t kCodeOffset = 8;
inline constexpr uint32_t kTextOffset = 14;
}  // namespace signposts

// One signpost of an object. The desktop form keeps the sign text in 8 bits and the code as stored; the handheld
// form converts the text to UTF-16 and zeroes the code's bytes after its first zero byte. Both capitalise the text
// word by word.
template <class Char>
struct BasicSignpostEntry {
  uint32_t value = 0;
  std::array<char, signposts::kCodeSize> code{};  // 6 bounded bytes, not terminated
  std::basic_string<Char> text;

  // The code up to its first zero byte, at most 6 characters.
  std::string CodeText() const;
};

using NarrowSignpostEntry = BasicSignpostEntry<char>;
using WideSignpostEntry = BasicSignpostEntry<char16_t>;
// The form this build of the engine hands out.
using SignpostEntry = BasicSignpostEntry<EngineChar>;

// Empties `list`, then appends one entry per record of the id in file order (the run of records with that key,
// also across pages). True when the list is not empty. A closed table gives an empty list.
template <class Char>
bool ReadSignposts(const FsxFile& table, int32_t id, std::vector<BasicSignpostEntry<Char>>& list);

extern template struct BasicSignpostEntry<char>;
extern template struct BasicSignpostEntry<char16_t>;
extern template bool ReadSignposts(const FsxFile&, int32_t, std::vector<NarrowSignpostEntry>&);
extern template bool ReadSignposts(const FsxFile&, int32_t, std::vector<WideSignpostEntry>&);
