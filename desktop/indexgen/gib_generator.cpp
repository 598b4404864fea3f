// The lookup tables generator: country runs, then one walk over the index's entry pages in page order that groups
// area ids and postal codes and rewrites the slot bits, then the two group tables.
#include "desktop/indexgen/gib_generator.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/rid_file.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "desktop/indexgen/lookup_writers.h"
#include "foundation/file_pool.h"
#include "foundation/fsr_reader.h"
#include "foundation/fsr_writer.h"

namespace {

// The 8 MiB are shared by the area table, the postal table and the spatial index, which are read
// side by side during the walk.
constexpr uint32_t kPoolBytes = 0x800000;
constexpr uint16_t kPageSize = 8192;
constexpr int16_t kCollation = 3;
constexpr uint8_t kNoScrambling = 0;
constexpr uint16_t kKeyFields = 1;
// One type per field of Cookie2CountryRecord, so the list must change with that struct. The key is
// declared as type 4 here, while the C2Country_Code table it is copied from declares type 5.
constexpr int32_t kCountryTypes[] = {4, 3, 3};

using PostalCode = std::array<char, 16>;

// A group covers the cookies from first_cookie up to the one before the next group's first_cookie.
// A value's position in `values` is the slot stored in the index entries, so values must not be
// reordered or removed once a slot has been handed out.
template <typename Value>
struct ValueGroup {
  uint32_t first_cookie = 0;
  std::vector<Value> values;
};

// The slot of `value` in the last group: its index there, or a new one while the group has room, or slot 0 of a
// new group starting at `cookie`.
template <typename Value>
uint32_t SlotOf(std::vector<ValueGroup<Value>>& groups, const Value& value, uint32_t cookie) {
  // Needs a group to be present, since back() on an empty vector is undefined; the walk calls
  // StartGroup before its first lookup.
  ValueGroup<Value>& last = groups.back();
  const auto found = std::find(last.values.begin(), last.values.end(), value);
  if (found != last.values.end()) return static_cast<uint32_t>(found - last.values.begin());
  // Slots stay within 0 to 63 and so fit six bits. With 64 values held, a new value at cookie 900
  // opens a group with first_cookie 900 and gets slot 0. Values of the closed group are not
  // searched again and may be stored a second time.
  if (last.values.size() < gib::kMaxGroupValues) {
    last.values.push_back(value);
    return static_cast<uint32_t>(last.values.size() - 1);
  }
  ValueGroup<Value> group;
  group.first_cookie = cookie;
  group.values.reserve(gib::kMaxGroupValues);
  group.values.push_back(value);
  groups.push_back(std::move(group));
  return 0;
}

// Opens a group without a value, so the first SlotOf call after it puts its value into slot 0.
template <typename Value>
void StartGroup(std::vector<ValueGroup<Value>>& groups, uint32_t cookie) {
  groups.emplace_back();
  groups.back().first_cookie = cookie;
  groups.back().values.reserve(gib::kMaxGroupValues);
}

// A table of the lookup-table writers' layout, or closed.
template <typename Record>
bool OpenLookupTable(FsrFile& table, const std::string& path) {
  // The size test matters because CookieMerge copies sizeof(Record) bytes from each matching row.
  // A rejected table is closed, so a later IsOpen tells whether it can be used.
  const bool ok = table.Open(path.c_str()) &&
                  table.HasKeyFields(Record::kFieldTypes, static_cast<uint32_t>(std::size(Record::kFieldTypes))) &&
                  table.RecordSize() == sizeof(Record);
  if (!ok) table.Close();
  return ok;
}

// Walks a table sorted by cookie alongside increasing cookies: the first record of each asked cookie.
template <typename Record>
class CookieMerge {
 public:
  explicit CookieMerge(const FsrFile& table) : m_cursor(table.IsOpen() ? table.At(0) : FsrCursor()) {}
  // The record with this cookie, or null; cookies must be asked in increasing order.
  const Record* Find(uint32_t cookie) {
    while (m_cursor.IsValid() && Cookie() < cookie) m_cursor.Next();
    // The cursor stays on the larger record for a later call. With table cookies 5, 5, 9: Find(5)
    // gives the first 5, Find(6) passes both and gives null, and Find(9) still finds 9.
    if (!m_cursor.IsValid() || Cookie() != cookie) return nullptr;
    // The result points into this object, so the next successful Find overwrites it.
    std::memcpy(&m_record, m_cursor.Record(), sizeof m_record);
    return &m_record;
  }

