// The records of a searchable list page (the destination lists, the contact list) and their type-ahead search: which
// records hold the typed text anywhere, best match first. The pages fill the list, filter it whenever the search
// text changes, then walk or address the matches. Matches refer to records by index; searching never reorders the
// records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class RecordList {
 public:
  // Six texts; which text goes into which field is the page's choice, the search treats them alike.
  using Record = std::array<std::u16string, 6>;

  struct Match {
    int32_t position = 0;  // where the search text first occurs in the record's joined fields
    int32_t record = 0;
  };

  // Appends the record and a match for it, and puts the cursor at the first match.
  void Add(const Record& record);
  // Recomputes the matches for `text` (upper-cased per character): an empty text matches every record in order;
  // otherwise the records whose six fields, joined without a separator, contain it, by first position and, at one
  // position, in the order they were added. False when no record matched (the cursor is then at the end).
  bool Filter(const std::u16string& text);
  bool Filter(const char16_t* text) { return Filter(text != nullptr ? std::u16string(text) : std::u16string()); }

  // The cursor stands on a match.
  bool IsValid() const { return m_cursor < m_matches.size(); }
  // Advances the cursor; false when it was at the end already.
  bool Next();
  bool GetCurrent(Record& record) const;
  bool GetMatch(size_t index, Record& record) const;
  // The record of match `index` without copying it (null past the last match); valid until the list changes.
  const Record* RecordOfMatch(size_t index) const;
  bool SetMatch(size_t index, const Record& record);
  bool GetMatchIndex(size_t index, int32_t& record_index) const;
  void ClearMatches();

  size_t MatchCount() const { return m_matches.size(); }
  size_t RecordCount() const { return m_records.size(); }

 private:
  std::vector<Match> m_matches;
  size_t m_cursor = 0;
  std::vector<Record> m_records;
  std::vector<std::u16string> m_search_texts;  // one per record, in step with m_records
};
