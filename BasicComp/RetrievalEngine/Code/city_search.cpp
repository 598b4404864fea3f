// The city and postal-code search: the two-phase search over the city name index files, the table fallbacks and
// the postal-code search over PLZes.fsr, with the iterators the engine hands out.
#include "BasicComp/RetrievalEngine/Code/city_search.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <functional>
#include <iterator>

#include "BasicComp/RetrievalEngine/Code/name_search_key.h"
#include "foundation/archive_binding.h"
#include "foundation/archive_pooled_file.h"
#include "foundation/byte_order.h"
#include "foundation/raw_file.h"
#include "foundation/var_int.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/strings.h"

namespace {

constexpr uint8_t kGroupMark = '|';
constexpr uint8_t kCodeMark = '@';

// Record layouts of the city and postal-code tables (field types of the FSR header, then the bytes read).
constexpr int32_t kByNameTypes[] = {11, 4, 4, 3};
constexpr uint32_t kByNameRecordSize = 74;
constexpr int32_t kByCountryTypes[] = {3, 11, 4, 4, 3};
constexpr uint32_t kByCountryRecordSize = 76;
constexpr int32_t kPostalTextTypes[] = {9};
constexpr int32_t kPostalBoundsTypes[] = {9, 6, 6, 6, 6};
constexpr int32_t kPostalCountryTypes[] = {3, 9, 6, 6, 6, 6};
constexpr uint32_t kPostalTextSize = 16;

void ReadBounds(const uint8_t* p, float bounds[4]) {
  for (int i = 0; i < 4; ++i) bounds[i] = LoadF32(p + 4 * i);
}

void ZeroBounds(float bounds[4]) { std::fill(bounds, bounds + 4, 0.0f); }

std::string UpperCased(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(platform::Cp1252Upper(static_cast<unsigned char>(c)));
  return upper;
}

// The text up to its first NUL, at most `limit` bytes.
std::string_view Bounded(std::string_view text, size_t limit) {
  const size_t nul = text.find('\0');
  if (nul != std::string_view::npos) text = text.substr(0, nul);
  return text.substr(0, std::min(text.size(), limit));
}

// A fixed-size text field, up to its first NUL.
std::string_view FieldText(const uint8_t* field, size_t size) {
  const char* text = reinterpret_cast<const char*>(field);
  size_t length = 0;
  while (length < size && text[length] != '\0') ++length;
  return std::string_view(text, length);
}

std::string Capitalised(std::string_view text) { return NameString(text).Str(); }

// The handheld's conversion of a typed text (wcstombs into at most `limit` bytes); false at a character the code
// page does not have.
bool NarrowText(std::u16string_view text, size_t limit, std::string& narrow) {
  const std::u16string source(text.substr(0, std::min(text.size(), text.find(u'\0'))));
  std::string buffer(limit + 1, '\0');
  const size_t written = wcstombs(buffer.data(), reinterpret_cast<const WCHAR*>(source.c_str()), limit);
  if (written == static_cast<size_t>(-1)) return false;
  buffer.resize(std::min(written, limit));
  narrow = std::move(buffer);
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// CityIndexLayout

std::shared_ptr<const CityIndexLayout> CityIndexLayout::Of(const uint8_t* data, uint32_t size) {
  auto layout = std::make_shared<CityIndexLayout>();
  // The runs are counted by first byte, then placed: a counting sort keeps each byte's runs in file order.
  uint32_t counts[kRunBytes] = {};
  const auto starts_run = [&](uint32_t i) { return data[i] < kRunBytes && (i == 0 || data[i - 1] >= kRunBytes); };
  layout->block_bytes.resize(size / kBlockSize + 1);
  for (uint32_t i = 0; i < size; ++i) {
    if (data[i] < kRunBytes) layout->block_bytes[i / kBlockSize].bits[data[i] >> 6] |= uint64_t{1} << (data[i] & 63);
    if (starts_run(i)) ++counts[data[i]];
    // The group search reads marks before the end mark only.
    if (data[i] == kGroupMark && i + 1 < size) layout->group_marks.push_back(i);
  }
  for (uint32_t b = 0; b < kRunBytes; ++b) layout->runs_of_byte[b + 1] = layout->runs_of_byte[b] + counts[b];
  layout->run_starts.resize(layout->runs_of_byte[kRunBytes]);
  std::copy(layout->runs_of_byte, layout->runs_of_byte + kRunBytes, counts);
  for (uint32_t i = 0; i < size; ++i) {
    if (starts_run(i)) layout->run_starts[counts[data[i]]++] = i;
  }
  return layout;
}

uint32_t CityIndexLayout::Find(const uint8_t* data, uint32_t from, uint32_t end, std::string_view text) const {
  assert(!text.empty());
  const auto lead = static_cast<uint8_t>(text[0]);
  uint32_t at = from;
  while (at < end && text.size() <= end - at) {
    const uint32_t block = at / kBlockSize;
    const uint32_t block_end = std::min(end, (block + 1) * kBlockSize);
    if (lead < kRunBytes && !block_bytes[block].Has(lead)) {
      at = block_end;
      continue;
    }
    const void* hit = std::memchr(data + at, lead, block_end - at);
    if (hit == nullptr) {
      at = block_end;
      continue;
    }
    const auto position = static_cast<uint32_t>(static_cast<const uint8_t*>(hit) - data);
    if (text.size() <= end - position && std::memcmp(data + position, text.data(), text.size()) == 0) return position;
    at = position + 1;
  }
  return end;
}

// ---------------------------------------------------------------------------------------------------------------
// CityIndexSearch

CityIndexSearch::CityIndexSearch(CityIndexBytes index, PagedFilePtr tree, int16_t filter, std::string_view text,
                                 CityPlaceLookups* lookups)
    : m_index(std::move(index)), m_tree(std::move(tree)), m_lookups(lookups), m_filter(filter) {
  const std::string_view typed = Bounded(text, city_index::kMaxSearchText);
  m_key = MakeNameSearchKey(typed);
  m_upper_text = UpperCased(typed);
  if (!m_index.layout && m_index.IsUsable()) m_index.layout = CityIndexLayout::Of(m_index.data, m_index.size);
}

void CityIndexSearch::ComputeGroup() {
  if (m_group_start != kNoPosition) return;
  const uint32_t last = m_index.size - 1;
  if (m_filter == 0) {
    m_group_start = 0;
    m_group_end = last;
    return;
  }
  const uint32_t wanted = static_cast<uint32_t>(static_cast<int32_t>(m_filter));
  // The group of the first mark followed by the wanted code; it ends at the next mark. A mark never stands inside
  // a number (its bytes have bit 7 set), so the marks alone are read.
  const std::vector<uint32_t>& marks = m_index.layout->group_marks;
  m_group_start = last;
  for (const uint32_t mark : marks) {
    uint32_t end = 0;
    const uint32_t code = ReadNumber(mark + 1, last, end);
    if (end > mark + 1 && code == wanted) {
      m_group_start = end - 1;
      break;
    }
  }
  m_group_end = last;
  const auto next_mark = std::upper_bound(marks.begin(), marks.end(), m_group_start);
  if (next_mark != marks.end()) m_group_end = *next_mark;
}

uint32_t CityIndexSearch::ReadNumber(uint32_t at, uint32_t limit, uint32_t& end) const {
  size_t number_end = at;
  const uint32_t value = ReadVarInt(m_index.data, at, limit, number_end);
  end = static_cast<uint32_t>(number_end);
  return value;
}

uint32_t CityIndexSearch::FindPrefix(uint32_t from, std::string_view pattern) const {
  assert(!pattern.empty());
  const uint8_t* data = m_index.data;
  // Every scan starts after the position: a position is the last byte already read.
  const uint32_t first = from + 1;
  if (first >= m_group_end || pattern.empty()) return kNoPosition;
  const auto matches = [&](uint32_t i) {
    return pattern.size() <= m_group_end - i && std::memcmp(data + i, pattern.data(), pattern.size()) == 0;
  };
  // A position inside a run (after a '@' without its number) is tested as the start of a key too.
  if (data[first] < CityIndexLayout::kRunBytes && data[from] < CityIndexLayout::kRunBytes && matches(first))
    return first;
  const auto lead = static_cast<uint8_t>(pattern[0]);
  if (lead >= CityIndexLayout::kRunBytes) return kNoPosition;
  // Only runs that begin with the pattern's first byte can match; they are kept in file order.
  const CityIndexLayout& layout = *m_index.layout;
  const auto runs_end = layout.run_starts.begin() + layout.runs_of_byte[lead + 1];
  for (auto run = std::lower_bound(layout.run_starts.begin() + layout.runs_of_byte[lead], runs_end, first);
       run != runs_end && *run < m_group_end; ++run) {
    if (matches(*run)) return *run;
  }
  return kNoPosition;
}

bool CityIndexSearch::ReadEntryAt(uint32_t at) {
  const uint8_t* data = m_index.data;
  uint32_t begin = at;
  while (begin > 0 && (data[begin - 1] & 0x80) == 0) --begin;
  uint32_t key_end = at;
  while (key_end < m_group_end && (data[key_end] & 0x80) == 0) ++key_end;
  m_entry_key.assign(reinterpret_cast<const char*>(data + begin), key_end - begin);
  m_entry_valid = false;
  m_has_node = false;
  if (key_end >= m_group_end) {
    m_position = key_end - 1;
    return false;
  }
  uint32_t end = 0;
  m_value = ReadNumber(key_end, m_group_end, end);
  m_position = end - 1;
  if (end < m_group_end && data[end] == kCodeMark) {
    uint32_t country_end = 0;
    m_country = static_cast<uint16_t>(ReadNumber(end + 1, m_group_end, country_end));
    m_position = std::max(end, country_end - 1);
  } else {
    m_country = 0;
  }
  if ((m_value & 1) == 0) {
    // The tree position comes from the file: an entry whose position names no node is passed over.
    m_has_node = ReadAreaTreeNode(m_tree, m_value >> 1, m_node);
    if (!m_has_node) return false;
  }
  m_entry_valid = true;
  return true;
}

bool CityIndexSearch::PrefixStep() {
  uint32_t match = kNoPosition;
  if (!m_initialised) {
    const uint32_t init_position = m_position;
    std::string pattern = m_key;
    const std::string& typed = m_upper_text;
    const size_t n = typed.size();
    if (n >= 1 && n <= 3) {
      const auto byte = [&](size_t i) { return static_cast<uint8_t>(typed[i]); };
      if (typed.find('\xDF') != std::string::npos || typed.find("SS") != std::string::npos) m_accept_all = true;
      if (n >= 2 && byte(n - 1) == 'E') {
        const uint8_t before = byte(n - 2);
        if (before == 0xC4 || before == 'A' || before == 0xD6 || before == 'O' || before == 0xDC || before == 'U')
          m_accept_all = true;
      }
      const uint8_t last = byte(n - 1);
      if (last == 0xC4 || last == 0xD6 || last == 0xDC) {
        // A typed umlaut may stand for the letter and an E: start at the last group of keys that continue the
        // base letter with another letter.
        pattern.push_back('Z');
        m_umlaut_appended = true;
      } else if (last < 'A' || last > 'Z') {
        m_accept_all = true;
      }
    }
    match = FindPrefix(m_position, pattern);
    while (match == kNoPosition && m_umlaut_appended && !pattern.empty() && pattern.back() > 'A') {
      pattern.back() = static_cast<char>(pattern.back() - 1);
      match = FindPrefix(m_research_from_position ? init_position : m_group_start, pattern);
    }
    m_position = match == kNoPosition ? m_group_end : match;
    m_research_from_position = true;
    m_initialised = true;
  } else {
    match = FindPrefix(m_position, m_key);
  }
  if (match == kNoPosition) return false;
  if (m_span_start == kNoPosition) m_span_start = match;
  ReadEntryAt(match);
  m_span_end = m_position;
  return true;
}

bool CityIndexSearch::InsideStep() {
  const uint8_t* data = m_index.data;
  for (;;) {
    const uint32_t from = m_position + 1;
    if (from >= m_group_end || m_key.size() > m_group_end - from) return End();
    const uint32_t found = m_index.layout->Find(data, from, m_group_end, m_key);
    if (found >= m_group_end) return End();
    ReadEntryAt(found);
    const bool in_span =
        m_span_start != kNoPosition && m_position >= m_span_start && m_position <= m_span_end;
    if (!in_span) return true;
  }
}

bool CityIndexSearch::RunStep() {
  if (m_step == Step::kPrefix) {
    if (PrefixStep()) return true;
    m_step = Step::kInside;
    m_position = m_group_start;
  }
  if (m_step == Step::kInside) return InsideStep();
  return false;
}

bool CityIndexSearch::Accept() {
  if (!m_entry_valid) {
    // Phase 2 keeps the span: an entry passed over there must not let phase-1 entries come back.
    if (m_step == Step::kPrefix) m_span_start = m_span_end = kNoPosition;
    return false;
  }
  if (m_step == Step::kInside || m_accept_all || m_key.empty()) return true;
  std::string name;
  if (m_has_node) {
    name = m_node.name;
  } else {
    // A place without a node is tested against its own name; without a name to test, its key decides.
    std::string first;
    uint16_t code = m_country;
    if (m_lookups == nullptr || !m_lookups->PlaceNames(static_cast<int32_t>(m_value >> 1), name, first, code))
      return true;
  }
  const std::string upper = UpperCased(name);
  const std::string& typed = m_upper_text;
  if (m_umlaut_appended && typed.size() < upper.size() && upper[typed.size()] == 'E') m_initialised = false;
  const bool accepted = MakeNameSearchKey(name) == m_entry_key && upper.compare(0, typed.size(), typed) == 0;
  if (accepted) {
    m_accept_all = true;
  } else {
    m_span_start = m_span_end = kNoPosition;
  }
  return accepted;
}

bool CityIndexSearch::End() {
  m_position = m_group_end;
  return false;
}

bool CityIndexSearch::MoveToAccepted(bool step_first) {
  if (step_first && (m_position >= m_group_end || !RunStep())) return End();
  while (!Accept()) {
    if (m_position >= m_group_end || !RunStep()) return End();
  }
  return true;
}

bool CityIndexSearch::Start() {
  if (!m_index.IsUsable()) return false;
  ComputeGroup();
  if (m_key.empty()) return End();
  m_position = m_group_start;
  m_step = Step::kPrefix;
  return MoveToAccepted(true);
}

bool CityIndexSearch::Next() {
  if (!IsValid()) return false;
  return MoveToAccepted(true);
}

bool CityIndexSearch::IsValid() const {
  return m_step != Step::kNone && m_group_end != kNoPosition && m_position < m_group_end;
}

// ---------------------------------------------------------------------------------------------------------------
// Iterators

namespace {

// Over the city name index files: the record is built once per step.
class TreeCityIterator final : public CityIterator {
 public:
  TreeCityIterator(CityIndexSearch search, CityPlaceLookups* lookups)
      : m_search(std::move(search)), m_lookups(lookups) {
    MakeCurrent();
  }
  bool Next() override {
    m_search.Next();
    return MakeCurrent();
  }
  CityRecordPtr Current() override { return m_current; }
  bool IsValid() const override { return m_search.IsValid(); }

 private:
  bool MakeCurrent() {
    if (!m_search.IsValid()) {
      m_current.Reset();
      return false;
    }
    int32_t place_id = 0;
    int32_t area_id = -1;
    float bounds[4] = {0, 0, 0, 0};
    if (const CityIndexSearch::Node* node = m_search.CurrentNode()) {
      area_id = static_cast<int32_t>(m_search.EntryValue() >> 1);
      place_id = node->place;
      std::copy(node->bounds, node->bounds + 4, bounds);
    } else {
      place_id = static_cast<int32_t>(m_search.EntryValue() >> 1);
      if (m_lookups == nullptr || !m_lookups->PlaceBounds(place_id, bounds)) ZeroBounds(bounds);
    }
    uint16_t code = m_search.EntryCountry();
    std::string name;
    std::string second;
    PostalCode postal;
    if (m_lookups != nullptr) {
      std::string selected;
      std::string first;
      if (m_lookups->PlaceNames(place_id, selected, first, code)) {
        name = Capitalised(selected);
        second = Capitalised(first);
      }
      if (!m_lookups->PlacePostalCode(place_id, postal)) postal = PostalCode();
    }
    m_current = CityRecordPtr(new CityRecord(std::move(name), std::move(second), code, place_id, area_id, postal,
                                             bounds));
    return true;
  }

  CityIndexSearch m_search;
  CityPlaceLookups* m_lookups;
  CityRecordPtr m_current;
};

// Over AllCitiesByName or AllCitiesByCountry: a new record on every Current.
class TableCityIterator final : public CityIterator {
 public:
  // `offset` is where the name field starts (0 by name, 2 by country); the ids and the code follow it.
  TableCityIterator(FsrRecordSet range, uint32_t offset, CityPlaceLookups* lookups)
      : m_range(std::move(range)), m_offset(offset), m_lookups(lookups) {}
  bool Next() override {
    if (m_range.IsValid()) m_range.Next();
    return IsValid();
  }
  bool IsValid() const override { return m_range.IsValid(); }
  CityRecordPtr Current() override {
    const uint8_t* record = m_range.Record();
    if (record == nullptr) return {};
    const uint8_t* after_name = record + m_offset + city_index::kTableTextSize;
    int32_t area_id = LoadI32(after_name);
    const int32_t place_id = LoadI32(after_name + 4);
    const uint16_t code = LoadU16(after_name + 8);
    PostalCode postal;
    float bounds[4] = {0, 0, 0, 0};
    std::string second;
    FillCityInfo(place_id, area_id, postal, bounds, second);
    std::string name = Capitalised(FieldText(record + m_offset, city_index::kTableTextSize));
    return CityRecordPtr(new CityRecord(std::move(name), std::move(second), code, place_id, area_id, postal, bounds));
  }

 private:
  void FillCityInfo(int32_t place_id, int32_t& area_id, PostalCode& postal, float bounds[4], std::string& second) {
    if (m_lookups == nullptr) return;
    if (!m_lookups->PlacePostalCode(place_id, postal)) postal = PostalCode();
    if (place_id == area_id) {
      // A place that is its own area is described by its object.
      if (!m_lookups->PlaceBounds(place_id, bounds)) ZeroBounds(bounds);
      area_id = -1;
    } else {
      m_lookups->AreaBounds(area_id, bounds);
    }
    std::string text;
    if (m_lookups->PlaceName(place_id, text)) second = Capitalised(text);
  }

  FsrRecordSet m_range;
  uint32_t m_offset;
  CityPlaceLookups* m_lookups;
};

class PostalCodeSearchIterator final : public NameIterator {
 public:
  PostalCodeSearchIterator(CitySearch* owner, FsrRecordSet range, CitySearch::PostalLayout layout, int32_t scope)
      : m_owner(owner), m_range(std::move(range)), m_layout(layout), m_scope(scope) {}
  bool Next() override {
    if (m_range.IsValid()) m_range.Next();
    return IsValid();
  }
  bool IsValid() const override { return m_range.IsValid(); }
  PostalCodeRecordPtr Current() override {
    const uint8_t* record = m_range.Record();
    if (record == nullptr) return {};
    const uint32_t text_offset = m_layout == CitySearch::PostalLayout::kCountryTextBounds ? 2 : 0;
    std::string text = Capitalised(FieldText(record + text_offset, kPostalTextSize));
    float bounds[4] = {0, 0, 0, 0};
    m_owner->GetBoundsByName(text, m_scope, bounds);
    return PostalCodeRecordPtr(new PostalCodeRecord(std::move(text), bounds));
  }

 private:
  CitySearch* m_owner;
  FsrRecordSet m_range;
  CitySearch::PostalLayout m_layout;
  int32_t m_scope;
};

}  // namespace

// ---------------------------------------------------------------------------------------------------------------
// CitySearch

CitySearch::CitySearch(FilePoolPtr pool)
    : m_pool(pool), m_by_name_table(pool), m_by_country_table(pool), m_postal_table(pool) {}

CitySearch::~CitySearch() { Close(); }

bool CitySearch::IsOpen() const {
  return HasIndexFiles() || static_cast<bool>(m_tree) || HasCityTables() || m_postal_table.IsOpen();
}

bool CitySearch::OpenIndexFile(const std::string& name, bool archived, CityIndexBytes& bytes, PagedFilePtr& file) {
  // An empty file has no end mark, and one page of zero bytes is no page.
  uint32_t size = 0;
  if (archived) {
    BasicArchiveFile<char> raw;
    if (!raw.Open(name.c_str(), 0, 1, 2, 0)) return false;
    size = raw.Size();
    if (size == 0) return false;
    file = m_pool->OpenArchived(name, 2, 0, 1, size);
  } else {
    // The pool hands over a file it holds open for reading (another level opened it) whatever is on disk now, so
    // its length is the one that counts and the file is not opened again to learn it.
    PagedFilePtr held = m_pool->Find(name);
    if (const PooledFile* pooled = SharedReadOnlyFile(held)) {
      size = pooled->Length();
      if (size == 0) return false;
      file = std::move(held);
    } else {
      // Opened with the pool's modes (the random-access hint), so that a paged file keeps this handle.
      Win32RawFile raw;
      if (!raw.Open(name.c_str(), 0, 1, 2, 2)) return false;
      size = raw.SizeAtOpen();
      if (size == 0) return false;
      file = m_pool->MapsReadOnlyFile(name) ? m_pool->OpenReadOnly(name, 1, size)
                                            : m_pool->OpenReadOnlyFrom(name, raw, size);
    }
  }
  if (!file) return false;
  CachedPagePtr page = file->GetUnit(0);
  if (page) {
    // A file the pool held already keeps the page size of its first open; only bytes of the file count.
    bytes = CityIndexBytes{page, page->Data(), std::min(size, file->UnitSize()), nullptr};
  }
  if (bytes.IsUsable()) return true;
  bytes = CityIndexBytes{};
  page.Reset();
  m_pool->CloseFile(file);
  file.Reset();
  return false;
}

bool CitySearch::OpenIndexFiles(const std::string& folder, bool archived) {
  CloseIndexFiles();
  if (OpenIndexFile(folder + "\\AllCitiesByName.idx", archived, m_by_name_index, m_by_name_file) &&
      OpenIndexFile(folder + "\\AllCitiesByCountry.idx", archived, m_by_country_index, m_by_country_file))
    return true;
  CloseIndexFiles();
  return false;
}

void CitySearch::CloseIndexFiles() {
  m_by_name_index = CityIndexBytes{};
  m_by_country_index = CityIndexBytes{};
  if (m_by_name_file) m_pool->CloseFile(m_by_name_file);
  if (m_by_country_file) m_pool->CloseFile(m_by_country_file);
  m_by_name_file.Reset();
  m_by_country_file.Reset();
}

namespace {

// Opens a table from disk, and from the archives when it is missing there or of another layout.
bool OpenTable(FsrTable& table, const std::string& name, bool archive_mode,
               const std::function<bool(const FsrTable&)>& accepted) {
  if (table.Open(name.c_str()) && accepted(table)) return true;
  if (archive_mode && OpenArchivedFsrTable(table, name.c_str()) && accepted(table)) return true;
  return table.IsOpen();
}

bool HasLayout(const FsrTable& table, const int32_t* types, uint32_t count, uint32_t record_size) {
  return table.HasKeyFields(types, count) && table.RecordSize() >= record_size;
}

}  // namespace

bool CitySearch::Open(const std::string& folder, bool archive_mode) {
  Close();
  const std::string base = folder + "\\";
  OpenIndexFiles(folder, false);
  m_tree = m_pool->OpenReadOnly(base + "EAreaI.tre", 1, area_tree_node::kPageSize);
  if (!m_tree && archive_mode) {
    // The archives' index files go with the archives' tree; without them the files on disk stay.
    if (!OpenIndexFiles(folder, true)) OpenIndexFiles(folder, false);
    m_tree = m_pool->OpenArchived(base + "EAreaI.tre", 2, 0, 1, area_tree_node::kPageSize);
  }

  // With the tree, the index files and the tree answer for the city tables.
  if (!m_tree) {
    const auto by_name = [](const FsrTable& t) {
      return HasLayout(t, kByNameTypes, std::size(kByNameTypes), kByNameRecordSize);
    };
    const auto by_country = [](const FsrTable& t) {
      return HasLayout(t, kByCountryTypes, std::size(kByCountryTypes), kByCountryRecordSize);
    };
    // A city table of another layout is not read: its records would be read past their fields.
    m_by_name_open = OpenTable(m_by_name_table, base + "AllCitiesByName.fsr", archive_mode, by_name) &&
                     by_name(m_by_name_table);
    m_by_country_open = OpenTable(m_by_country_table, base + "AllCitiesByCountry.fsr", archive_mode, by_country) &&
                        by_country(m_by_country_table);
  }

  const auto postal_layout = [](const FsrTable& t) {
    if (HasLayout(t, kPostalTextTypes, std::size(kPostalTextTypes), kPostalTextSize)) return PostalLayout::kText;
    if (HasLayout(t, kPostalBoundsTypes, std::size(kPostalBoundsTypes), kPostalTextSize + 16))
      return PostalLayout::kTextBounds;
    if (HasLayout(t, kPostalCountryTypes, std::size(kPostalCountryTypes), 2 + kPostalTextSize + 16))
      return PostalLayout::kCountryTextBounds;
    return PostalLayout::kOther;
  };
  OpenTable(m_postal_table, base + "PLZes.fsr", archive_mode,
            [&](const FsrTable& t) { return postal_layout(t) != PostalLayout::kOther; });
  m_postal_layout = m_postal_table.IsOpen() ? postal_layout(m_postal_table) : PostalLayout::kOther;
  return IsOpen();
}

void CitySearch::Close() {
  CloseIndexFiles();
  if (m_tree) m_pool->CloseFile(m_tree);
  m_tree.Reset();
  m_by_name_table.Close();
  m_by_country_table.Close();
  m_postal_table.Close();
  m_by_name_open = m_by_country_open = false;
  m_postal_layout = PostalLayout::kOther;
}

CityIndexBytes CitySearch::IndexWithLayout(CityIndexBytes& index) {
  CountedLockGuard guard(m_lock);
  if (!index.layout && index.IsUsable()) index.layout = CityIndexLayout::Of(index.data, index.size);
  return index;
}

six::RefCntPtr<CityIterator> CitySearch::FindCities(std::string_view text, int32_t scope,
                                                    CityPlaceLookups* lookups) {
  const int16_t filter = static_cast<int16_t>(scope & 0xFFFF);
  if (HasIndexFiles()) {
    CityIndexSearch search(IndexWithLayout(filter != 0 ? m_by_country_index : m_by_name_index), m_tree, filter, text,
                           lookups);
    search.Start();
    return six::RefCntPtr<CityIterator>(new TreeCityIterator(std::move(search), lookups));
  }
  const std::string_view typed = Bounded(text, city_index::kTableTextSize);
  FsrRecordSet range;
  uint32_t offset = 0;
  {
    CountedLockGuard guard(m_lock);
    if (filter != 0) {
      offset = 2;
      if (m_by_country_open) {
        uint8_t key[2 + city_index::kTableTextSize] = {};
        StoreU16(key, static_cast<uint16_t>(scope & 0xFFFF));
        std::memcpy(key + 2, typed.data(), typed.size());
        range = m_by_country_table.LowerBound({key, sizeof key}, true);
      }
    } else if (m_by_name_open) {
      uint8_t key[city_index::kTableTextSize] = {};
      std::memcpy(key, typed.data(), typed.size());
      range = m_by_name_table.LowerBound({key, sizeof key}, true);
    }
  }
  return six::RefCntPtr<CityIterator>(new TableCityIterator(std::move(range), offset, lookups));
}

six::RefCntPtr<CityIterator> CitySearch::FindCities(std::u16string_view text, int32_t scope,
                                                    CityPlaceLookups* lookups) {
  std::string narrow;
  if (!NarrowText(text, city_index::kTableTextSize, narrow)) {
    return six::RefCntPtr<CityIterator>(new TableCityIterator(FsrRecordSet(), 0, lookups));
  }
  return FindCities(std::string_view(narrow), scope, lookups);
}

FsrRecordSet CitySearch::PostalCodeLookup(std::string_view text, int32_t scope, bool prefix) {
  if (!m_postal_table.IsOpen()) return {};
  const std::string_view code = Bounded(text, kPostalTextSize);
  switch (m_postal_layout) {
    case PostalLayout::kCountryTextBounds: {
      uint8_t key[2 + kPostalTextSize] = {};
      StoreU16(key, static_cast<uint16_t>(scope & 0xFFFF));
      std::memcpy(key + 2, code.data(), code.size());
      return m_postal_table.LowerBound({key, sizeof key}, prefix);
    }
    case PostalLayout::kText:
    case PostalLayout::kTextBounds: {
      const char empty[kPostalTextSize] = {};
      FsrValue value(empty, 9, sizeof empty);
      value.SetString(code);
      return m_postal_table.FindRange(value, prefix);
    }
    case PostalLayout::kOther:
      break;
  }
  return {};
}

six::RefCntPtr<NameIterator> CitySearch::FindNames(std::string_view text, int32_t scope) {
  FsrRecordSet range;
  {
    CountedLockGuard guard(m_lock);
    range = PostalCodeLookup(text, scope, true);
  }
  return six::RefCntPtr<NameIterator>(new PostalCodeSearchIterator(this, std::move(range), m_postal_layout, scope));
}

six::RefCntPtr<NameIterator> CitySearch::FindNames(std::u16string_view text, int32_t scope) {
  std::string narrow;
  if (!NarrowText(text, kPostalTextSize, narrow)) {
    return six::RefCntPtr<NameIterator>(new PostalCodeSearchIterator(this, FsrRecordSet(), m_postal_layout, scope));
  }
  return FindNames(std::string_view(narrow), scope);
}

void CitySearch::GetBoundsByName(std::string_view text, int32_t scope, float bounds[4]) {
  ZeroBounds(bounds);
  CountedLockGuard guard(m_lock);
  const FsrRecordSet range = PostalCodeLookup(text, scope, false);
  const uint8_t* record = range.Record();
  if (record == nullptr) return;
  if (m_postal_layout == PostalLayout::kTextBounds) ReadBounds(record + kPostalTextSize, bounds);
  if (m_postal_layout == PostalLayout::kCountryTextBounds) ReadBounds(record + 2 + kPostalTextSize, bounds);
}
