// Remapping of a coarser level's spatial index to the objects of the extract's level 0: every entry's object word
// (the object's key in the base map) is replaced by the object's position number in level 0, looked up in the
// S2C table that level 0's finalisation wrote. The level compile driver runs it for every level after the first.
#pragma once

#include <cstdint>
#include <string>

// Header state word of an index whose entries were remapped.
constexpr uint32_t kRemappedIndexState = 4;

// True for the object codes whose entries name a level-0 object: codes up to 1099 and 1400 to 1420. Entries of
// every other code get the object word 0.
bool IsRemappedCode(uint16_t code);

// Rewrites the index `index_path` (".rid" appended unless its extension is "rid" or "RID") in place through the
// table `s2c_path`: a remapped entry whose key the table holds gets the table's position number, any other entry
// 0; then the header state word becomes 4. False, with the index untouched, when the index is missing or its
// header is refused, or when the table does not open.
bool MapRidThroughS2C(const std::string& index_path, const std::string& s2c_path);
