// The TMC table set and its location and event readers.

#include "handheld/traffic/tmc_tables.h"

#include <algorithm>
#include <new>
#include <set>

#include "routing/network/element_reference.h"

namespace traffic {

namespace {

// Opens the eleven lookup tables behind traffic messages and reads locations and events from them
// by key. TmcTableSet mounts the archives, opens the tables as plain files or from the archives,
// and remembers which field layout each one matched. GetLocation and GetEvent check that the key
// exists and hand out readers that keep the key and a counted pointer to the set; the readers look
// records up again when asked. Missing records or fields turn into 0, an empty string or false,
// not an error. For map elements a reader walks the chain table, then filters the cookie table's
// records by direction.
struct TableInfo {
  const char* name;
  std::vector<server::FieldTypes> layouts;
};

const TableInfo& Info(TmcTableSet::Table table) {
  // The rows follow the order of the Table enum, because the enum value is the index; a new table
  // needs its row at the same place. The position of a layout within its row is the number that
  // Layout() later reports.
  static const TableInfo kInfo[TmcTableSet::kTableCount] = {
      {"Loc2Cookie.fsr", {{4, 4, 2}, {4, 4, 2, 2}}},
      {"Events.fsr", {{3, 12, 1, 1, 1, 1, 1, 1, 1, 1}}},
      {"Loc2Area.fsr", {{5, 5}}},
      {"Loc2Chain.fsr", {{5, 5, 5}}},
      {"Loc2First.fsr", {{5, 11}}},
      {"Loc2Line.fsr", {{5, 5}}},
      {"Loc2RoadName.fsr", {{5, 11}}},
      {"Loc2RoadNum.fsr", {{5, 8}}},
      {"Loc2Type.fsr", {{5, 1, 1, 1}, {5, 1, 1, 1, 1}}},
      {"Loc2Second.fsr", {{5, 11}}},
      {"EUC2SFN.fsr", {{1, 11}}},
  };
  return kInfo[table];
}

// The value of a numeric field, 0 when the record or the field is missing.
int64_t FieldNumber(const server::DatasetRecord& record, uint32_t field) {
  if (!record.IsValid() || field >= record.FieldCount()) return 0;
  return record.GetField(field).AsInt64();
}

std::u16string WithoutTrailingSeparators(std::u16string path) {
  while (!path.empty() && (path.back() == u'/' || path.back() == u'\\')) path.pop_back();
  return path;
}

// The places of a location in a walk: first, inner, last (a location alone counts as last).
enum Place { kFirst, kInner, kLast };

// The low bit of the relation tells the direction: even passes for true, odd for false. The first
// place takes the values below 2, the last those from 2 up, an inner place both. Walking A, B, C
// with direction true keeps relation 0 of A, 0 and 2 of B, and 2 of C.
bool RelationPasses(int place, bool direction, uint32_t relation) {
  switch (place) {
    case kFirst:
      return relation == (direction ? 0u : 1u);
    case kInner:
      return direction ? (relation == 0 || relation == 2) : (relation == 1 || relation == 3);
    default:
      return relation == (direction ? 2u : 3u);
  }
}

}  // namespace

std::string FieldText(const server::DatasetRecord& record, uint32_t field) {
  if (!record.IsValid() || field >= record.FieldCount()) return std::string();
  // The value holds at most the field's bytes; AsText stops at the first zero or at the field's end.
  return std::string(record.GetField(field).AsText());
}

const char* TmcTableSet::TableName(Table table) { return Info(table).name; }

const std::vector<server::FieldTypes>& TmcTableSet::Layouts(Table table) { return Info(table).layouts; }

const char16_t* TmcTableSet::EventArchiveName(int language) {
  switch (language) {
    case 2:
      return u"Events_Ger.VXA";
    case 3:
      return u"Events_Fre.VXA";
    case 4:
      return u"Events_Spa.VXA";
    case 5:
      return u"Events_Ita.VXA";
    case 6:
      return u"Events_Dut.VXA";
    default:
      return u"Events_Eng.VXA";
  }
}

TmcTableSet::TmcTableSet(FilePoolPtr storage) : m_storage(std::move(storage)) {}

TmcTableSet::~TmcTableSet() {
  Close();
  for (auto& table : m_tables) table.reset();
}

TmcTableSetPtr CreateTmcTableSet(FilePoolPtr storage) {
  auto* set = new (std::nothrow) TmcTableSet(std::move(storage));
  if (set == nullptr) return TmcTableSetPtr();
  for (auto& table : set->m_tables) {
    table.reset(new (std::nothrow) FsrFile(set->m_storage));
    if (!table) {
      // The set may be only partly filled here; its destructor copes, because Close skips null
      // tables.
      delete set;
      return TmcTableSetPtr();
    }
  }
  TmcTableSetPtr pointer(set);
  // The readers a set hands out hold it by count; the set keeps the representation it lives in, not a count.
  set->m_self = pointer.GetRep();
  return pointer;
}

TmcTableSetPtr TmcTableSet::Self() const { return TmcTableSetPtr::FromRep(m_self); }

void TmcTableSet::Close() {
  // The tables are closed before the archives they may have been opened from are unmounted.
  for (auto& table : m_tables) {
    if (table) table->Close();
  }
  for (uint32_t& layout : m_layouts) layout = 0;
  m_session.UnmountAll();
  m_open = false;
}

bool TmcTableSet::OpenTable(Table table, const std::u16string& path) {
  FsrFile& file = *m_tables[table];
  const auto& layouts = Layouts(table);
  if (server::FsrTable::OpenPlain(file, path.c_str())) {
    m_layouts[table] = server::FsrTable::MatchLayout(file, layouts);
    // An index equal to the number of layouts means no match: for a table with two layouts 0 and 1
    // are accepted and 2 is not. A plain file that matches none is closed and the archives are
    // tried, so it does not hide a usable archived table.
    if (m_layouts[table] < layouts.size()) return true;
    file.Close();
  }
  if (m_session.IsMounted(u"") && server::FsrTable::OpenArchived(file, path.c_str())) {
    m_layouts[table] = server::FsrTable::MatchLayout(file, layouts);
    if (m_layouts[table] < layouts.size()) return true;
    file.Close();
  }
  return false;
}

bool TmcTableSet::Open(const std::u16string& mount_directory, const std::u16string& data_directory, int language) {
  Close();
  const std::u16string mount = WithoutTrailingSeparators(mount_directory);
  MountFolderArchives(m_session, mount.c_str());
  std::u16string data = data_directory;
  if (data.empty() || (data.back() != u'\\' && data.back() != u'/')) data += u'\\';
  // The results of mounting are not checked, since the tables may lie there as plain files. A
  // missing archive shows up below, when a table is found in neither place.
  m_session.Mount((data + u"tmcstatic.VXA").c_str());
  m_session.Mount((data + EventArchiveName(language)).c_str());

  for (int i = 0; i < kTableCount; ++i) {
    const auto table = static_cast<Table>(i);
    const std::u16string folder = table == kCookie ? mount + u'\\' : data;
    std::u16string path = folder;
    for (const char* c = TableName(table); *c != 0; ++c) path += static_cast<char16_t>(*c);
    if (!OpenTable(table, path)) return false;
  }
  m_open = true;
  return true;
}

// The key has to be as wide as the table's first field. The callers here pass 4 bytes for a
// location identifier, 2 for an event code and 1 for an update class.
server::DatasetRecord TmcTableSet::Find(Table table, const void* key, uint32_t length) const {
  if (table < 0 || table >= kTableCount || !m_tables[table]) return server::DatasetRecord();
  return server::FsrTable::Find(*m_tables[table], key, length, false);
}

uint32_t TmcTableSet::Layout(Table table) const { return table >= 0 && table < kTableCount ? m_layouts[table] : 0; }

bool TmcTableSet::IsTableOpen(Table table) const {
  return table >= 0 && table < kTableCount && m_tables[table] && m_tables[table]->IsOpen();
}

TmcLocationPtr TmcTableSet::GetLocation(uint32_t identifier) const {
  // Presence in the type table alone decides; the location may still lack a name, road or chain
  // record, and those getters then return their empty values.
  if (!Find(kType, &identifier, 4).IsValid()) return TmcLocationPtr();
  return six::MakeRefCnt<TmcLocation, six::PlainModel>(Self(), identifier);
}

TmcEventPtr TmcTableSet::GetEvent(uint32_t code) const {
  // Without this check the cast below would drop the high bits, and code 65637 would find event
  // 101.
  if (code > 0xFFFF) return TmcEventPtr();
  const uint16_t key = static_cast<uint16_t>(code);
  if (!Find(kEvents, &key, 2).IsValid()) return TmcEventPtr();
  return six::MakeRefCnt<TmcEvent, six::PlainModel>(Self(), key);
}

std::string TmcTableSet::GetText(uint8_t code) const {
  (void)code;
  return std::string();
}

// Undoes MakeLocationId by decimal places. Identifier 130112345 gives country 13, table 1301 -
// 1300 = 1 and location code 12345.
TmcLocation::TmcLocation(TmcTableSetPtr tables, uint32_t identifier)
    : m_tables(std::move(tables)),
      m_identifier(identifier),
      m_country(static_cast<uint8_t>(identifier / 10000000)),
      m_table(static_cast<uint8_t>(identifier / 100000 - (identifier / 10000000) * 100)),
      m_code(static_cast<uint16_t>(identifier % 100000)) {}

std::string TmcLocation::Text(TmcTableSet::Table table) const {
  if (!m_tables) return std::string();
  return FieldText(m_tables->Find(table, &m_identifier, 4), 1);
}

uint32_t TmcLocation::Reference(TmcTableSet::Table table) const {
  if (!m_tables) return 0;
  return static_cast<uint32_t>(FieldNumber(m_tables->Find(table, &m_identifier, 4), 1));
}

std::string TmcLocation::RoadNumber() const { return Text(TmcTableSet::kRoadNum); }
std::string TmcLocation::RoadName() const { return Text(TmcTableSet::kRoadName); }
std::string TmcLocation::FirstName() const { return Text(TmcTableSet::kFirst); }
std::string TmcLocation::SecondName() const { return Text(TmcTableSet::kSecond); }
uint32_t TmcLocation::Area() const { return Reference(TmcTableSet::kArea); }
uint32_t TmcLocation::Line() const { return Reference(TmcTableSet::kLine); }

std::string TmcLocation::AreaName() const {
  const uint32_t area = Area();
  if (!m_tables || area == 0) return std::string();
  // Two lookups: the area table gives the parent's identifier, and that identifier is then the key
  // into the first names.
  return FieldText(m_tables->Find(TmcTableSet::kFirst, &area, 4), 1);
}

// On false `value` is left as it was, so callers must test the result before using it.
bool TmcLocation::TypeByte(uint32_t field, uint8_t& value) const {
  if (!m_tables) return false;
  const server::DatasetRecord record = m_tables->Find(TmcTableSet::kType, &m_identifier, 4);
  if (!record.IsValid() || field >= record.FieldCount()) return false;
  value = static_cast<uint8_t>(record.GetField(field).AsInt64());
  return true;
}

bool TmcLocation::Class(uint8_t& value) const { return TypeByte(1, value); }
bool TmcLocation::Type(uint8_t& value) const { return TypeByte(2, value); }
bool TmcLocation::Subtype(uint8_t& value) const { return TypeByte(3, value); }

// Appends to `out` without clearing it. Field 1 links to the positive neighbour, field 2 to the
// negative one. The location itself is not counted, so a count of 3 gives at most 4 entries. The
// walk stops early at a link of 0 or at a neighbour without a chain record, which is not appended.
bool TmcLocation::Chain(bool positive, uint32_t count, std::vector<uint32_t>& out) const {
  if (!m_tables) return false;
  server::DatasetRecord record = m_tables->Find(TmcTableSet::kChain, &m_identifier, 4);
  if (!record.IsValid()) return false;
  out.push_back(m_identifier);
  // The walk ends after `count` steps, so a chain that leads back to itself cannot hold it.
  for (uint32_t appended = 0; appended < count; ++appended) {
    const uint32_t next = static_cast<uint32_t>(FieldNumber(record, positive ? 1 : 2));
    if (next == 0) break;
    record = m_tables->Find(TmcTableSet::kChain, &next, 4);
    if (!record.IsValid()) break;
    out.push_back(next);
  }
  return !out.empty();
}

void TmcLocation::AppendElements(uint32_t identifier, int place, bool direction, std::vector<uint32_t>& out,
                                 bool any_direction, bool links) const {
  const bool wide_flags = m_tables->Layout(TmcTableSet::kCookie) == 1;
  (void)wide_flags;  // the second flags field of layout 1 plays no part
  for (server::DatasetRecord record = m_tables->Find(TmcTableSet::kCookie, &identifier, 4); record.IsValid();
       record.Next()) {
    const uint32_t element = static_cast<uint32_t>(FieldNumber(record, 1));
    const auto flags = static_cast<int16_t>(FieldNumber(record, 2));
    const uint32_t relation = static_cast<uint16_t>(flags) & 3u;
    if (!any_direction && !RelationPasses(place, direction, relation)) continue;
    if (links) {
      out.push_back(element_reference::Link(element));
      continue;
    }
    // The relation sits in bits 1-0 and the kind above it. Flags 6 give relation 2 and kind 1, one
    // way; flags 9 give relation 1 and kind 2, the other way. Any other kind, negative ones
    // included, counts as both ways.
    const int32_t kind = flags >> 2;  // bits 15-2 as a signed number
    const uint32_t k = kind == 1 ? element_reference::kOneWay
                                 : kind == 2 ? element_reference::kOtherWay : element_reference::kBothWays;
    out.push_back(element_reference::Located(element, relation, k));
  }
}

bool TmcLocation::NetworkElements(bool direction, uint32_t extent, std::vector<uint32_t>& out, bool any_direction,
                                  bool links) const {
  if (!m_tables) return false;
  if (extent == 0) {
    // A location alone is treated as the end of a walk, so without any_direction just relation 2
    // passes for direction true and 3 for false.
    AppendElements(m_identifier, kLast, direction, out, any_direction, links);
    return !out.empty();
  }
  std::vector<uint32_t> chain;
  // With an extent, at least one neighbour must be found. A chain that ends before the full extent
  // is still used, and the last location reached takes the place kLast.
  if (!Chain(direction, extent, chain) || chain.size() < 2) return false;
  for (size_t i = 0; i < chain.size(); ++i) {
    const int place = i == 0 ? kFirst : i + 1 == chain.size() ? kLast : kInner;
    AppendElements(chain[i], place, direction, out, any_direction, links);
  }
  return !out.empty();
}

TmcEvent::TmcEvent(TmcTableSetPtr tables, uint16_t code) : m_tables(std::move(tables)), m_code(code) {}

std::string TmcEvent::Text() const {
  if (!m_tables) return std::string();
  return FieldText(m_tables->Find(TmcTableSet::kEvents, &m_code, 2), 1);
}

uint8_t TmcEvent::Attribute(uint32_t number, uint8_t missing) const {
  if (!m_tables || number < 1 || number > 8) return missing;
  const server::DatasetRecord record = m_tables->Find(TmcTableSet::kEvents, &m_code, 2);
  // Fields 0 and 1 hold the code and the text, so attribute n is field n + 1: attribute 2, the
  // update class, is field 3 and attribute 8 is field 9.
  if (!record.IsValid() || number + 1 >= record.FieldCount()) return missing;
  return static_cast<uint8_t>(record.GetField(number + 1).AsInt64());
}

uint8_t TmcEvent::UpdateClass() {
  // A separate flag marks the value as read because 0 is also the result for a missing record;
  // that 0 is kept as well and not looked up again.
  if (!m_update_class_read) {
    m_update_class = Attribute(2, 0);
    m_update_class_read = true;
  }
  return m_update_class;
}

std::string TmcEvent::UpdateClassName() {
  if (!m_tables) return std::string();
  // The class is copied to a local variable because Find takes the key by address; its single byte
  // is the whole key.
  const uint8_t update_class = UpdateClass();
  return FieldText(m_tables->Find(TmcTableSet::kUpdateClassNames, &update_class, 1), 1);
}

}  // namespace traffic
