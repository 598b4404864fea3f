#include "handheld/navigation/poi_category.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string_view>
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

// A byte's place among the upper-cased characters of Windows-1252, so that names compared byte by byte through it
// (as unsigned chars, as string_view compares) fall in the order of their upper-cased UTF-16 texts. The upper-cased
// texts take fewer than 256 values, so a byte holds every place.
const std::array<unsigned char, 256>& SortRanks() {
  static const std::array<unsigned char, 256> ranks = [] {
    std::array<char16_t, 256> upper{};
    for (size_t b = 0; b < upper.size(); ++b) {
      upper[b] = platform::Utf16Upper(platform::Cp1252ToUnicode(static_cast<unsigned char>(b)));
    }
    std::array<char16_t, 256> values = upper;
    std::sort(values.begin(), values.end());
    const auto end = std::unique(values.begin(), values.end());
    std::array<unsigned char, 256> places{};
    for (size_t b = 0; b < upper.size(); ++b) {
      places[b] = static_cast<unsigned char>(std::lower_bound(values.begin(), end, upper[b]) - values.begin());
    }
    return places;
  }();
  return ranks;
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
  const std::vector<PoiRecord>& in = table.records;
  // The first two records (streets, all categories) stay in front; the others follow their upper-cased names. The
  // names are ranked as bytes once, into one buffer, and the sort moves record numbers, not texts.
  std::vector<uint32_t> order(in.size());
  std::iota(order.begin(), order.end(), 0u);
  if (in.size() > 2) {
    const std::array<unsigned char, 256>& rank = SortRanks();
    size_t total = 0;
    for (size_t i = 2; i < in.size(); ++i) total += std::min(in[i].name.size(), kMaxPoiTypeName);
    std::string ranked;
    ranked.reserve(total);
    std::vector<std::string_view> keys(in.size());
    for (size_t i = 2; i < in.size(); ++i) {
      const size_t start = ranked.size();
      for (char c : std::string_view(in[i].name).substr(0, kMaxPoiTypeName)) {
        ranked += static_cast<char>(rank[static_cast<unsigned char>(c)]);
      }
      keys[i] = std::string_view(ranked).substr(start);
    }
    std::stable_sort(order.begin() + 2, order.end(), [&](uint32_t a, uint32_t b) { return keys[a] < keys[b]; });
  }
  std::vector<PoiTypeRecord> records;
  records.reserve(in.size());
  for (uint32_t number : order) {
    const PoiRecord& record = in[number];
    records.push_back({platform::Cp1252ToUtf16(std::string_view(record.name).substr(0, kMaxPoiTypeName)),
                       record.first, record.second});
  }
  return records;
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
