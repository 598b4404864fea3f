// What the advisor hands out: an Advice, an independent copy of the advice list with a current record (it crosses
// to the screen's thread: atomic counts), and its SpokenAdvice with the text to show and the word script to speak,
// in which the number groups ("#B27#", "(300)") have become spoken number words ("[B][20] [7]").
#pragma once

#include <cstdint>
#include <string>

#include "foundation/refcnt.h"
#include "handheld/guidance/advice_list.h"
#include "handheld/guidance/guidance_files.h"

namespace guidance {

// Removes every '[', ']', '$', '#', '(' and ')'.
void StripMarkers(std::u16string& text);
// Expands the "#...#" groups (kind letter 'x') and then the "(...)" groups ('z') of `text` through the digit
// patterns of `table`. An unclosed group is left as it is and the search goes on after it.
void ExpandNumberGroups(std::u16string& text, const KeyedTable& table);
// The spoken form of one group: its leading letters as letter words, its digits filled into the template of its
// digit pattern, anything else after them as one more word; " geschlossen" marks a group that ends the sentence.
std::u16string SpeakNumberGroup(std::u16string_view group, const KeyedTable& table, bool at_end, char16_t kind);

class SpokenAdvice {
 public:
  SpokenAdvice(const AdviceRecord& record, std::u16string script, std::u16string text)
      : m_head(record), m_script(std::move(script)), m_text(std::move(text)) {
    m_head.text.clear();
  }
  const char16_t* GetFromStreet() const { return m_head.from_street.units; }
  const char16_t* GetToStreet() const { return m_head.to_street.units; }
  int32_t GetDistance() const { return m_head.distance; }
  // Times are clamped to 0..UINT32_MAX before the conversion (negative or not-a-number times give 0).
  uint32_t GetTime() const { return ClampSeconds(m_head.time); }
  int32_t GetIcon() const { return m_head.icon; }
  int32_t GetRemainingLength() const { return m_head.remaining_length; }
  uint32_t GetRemainingTime() const { return ClampSeconds(m_head.remaining_time); }
  const char16_t* GetText() const { return m_text.c_str(); }
  const char16_t* GetScript() const { return m_script.c_str(); }
  GeoPoint GetJunctionPoint() const { return m_head.junction_point; }
  const char16_t* GetSecondaryText() const { return m_head.secondary_text.units; }
  const char16_t* GetIntersectionName() const { return m_head.intersection_name.units; }
  RouteCursorPtr GetJunctionCursor() const { return m_head.junction_cursor; }
  int16_t GetProgress() const { return static_cast<int16_t>(m_head.progress); }
  uint8_t IsCombined() const { return m_head.combined; }

  static uint32_t ClampSeconds(float seconds);

 private:
  AdviceRecord m_head;
  std::u16string m_script;
  std::u16string m_text;
};

using SpokenAdvicePtr = six::RefCntPtr<SpokenAdvice>;

class Advice;
using AdvicePtr = six::RefCntPtr<Advice>;

class Advice {
 public:
  // `sentences` (the configuration's Sentences table) must outlive the advice.
  Advice(const AdviceList& list, const KeyedTable* sentences);
  Advice(AdviceList&& list, const KeyedTable* sentences);
  bool Next();
  bool HasContent() const { return m_has_record; }
  AdvicePtr Clone() const;
  SpokenAdvicePtr CreateSpokenAdvice() const;
  // The record at Index(); after a Next past the last record, the record it stood on before (an empty record when
  // the list is empty).
  const AdviceRecord& Current() const;
  int32_t Index() const { return m_index; }

 private:
  // Makes record `index` the current one when it exists; false (the current one kept) otherwise.
  bool Select(int32_t index);

  AdviceList m_list;
  // The current record's index in m_list (-1: none yet): the list never changes, so the record is not copied.
  int32_t m_current = -1;
  int32_t m_index = 0;
  bool m_has_record = false;
  const KeyedTable* m_sentences = nullptr;
};

}  // namespace guidance
