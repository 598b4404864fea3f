// Id files: keyed lists of 32-bit ids ({u32 key, u32 n, n x u32 values} repeated, little-endian, nothing before the
// first record or after the last). The index generators write them and the index file set reads them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

using IdFileMap = std::map<uint32_t, std::vector<uint32_t>>;

// Clears `ids`, then reads the file's records in order; a key already present keeps its first list. True when the
// file ends exactly at a record boundary (an empty file too); false when it cannot be opened or a record is cut
// short or claims more values than the file still holds. On false the records read before the fault stay in `ids`.
bool ReadIdFile(const std::string& name, IdFileMap& ids);

// The same over bytes in memory (the reader above and the fuzz target share it).
bool ParseIdFile(const uint8_t* data, size_t size, IdFileMap& ids);

// The file bytes of `ids`, in key order.
std::vector<uint8_t> EncodeIdFile(const IdFileMap& ids);
// Writes `ids` under a temporary name and renames it over `name`; on failure the old file stays as it was.
bool WriteIdFile(const std::string& name, const IdFileMap& ids);