 private:
  // Reads the first four bytes of the row, so Record must begin with its cookie, as C2AreaRecord
  // and C2PlzRecord do.
  uint32_t Cookie() const {
    uint32_t cookie = 0;
    std::memcpy(&cookie, m_cursor.Record(), sizeof cookie);
    return cookie;
  }
  FsrCursor m_cursor;
  Record m_record{};
};

}  // namespace

class GibGeneratorCore {
 public:
  GibGeneratorCore() : m_pool(FilePool::CreateWithBytes(kPoolBytes)), m_area(m_pool), m_plz(m_pool), m_rid(m_pool) {}

  // Must stay declared before the files: members are initialised in declaration order, and three
  // of the files take the pool in their constructors.
  FilePoolPtr m_pool;
  FsrFile m_area;
  FsrFile m_plz;
  FsrFile m_country;  // Read once front to back: its own pool without a cache.
  RidFile m_rid;
  std::string m_folder;
};

GibGenerator::GibGenerator(bool stamp_header)
    : m_core(std::make_unique<GibGeneratorCore>()), m_stamp_header(stamp_header) {}

GibGenerator::~GibGenerator() = default;

bool GibGenerator::Open(const char* rid_path) {
  if (rid_path == nullptr) return false;
  const std::string path(rid_path);
  const size_t separator = path.find_last_of("/\\");
  GibGeneratorCore& core = *m_core;
  core.m_folder = separator == std::string::npos ? path : path.substr(0, separator);
  // The result is dropped on purpose: without this table the walk gives each object an all-zero
  // postal code.
  OpenLookupTable<C2PlzRecord>(core.m_plz, core.m_folder + "\\C2PLZ.fsr");
  if (!OpenLookupTable<C2AreaRecord>(core.m_area, core.m_folder + "\\C2Area.fsr") ||
      !OpenLookupTable<C2CountryCodeRecord>(core.m_country, core.m_folder + "\\C2Country_Code.fsr")) {
    return false;
  }
  // Opened last, so an open index implies that the area and country tables are open too.
  // GenerateGibTables relies on this and does not test the country table.
  return core.m_rid.Open(path, false);
}

