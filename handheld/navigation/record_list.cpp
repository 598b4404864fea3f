#include "handheld/navigation/record_list.h"

#include <algorithm>
#include <utility>

#include "platform/kernel/wcrt.h"

namespace {

// Per UTF-16 unit, as the device's towupper does it ("münchen" finds "MÜNCHEN").
std::u16string UpperCase(std::u16string text) {
  for (char16_t& c : text) c = towupper(static_cast<WCHAR>(c));
  return text;
}

// The six fields joined without a separator and upper-cased: what a search looks in.
std::u16string SearchText(const RecordList::Record& record) {
  std::u16string joined;
  for (const std::u16string& field : record) joined += field;
  return UpperCase(std::move(joined));
}

}  // namespace

void RecordList::Add(const Record& record) {
  m_records.push_back(record);
  m_search_texts.push_back(SearchText(record));
  m_matches.push_back(Match{0, static_cast<int32_t>(m_records.size() - 1)});
  m_cursor = 0;
}

bool RecordList::Filter(const std::u16string& text) {
  m_matches.clear();
  m_cursor = 0;
  if (text.empty()) {
    for (size_t r = 0; r < m_records.size(); ++r) m_matches.push_back(Match{0, static_cast<int32_t>(r)});
    return true;
  }
  // Each record's search text is made once, when it is added or changed, not at every keystroke.
  const std::u16string wanted = UpperCase(text);
  for (size_t r = 0; r < m_records.size(); ++r) {
    const size_t at = m_search_texts[r].find(wanted);
    if (at != std::u16string::npos) m_matches.push_back(Match{static_cast<int32_t>(at), static_cast<int32_t>(r)});
  }
  if (m_matches.empty()) return false;
  std::stable_sort(m_matches.begin(), m_matches.end(),
                   [](const Match& a, const Match& b) { return a.position < b.position; });
  return true;
}

bool RecordList::Next() {
  if (m_cursor >= m_matches.size()) return false;
  ++m_cursor;
  return true;
}

const RecordList::Record* RecordList::RecordOfMatch(size_t index) const {
  if (index >= m_matches.size()) return nullptr;
  const int32_t record = m_matches[index].record;
  if (record < 0 || static_cast<size_t>(record) >= m_records.size()) return nullptr;
  return &m_records[static_cast<size_t>(record)];
}

bool RecordList::GetCurrent(Record& record) const { return GetMatch(m_cursor, record); }

bool RecordList::GetMatch(size_t index, Record& record) const {
  const Record* found = RecordOfMatch(index);
  if (found == nullptr) return false;
  record = *found;
  return true;
}

bool RecordList::SetMatch(size_t index, const Record& record) {
  if (RecordOfMatch(index) == nullptr) return false;
  const size_t at = static_cast<size_t>(m_matches[index].record);
  m_records[at] = record;
  m_search_texts[at] = SearchText(record);
  return true;
}

bool RecordList::GetMatchIndex(size_t index, int32_t& record_index) const {
  if (index >= m_matches.size()) return false;
  record_index = m_matches[index].record;
  return true;
}

void RecordList::ClearMatches() {
  m_matches.clear();
  m_cursor = 0;
}
