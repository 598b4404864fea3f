// GibGenerator: the cookie tables of an extract's first level. From the intermediate tables C2Area.fsr, C2PLZ.fsr
// and C2Country_Code.fsr and the level's spatial index it writes Cookie2Country.fsr (the first record and the last
// record of every run of equal country codes), Cookie2AreaId.fsr and Cookie2Plz.fsr (one record per group of
// consecutive objects with at most 64 distinct values, then a sentinel one above the last cookie), and stores each
// object's area and postal slot in bits 2-7 and 8-13 of its index entry's flags word. The export job runs it once
// after compiling all levels; the engines of both builds read the tables.
//
// Calling order: construct, Open, GenerateGibTables only when Open succeeded, destroy (once each).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "foundation/progress_consumer.h"

namespace gib {

constexpr uint32_t kMaxGroupValues = 64;
constexpr uint32_t kProgressInterval = 1000;  // Entries between progress texts and cancel polls.
constexpr uint32_t kIndexStage = 14;           // Written into the index header when stamping.
constexpr uint32_t kSlotBitsMask = 0xFFFFC003;
constexpr char kDescription[] = "File created by FsrGen";

#pragma pack(push, 1)
struct Cookie2CountryRecord {
  int32_t cookie;
  uint16_t country_code;
  uint16_t reserved;
};
struct Cookie2AreaIdRecord {
  uint32_t first_cookie;
  int32_t area_ids[kMaxGroupValues];
};
struct Cookie2PlzRecord {
  uint32_t first_cookie;
  char postal_codes[kMaxGroupValues][16];
};
#pragma pack(pop)
static_assert(sizeof(Cookie2CountryRecord) == 8 && sizeof(Cookie2AreaIdRecord) == 260 &&
              sizeof(Cookie2PlzRecord) == 1028);

// FSR field types of the group tables: the first cookie (unsigned), then 64 slots of the given type.
template <int32_t kSlotType>
constexpr std::array<int32_t, kMaxGroupValues + 1> GroupFieldTypes() {
  std::array<int32_t, kMaxGroupValues + 1> types{};
  types[0] = 5;
  for (size_t i = 1; i < types.size(); ++i) types[i] = kSlotType;
  return types;
}
constexpr auto kCookie2AreaIdTypes = GroupFieldTypes<4>();  // Signed 32-bit area ids (offsets after the rebuild).
constexpr auto kCookie2PlzTypes = GroupFieldTypes<9>();     // 16-byte texts.

}  // namespace gib

class GibGeneratorCore;

class GibGenerator {
 public:
  // `stamp_header`: the generation ends by writing 14 into the index header word at byte 28.
  explicit GibGenerator(bool stamp_header);
  // Closes what is still open; the spatial index with its rewritten pages written back.
  ~GibGenerator();
  GibGenerator(const GibGenerator&) = delete;
  GibGenerator& operator=(const GibGenerator&) = delete;

  // Opens the tables beside `rid_path` (the folder is the path up to its last '\' or '/'), then the spatial index
  // for update. True when C2Area.fsr, C2Country_Code.fsr and the index are open; C2PLZ.fsr is optional. Tables of
  // another layout than the lookup-table writers' count as missing.
  bool Open(const char* rid_path);
  // Writes the three tables and the slots, reporting through `progress` when given. True when every table was
  // written. False without touching anything when Open did not succeed; false after a cancel (the group tables
  // then stay as they were) or when a table could not be written (a Cookie2Country.fsr failure included: the
  // extract would lack it).
  bool GenerateGibTables(IProgressConsumer* progress);

 private:
  std::unique_ptr<GibGeneratorCore> m_core;
  bool m_stamp_header;
};
