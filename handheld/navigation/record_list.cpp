#include "handheld/navigation/record_list.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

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

// Finds a typed text in the records' search texts. Its first unit is looked for by memchr on that unit's first
// byte in memory, at unit starts only, then the whole text compared where it stands: several times faster than a
// loop over the units on texts of a few dozen units. A first byte of zero (every Latin unit's other byte) would stop
// memchr at nearly every unit, so such a text takes the plain search.
class TextSearch {
 public:
  explicit TextSearch(std::u16string_view wanted) : m_wanted(wanted) {
    assert(!wanted.empty());
    std::memcpy(&m_first_byte, wanted.data(), 1);
  }

  // Where the text first occurs in `text`, or npos.
  size_t In(std::u16string_view text) const {
    if (m_first_byte == 0) return text.find(m_wanted);
    if (text.size() < m_wanted.size()) return std::u16string_view::npos;
    const char* bytes = reinterpret_cast<const char*>(text.data());
    // A match starts at a unit no later than this one: its first byte is the last searched.
    const size_t end = 2 * (text.size() - m_wanted.size()) + 1;
    for (size_t at = 0; at < end;) {
      const void* hit = std::memchr(bytes + at, m_first_byte, end - at);
      if (hit == nullptr) break;
      const size_t offset = static_cast<size_t>(static_cast<const char*>(hit) - bytes);
      // An odd offset is the other byte of some unit.
      if (offset % 2 == 0 && text.compare(offset / 2, m_wanted.size(), m_wanted) == 0) return offset / 2;
      at = offset + 1;
    }
    return std::u16string_view::npos;
  }

 private:
  std::u16string_view m_wanted;
  unsigned char m_first_byte = 0;
};

// Orders matches found in record order by position, records at one position staying in that order. A counting
// sort: one letter matches most records, and a comparison sort of them cost as much as the search itself. Positions
// far beyond the number of matches (a record with a huge text) take the comparison sort instead, so the counts stay
// linear in the matches.
void SortByPosition(std::vector<RecordList::Match>& matches) {
  int32_t last = 0;
  for (const RecordList::Match& match : matches) last = std::max(last, match.position);
  if (last == 0) return;
  if (static_cast<size_t>(last) > 4 * matches.size() + 1024) {
    std::stable_sort(matches.begin(), matches.end(),
                     [](const RecordList::Match& a, const RecordList::Match& b) { return a.position < b.position; });
    return;
  }
  // starts[p]: where the first match at position p goes.
  std::vector<size_t> starts(static_cast<size_t>(last) + 2, 0);
  for (const RecordList::Match& match : matches) ++starts[static_cast<size_t>(match.position) + 1];
  for (size_t p = 1; p < starts.size(); ++p) starts[p] += starts[p - 1];
  std::vector<RecordList::Match> sorted(matches.size());
  for (const RecordList::Match& match : matches) sorted[starts[static_cast<size_t>(match.position)]++] = match;
  matches.swap(sorted);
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
  const TextSearch search(wanted);
  for (size_t r = 0; r < m_records.size(); ++r) {
    const size_t at = search.In(m_search_texts[r]);
    if (at != std::u16string::npos) m_matches.push_back(Match{static_cast<int32_t>(at), static_cast<int32_t>(r)});
  }
  if (m_matches.empty()) return false;
  SortByPosition(m_matches);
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
