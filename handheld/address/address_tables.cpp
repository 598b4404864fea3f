// AddressTableSet: the description, the archives and the fourteen lazily opened tables of an address database.
#include "handheld/address/address_tables.h"

#include <utility>

#include "foundation/ini_file.h"
#include "handheld/frame/data_folders.h"

namespace server {

namespace {

// One row for each table: its own file name, which is also its key in DATABASE.TXT, and the field
// layouts accepted for it.
struct TableInfo {
  const char16_t* file;
  std::vector<FieldTypes> layouts;
};

// Field type codes: 2 short, 3 unsigned short, 4 int, 5 unsigned int, 6 float, 9 text of 16 bytes, 11 of 64.
const std::array<TableInfo, kAddressTableCount>& Tables() {
  // The rows must stand in the order of AddressTable, because the enum value is the index into
  // this array. The array is static, so the references that Layouts hands out stay valid.
  static const std::array<TableInfo, kAddressTableCount> tables = {{
      {u"XO_AN.fsr", {{4, 9, 4, 4}, {4, 9, 2, 4}, {4, 9, 4}}},
      {u"XO_I.fsr", {{4, 4, 4, 4, 4, 4, 4, 4, 4}, {4, 4, 4, 4, 2, 4, 4, 4, 4}}},
      {u"XO_PN.fsr", {{9, 9, 4, 4}, {9, 9, 2, 4}, {9, 9, 4}}},
      {u"XO_AT.fsr", {{4, 4, 9, 4, 4}, {4, 2, 9, 2, 4}, {4, 4, 9, 4}}},
      {u"U2S.fsr", {{4, 4}}},
      {u"AllCitiesByName.fsr", {{11, 4, 4, 3}}},
      {u"AllCitiesByCountry.fsr", {{3, 11, 4, 4, 3}}},
      {u"PLZes.fsr", {{9}, {9, 6, 6, 6, 6}, {3, 9, 6, 6, 6, 6}}},
      {u"EuroName.fsr", {{4, 11}}},
      {u"EAreaI.fsr", {{4, 4, 11}, {4, 4, 11, 4, 6, 6, 6, 6}}},
      {u"ETypeI.fsr", {{2, 2, 11}}},
      {u"SCoords.fsr", {{4, 6, 6}}},
      {u"S2U.fsr", {{4, 4, 4}}},
      {u"HouseNumbers.fsr", {{5, 5, 9, 9}}},
  }};
  return tables;
}

// A value of DATABASE.TXT names a file inside the database folder only when it is relative and does not climb.
bool IsSafeRelativePath(const std::u16string& value) {
  if (value.empty() || value.size() > AddressTableSet::kMaxTableValue) return false;
  if (value[0] == u'\\' || value[0] == u'/') return false;
  // A colon anywhere is refused, which covers both "C:\x.fsr" and the drive-relative "C:x.fsr".
  if (value.find(u':') != std::u16string::npos) return false;
  size_t start = 0;
  // The value is cut at either kind of separator and each part is tested. "sub\index.fsr" gives
  // "sub" and "index.fsr" and passes; "a\..\b" fails at its second part. A name that merely starts
  // with two dots is allowed.
  while (start <= value.size()) {
    size_t end = value.find_first_of(u"\\/", start);
    if (end == std::u16string::npos) end = value.size();
    const std::u16string_view part(value.data() + start, end - start);
    if (part == u"..") return false;
    start = end + 1;
  }
  // A trailing separator would name a folder, not a file.
  const char16_t last = value.back();
  return last != u'\\' && last != u'/';
}

}  // namespace

AddressTableSet::AddressTableSet(FilePoolPtr pool) : m_pool(std::move(pool)) {
  for (uint32_t i = 0; i < kAddressTableCount; ++i) {
    const auto table = static_cast<AddressTable>(i);
    // The callbacks hold this set's address and ask for the path only when the table opens, so a
    // table follows the description of the latest Open. The set must therefore stay where it was
    // built.
    m_tables[i] = std::make_unique<DatasetTable>(
        m_pool, [this, table]() { return TablePath(table); }, [this]() { return HasMountedArchives(); },
        Tables()[i].layouts);
  }
}

AddressTableSet::~AddressTableSet() { Close(); }

const char16_t* AddressTableSet::FileName(AddressTable table) { return Tables()[static_cast<uint32_t>(table)].file; }

const std::vector<FieldTypes>& AddressTableSet::Layouts(AddressTable table) {
  return Tables()[static_cast<uint32_t>(table)].layouts;
}

bool AddressTableSet::Open(const std::u16string& folder, const std::u16string& section) {
  CountedLockGuard guard(m_lock);
  // TablePath puts its own separator between folder and value, so one at the end is dropped here.
  const std::u16string base = WithoutTrailingSeparator(folder);
  // New archives of the folder are mounted even when the set is open already.
  if (!base.empty() && MountFolderArchives(m_session, base.c_str())) {
    m_mount_point = base;
    // The release store pairs with the acquire load in HasMountedArchives, which tables call
    // without the set's lock.
    m_mounted.store(true, std::memory_order_release);
  }
  // The set's lock is held from this test to the writes below, so two calls of Open cannot both
  // find the set closed.
  if (IsOpen()) return false;
  const std::u16string description = base.empty() ? std::u16string() : FindFirstMatch(base, u"DATABASE.TXT");
  // Folder, section and path change under one lock, so a table opening meanwhile does not see a
  // mix of old and new.
  CountedLockGuard description_guard(m_description_lock);
  m_folder = base;
  m_section = section;
  m_description_path = description;
  m_unknown_name = u"?";
  if (!description.empty()) {
    m_unknown_name =
        IniFile::ReadString(u"Database", u"Unknown Name Representation", description.c_str(), u"?");
  }
  return !m_description_path.empty();
}

bool AddressTableSet::IsOpen() const {
  CountedLockGuard guard(m_description_lock);
  return !m_description_path.empty();
}

void AddressTableSet::Close() {
  CountedLockGuard guard(m_lock);
  // Unmounting does not depend on IsOpen, because Open can mount archives and then find no
  // DATABASE.TXT.
  if (!m_mount_point.empty()) {
    m_session.UnmountAll();
    m_mount_point.clear();
    m_mounted.store(false, std::memory_order_release);
  }
  if (!IsOpen()) return;
  // The tables close before the description's lock is taken. A table holds its own lock while it
  // asks for its path, so the reverse order could deadlock.
  for (const auto& table : m_tables) table->Close();
  CountedLockGuard description_guard(m_description_lock);
  // The empty path alone marks the set as closed; folder, section and unknown name keep their
  // values until the next Open.
  m_description_path.clear();
}

bool AddressTableSet::HasMountedArchives() const { return m_mounted.load(std::memory_order_acquire); }

DatasetTable& AddressTableSet::Table(AddressTable table) {
  return m_tables[static_cast<uint32_t>(table)]->Open();
}

// IsOpen is tested first, so a closed set does not try to open the table and record it as absent.
bool AddressTableSet::Has(AddressTable table) { return IsOpen() && Table(table).IsAvailable(); }

std::u16string AddressTableSet::TableValue(AddressTable table) const {
  const char16_t* name = FileName(table);
  std::u16string description;
  std::u16string section;
  {
    // The strings are copied under the lock and the file is read after it is released.
    CountedLockGuard guard(m_description_lock);
    description = m_description_path;
    section = m_section.empty() ? u"Default" : m_section;
  }
  if (description.empty()) return name;
  // The table's own name is the default, so a missing key and a refused value end in the same
  // path.
  std::u16string value = IniFile::ReadString(section.c_str(), name, description.c_str(), name);
  return IsSafeRelativePath(value) ? value : std::u16string(name);
}

std::u16string AddressTableSet::TablePath(AddressTable table) const {
  // TableValue takes the description's lock itself, so it runs before the lock is taken here.
  const std::u16string value = TableValue(table);
  CountedLockGuard guard(m_description_lock);
  return m_folder + u"\\" + value;
}

// Returns a copy, since a later Open may replace the string.
std::u16string AddressTableSet::UnknownName() const {
  CountedLockGuard guard(m_description_lock);
  return m_unknown_name;
}

}  // namespace server