bool GibGenerator::GenerateGibTables(IProgressConsumer* progress) {
  GibGeneratorCore& core = *m_core;
  if (!core.m_area.IsOpen() || !core.m_rid.IsOpen()) return false;
  const auto info = [progress](const std::string& text) {
    if (progress != nullptr) progress->SetInfo(text);
  };
  info("");

  // The first record, then the last record of every run of equal codes.
  std::vector<gib::Cookie2CountryRecord> runs;
  gib::Cookie2CountryRecord first{};
  for (FsrCursor cursor = core.m_country.At(0); cursor.IsValid(); cursor.Next()) {
    gib::Cookie2CountryRecord record;
    // C2CountryCodeRecord and Cookie2CountryRecord both hold a 4-byte cookie and two 16-bit fields
    // in 8 bytes, so the row can be copied as it is.
    std::memcpy(&record, cursor.Record(), sizeof record);
    if (runs.empty()) {
      first = record;
    } else if (runs.back().country_code == record.country_code) {
      runs.pop_back();
    }
    runs.push_back(record);
  }
  // Cookies 1 to 5 with codes 49, 49, 49, 43, 43 leave the rows 3 and 5; putting the first record
  // in front gives 1, 3, 5. A table with a single record yields that record twice.
  if (!runs.empty()) runs.insert(runs.begin(), first);
  const std::string country_path = core.m_folder + "\\Cookie2Country.fsr";
  const bool country_ok = FsrWriter<gib::Cookie2CountryRecord>::Write(
      country_path.c_str(), gib::kDescription, kPageSize, kCollation, kNoScrambling, kCountryTypes,
      static_cast<uint16_t>(std::size(kCountryTypes)), kKeyFields, runs.begin(), runs.end());
  info("");

  std::vector<ValueGroup<int32_t>> area_groups;
  std::vector<ValueGroup<PostalCode>> plz_groups;
  // Both merges move forward only, so the walk below must keep its page-then-slot order and ask
  // for rising cookies.
  CookieMerge<C2AreaRecord> areas(core.m_area);
  CookieMerge<C2PlzRecord> postal_codes(core.m_plz);
  const PagedFilePtr& index = core.m_rid.File();
  const int32_t version = core.m_rid.Version();
  uint32_t entries = 0;
  uint32_t last_cookie = 0;
  for (uint32_t page_number = 1; page_number < core.m_rid.PageCount(); ++page_number) {
    const CachedPagePtr page = index->GetPage(page_number);
    if (!page || page->Data()[0] != rid::kEntryTag) continue;
    // The count comes from the page itself; the cap keeps the slot loop within the entries a page
    // can hold.
    const uint32_t count = std::min<uint32_t>(LoadU16(page->Data() + rid::kCountOffset), rid::kMaxEntries);
    for (uint32_t slot = 0; slot < count; ++slot) {
      const uint32_t cookie = rid::ObjectId(version, page_number, slot);
      if (entries == 0) {
        StartGroup(area_groups, cookie);
        StartGroup(plz_groups, cookie);
      }
      const C2AreaRecord* area = areas.Find(cookie);
      // An object without an area record takes the value 0, which occupies a slot like any other
      // area id.
      const uint32_t area_slot = SlotOf(area_groups, area != nullptr ? area->area_id : 0, cookie);
      PostalCode code{};
      if (const C2PlzRecord* plz = postal_codes.Find(cookie)) {
        // Copying stops at the terminator and leaves zeros behind it, because SlotOf compares all
        // 16 bytes and stray bytes would split equal codes into two slots.
        std::memcpy(code.data(), plz->postal_code, strnlen(plz->postal_code, code.size()));
      }
      const uint32_t plz_slot = SlotOf(plz_groups, code, cookie);
      uint8_t* entry = page->Data() + rid::kRecordsOffset + slot * rid::kEntrySize;
      // The mask keeps bits 0-1 and 14-31. Postal slot 3 and area slot 5 add 0x300 | 0x14 = 0x314;
      // two slots of 63 fill exactly the cleared bits, 0x3FFC.
      StoreU32(entry, (LoadU32(entry) & gib::kSlotBitsMask) | (plz_slot << 8) | (area_slot << 2));
      page->MarkDirty();
      last_cookie = cookie;
      if (++entries % gib::kProgressInterval == 0 && progress != nullptr) {
        progress->SetInfo(std::to_string(entries));
        // A cancel leaves before the stamp below, so the stage is written only after a complete
        // walk.
        if (progress->ShouldCancel()) return false;
      }
    }
  }

  if (m_stamp_header) core.m_rid.SetIndexStage(gib::kIndexStage);
  core.m_rid.Close();
  core.m_area.Close();
  core.m_plz.Close();
  // The sentinel: one above the last cookie, no values. A level without entries gets the sentinel alone, at 0.
  const uint32_t sentinel = entries == 0 ? 0 : last_cookie + 1;
  area_groups.push_back({sentinel, {}});
  plz_groups.push_back({sentinel, {}});

  const std::string area_path = core.m_folder + "\\Cookie2AreaId.fsr";
  info("Creating " + area_path + " ...");
  const bool area_ok = FsrWriter<gib::Cookie2AreaIdRecord>::WriteGroups(
      area_path.c_str(), gib::kDescription, kPageSize, kCollation, kNoScrambling, gib::kCookie2AreaIdTypes.data(),
      static_cast<uint16_t>(gib::kCookie2AreaIdTypes.size()), kKeyFields, area_groups.begin(), area_groups.end(),
      [](const ValueGroup<int32_t>& group, gib::Cookie2AreaIdRecord& record) {
        record.first_cookie = group.first_cookie;
        // SlotOf caps a group at 64 values, the length of area_ids, so this copy cannot overrun
        // the record.
        std::copy(group.values.begin(), group.values.end(), record.area_ids);
      });
  const std::string plz_path = core.m_folder + "\\Cookie2Plz.fsr";
  info("Creating " + plz_path + " ...");
  const bool plz_ok = FsrWriter<gib::Cookie2PlzRecord>::WriteGroups(
      plz_path.c_str(), gib::kDescription, kPageSize, kCollation, kNoScrambling, gib::kCookie2PlzTypes.data(),
      static_cast<uint16_t>(gib::kCookie2PlzTypes.size()), kKeyFields, plz_groups.begin(), plz_groups.end(),
      [](const ValueGroup<PostalCode>& group, gib::Cookie2PlzRecord& record) {
        record.first_cookie = group.first_cookie;
        for (size_t i = 0; i < group.values.size(); ++i) {
          std::memcpy(record.postal_codes[i], group.values[i].data(), group.values[i].size());
        }
      });
  return country_ok && area_ok && plz_ok;
}
