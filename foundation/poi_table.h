// The enciphered point-of-interest tables both programs share: the handheld's category files and the desktop's
// type tables hold the same records. A table is Windows-1252 text "name|first|second#" per record, padded with zero
// bytes to whole 8-byte blocks and enciphered with Blowfish in code book mode (zero start value) under the
// installation's key (foundation/poi_key.h). Readers decipher first (DecipherPoiFile) and parse the plain bytes
// here; writers (the test tools, the export tool) write here, so both sides agree on one format.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "foundation/poi_key.h"

struct PoiRecord {
  std::string name;  // Windows-1252, 1 to kMaxPoiNameBytes bytes, without '#', '|' or a zero byte
  int32_t first = 0;   // at least -1
  int32_t second = 0;  // at least -1

  bool operator==(const PoiRecord&) const = default;
};

// Longer names are cut to this many bytes: the readers' name buffers hold 63 characters and a terminator.
constexpr size_t kMaxPoiNameBytes = 63;

enum class PoiSkipReason : int32_t {
  kFieldCount = 0,     // not exactly three fields
  kBadNumber,          // a number field that is not an optional '-' and digits within 32 bits
  kNumberBelowMinusOne,
};
const char* PoiSkipReasonText(PoiSkipReason reason);

struct PoiSkippedPiece {
  size_t piece = 0;   // index of the piece between '#' separators, from 0
  size_t offset = 0;  // byte offset of the piece in the table
  PoiSkipReason reason = PoiSkipReason::kFieldCount;

  bool operator==(const PoiSkippedPiece&) const = default;
};

struct PoiTable {
  std::vector<PoiRecord> records;
  std::vector<PoiSkippedPiece> skipped;
};

// Parses deciphered table bytes. Pieces are split at '#' and fields at '|', a run of '|' counting as one
// separator (so a leading or trailing '|' adds no field). A piece with three fields whose two numbers are at least
// -1 becomes a record; any other piece is skipped with its reason. The list ends at an empty piece, at a zero byte
// (the padding) or at the end of the bytes; a last piece without '#' counts as a piece. Never reads outside `bytes`.
PoiTable ParsePoiTable(const uint8_t* bytes, size_t size);
PoiTable ParsePoiTable(const std::vector<uint8_t>& bytes);

// Writes the records as an enciphered table. Nothing when a record would not read back as written: an empty name,
// one longer than kMaxPoiNameBytes or holding '#', '|' or a zero byte, or a number below -1.
std::optional<std::vector<uint8_t>> WritePoiTable(const std::vector<PoiRecord>& records, const PoiKey& key);
