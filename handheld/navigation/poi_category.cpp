#include "handheld/navigation/poi_category.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/retrieval_engine.h"
#include "foundation/poi_key.h"
#include "foundation/poi_table.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/toolkit/resource_instance.h"
#include "platform/controls/control_types.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/paths.h"
#include "platform/user/messages.h"

namespace {

// The box shows at most this many categories at once.
constexpr size_t kMaxBoxEntries = 1000;

std::vector<PoiTypeRecord> Fallback() {
  return {PoiTypeRecord{LoadResourceString(kPoiFallbackNameId, static_cast<int>(kMaxPoiTypeName + 1)), -1, -1}};
}

}  // namespace

const char16_t* PoiCategoryFileName(int32_t language) {
  switch (language) {
    case 1: return u"PoiEng.bin";
    case 3: return u"PoiFre.bin";
    case 4: return u"PoiSpa.bin";
    case 5: return u"PoiIta.bin";
    case 6: return u"PoiDut.bin";
    default: return u"PoiGer.bin";
  }
}

std::vector<PoiTypeRecord> PoiCategoriesFromText(const std::vector<uint8_t>& plain) {
  const PoiTable table = ParsePoiTable(plain);
  std::vector<PoiTypeRecord> records;
  records.reserve(table.records.size());
  for (const PoiRecord& record : table.records) {
    std::u16string name = platform::Cp1252ToUtf16(record.name);
    if (name.size() > kMaxPoiTypeName) name.resize(kMaxPoiTypeName);
    records.push_back({std::move(name), record.first, record.second});
  }
  if (records.size() <= 2) return records;
  // The upper-cased names are made once, not once per comparison.
  std::vector<std::pair<std::u16string, size_t>> keys;
  keys.reserve(records.size() - 2);
  for (size_t i = 2; i < records.size(); ++i) keys.emplace_back(platform::Utf16UpperString(records[i].name), i);
  std::stable_sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<PoiTypeRecord> sorted{std::move(records[0]), std::move(records[1])};
  sorted.reserve(records.size());
  for (const auto& key : keys) sorted.push_back(std::move(records[key.second]));
  return sorted;
}

std::vector<PoiTypeRecord> ReadPoiCategoryFile(std::u16string_view path) {
  std::ifstream in(platform::HostPathW(std::u16string(path)), std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0 || static_cast<uint64_t>(size) > kMaxPoiCategoryFileBytes) return {};
  in.seekg(0);
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return {};
  // The cipher works on whole blocks: a short tail is deciphered as a block padded with zeros.
  bytes.resize((bytes.size() + 7) / 8 * 8, 0);
  if (!DecipherPoiFile(bytes)) return {};
  return PoiCategoriesFromText(bytes);
}

ServerPoiCategorySource::ServerPoiCategorySource(Onboard::IOnboardServerPtr server) : m_server(std::move(server)) {}

int32_t ServerPoiCategorySource::Language() { return m_server ? m_server->GetLanguage() : 0; }

std::set<int32_t> ServerPoiCategorySource::PoiTypeCodes(int32_t area_id) {
  if (!m_server) return {};
  RouteEnginePtr engine = m_server->QueryRetrievalEngine();
  return engine ? engine->GetPoiTypeCodes(area_id) : std::set<int32_t>();
}

PoiTypeList::PoiTypeList(PoiCategorySource& source) : m_source(source) {}

void PoiTypeList::Load() {
  SetRecords(ReadPoiCategoryFile(MakeProgramPath(PoiCategoryFileName(m_source.Language()))));
}

void PoiTypeList::SetRecords(std::vector<PoiTypeRecord> records) {
  m_records = records.empty() ? Fallback() : std::move(records);
  m_city = -1;
  m_index.clear();
  for (size_t i = 0; i < m_records.size(); ++i) m_index.push_back(static_cast<int32_t>(i));
}

bool PoiTypeList::GetAt(size_t position, PoiTypeRecord& record) const {
  if (position >= m_index.size()) return false;
  return GetRecord(static_cast<size_t>(m_index[position]), record);
}

bool PoiTypeList::GetRecord(size_t number, PoiTypeRecord& record) const {
  if (number >= m_records.size()) return false;
  record = m_records[number];
  return true;
}

void PoiTypeList::ShowAll() {
  m_index.clear();
  for (size_t i = 0; i < m_records.size(); ++i) m_index.push_back(static_cast<int32_t>(i));
}

void PoiTypeList::RefreshForCity(int32_t area_id) {
  if (area_id == -1) {
    ShowAll();
    m_city = -1;
    if (m_box) SendMessageW(m_box, CB_RESETCONTENT, 0, 0);
    FillBox(0);
    return;
  }
  if (area_id == m_city) return;
  m_city = area_id;
  m_index.clear();
  for (int32_t i = 0; i < 2 && static_cast<size_t>(i) < m_records.size(); ++i) m_index.push_back(i);
  const std::set<int32_t> codes = m_source.PoiTypeCodes(area_id);
  const auto categories = m_records.begin() + static_cast<std::ptrdiff_t>(std::min<size_t>(2, m_records.size()));
  for (auto code = codes.begin(); code != codes.end();) {
    const auto found =
        std::find_if(categories, m_records.end(), [&](const PoiTypeRecord& r) { return r.Contains(*code); });
    if (found == m_records.end()) {
      ++code;
      continue;
    }
    m_index.push_back(static_cast<int32_t>(found - m_records.begin()));
    // The rest of the run in that category adds nothing: go on behind its range.
    code = codes.lower_bound(found->last);
  }
  // Record numbers follow the names: sorting the index keeps the categories alphabetical.
  if (m_index.size() > 2) std::sort(m_index.begin(), m_index.end());
  if (m_box) SendMessageW(m_box, CB_RESETCONTENT, 0, 0);
  FillBox(0);
}

void PoiTypeList::FillBox(size_t start) const {
  if (!m_box) return;
  for (size_t i = start; i < m_index.size() && i - start < kMaxBoxEntries; ++i) {
    SendMessageW(m_box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(m_records[m_index[i]].name.c_str()));
  }
  SendMessageW(m_box, CB_SETCURSEL, 0, 0);
}

void PoiTypeList::OnSelChange() {
  if (!m_box) return;
  const LRESULT selection = SendMessageW(m_box, CB_GETCURSEL, 0, 0);
  if (selection < 0) return;
  const auto shown = static_cast<size_t>(SendMessageW(m_box, CB_GETCOUNT, 0, 0));
  const auto selected = static_cast<size_t>(selection);
  // The last entry shown is selected and the index holds more: the next page, the view kept on the selection.
  if (shown != selected + 1 || m_index.size() <= shown) return;
  FillBox(selected + 1);
  SendMessageW(m_box, CB_SETTOPINDEX, static_cast<WPARAM>(selected), 0);
  SendMessageW(m_box, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}
