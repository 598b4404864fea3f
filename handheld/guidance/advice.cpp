/*
 * Walks a private copy of an advice list and turns the current record's sentence into a text to
 * show and a script to speak. Next moves the index and Select makes that record current if it
 * exists. CreateSpokenAdvice takes two copies of the sentence: StripMarkers cleans one for
 * display, ExpandNumberGroups rewrites the other through SpeakNumberGroup and the sentence table.
 */
#include "handheld/guidance/advice.h"

#include <cmath>
#include <limits>
#include <utility>

namespace guidance {

// Drops just the marker characters and keeps what they enclose: "#B27#" becomes "B27".
void StripMarkers(std::u16string& text) {
  std::u16string kept;
  kept.reserve(text.size());
  for (char16_t c : text) {
    if (c != u'[' && c != u']' && c != u'$' && c != u'#' && c != u'(' && c != u')') kept.push_back(c);
  }
  text = std::move(kept);
}

std::u16string SpeakNumberGroup(std::u16string_view group, const KeyedTable& table, bool at_end, char16_t kind) {
  size_t d = 0;
  while (d < group.size() && !(group[d] >= u'0' && group[d] <= u'9')) ++d;
  std::u16string letters;
  for (size_t i = 0; i < d; ++i) {
    char16_t c = group[i];
    if ((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z')) {
      letters += u'[';
      letters += c;
      letters += u']';
    }
  }
  // The digits split into a pattern for the look-up and the non-zero digits to fill in: "27" gives
  // "xx" and "27"; "300" with kind 'z' gives "z00" and "3".
  std::u16string pattern, digits, rest;
  for (size_t i = d; i < group.size(); ++i) {
    char16_t c = group[i];
    if (c == u' ') continue;
    if (c == u'0') {
      pattern += u'0';
    } else if (c >= u'1' && c <= u'9') {
      pattern += kind;
      digits += c;
    } else {
      rest += c;
    }
  }
  auto found = table.find(pattern);
  // Without a template the pattern itself is filled, so "xx" becomes plain "27".
  std::u16string value = found == table.end() ? pattern : found->second;
  size_t next_digit = 0;
  for (char16_t& c : value) {
    // Brackets, zeros and blanks of the template stay; other characters are slots filled in order.
    // "[x0] [x]" with "27" becomes "[20] [7]".
    if (c == u'[' || c == u']' || c == u'0' || c == u' ') continue;
    if (next_digit < digits.size()) c = digits[next_digit++];
  }
  std::u16string result = letters + value;
  if (rest.empty()) {
    // An empty group has nothing to mark.
    if (at_end && !result.empty()) result.insert(result.size() - 1, u" geschlossen");
  } else {
    result += u'[';
    result += rest;
    if (at_end) result += u" geschlossen";
    result += u']';
  }
  return result;
}

namespace {

void ExpandGroups(std::u16string& s, const KeyedTable& table, char16_t open_marker, char16_t close_marker,
                  char16_t kind) {
  size_t i = s.find(open_marker);
  while (i != std::u16string::npos) {
    size_t j = s.find(close_marker, i + 1);
    if (j == std::u16string::npos) return;  // unclosed: left as it is
    std::u16string group = s.substr(i + 1, j - i - 1);
    // Must be worked out before s is rebuilt, as j refers to the old text.
    bool at_end = j == s.size() - 1;
    std::u16string spoken = SpeakNumberGroup(group, table, at_end, kind);
    s = s.substr(0, i) + spoken + s.substr(j + 1);
    // Search on after the inserted text: a shorter replacement must not hide the next group.
    i = s.find(open_marker, i + spoken.size());
  }
}

}  // namespace

void ExpandNumberGroups(std::u16string& s, const KeyedTable& table) {
  if (s.empty()) return;
  size_t begin = s.find_first_not_of(u' ');
  if (begin == std::u16string::npos) {
    s.clear();
    return;
  }
  // Trailing blanks must go first, or a group closing the sentence would not be seen as its last
  // character.
  s = s.substr(begin, s.find_last_not_of(u' ') - begin + 1);
  ExpandGroups(s, table, u'#', u'#', u'x');
  ExpandGroups(s, table, u'(', u')', u'z');
}

uint32_t SpokenAdvice::ClampSeconds(float seconds) {
  // The negated test also catches not-a-number, which fails every comparison.
  if (!(seconds > 0.0f)) return 0;
  // The limit rounds up to 2^32 as a float, so the cast below gets just values that fit.
  if (seconds >= static_cast<float>(std::numeric_limits<uint32_t>::max())) return std::numeric_limits<uint32_t>::max();
  return static_cast<uint32_t>(seconds);
}

Advice::Advice(const AdviceList& list, const KeyedTable* sentences) : m_list(list), m_sentences(sentences) {
  m_has_record = Select(0);
}

Advice::Advice(AdviceList&& list, const KeyedTable* sentences) : m_list(std::move(list)), m_sentences(sentences) {
  m_has_record = Select(0);
}

bool Advice::Select(int32_t index) {
  if (index < 0 || index >= m_list.Count()) return false;
  m_current = index;
  return true;
}

const AdviceRecord& Advice::Current() const {
  static const AdviceRecord kNone;
  return m_current < 0 ? kNone : m_list.At(m_current);
}

bool Advice::Next() {
  // The index grows even when no record is there, while m_current keeps its place.
  ++m_index;
  m_has_record = Select(m_index);
  return m_has_record;
}

AdvicePtr Advice::Clone() const {
  // The constructor selects record 0, so the index has to be carried over and selected again. The
  // list is copied, the sentence table shared by pointer.
  auto* copy = new Advice(m_list, m_sentences);
  copy->m_index = m_index;
  copy->m_has_record = copy->Select(m_index);
  return AdvicePtr(copy);
}

SpokenAdvicePtr Advice::CreateSpokenAdvice() const {
  const AdviceRecord& current = Current();
  std::u16string text = current.text;
  StripMarkers(text);
  std::u16string script = current.text;
  static const KeyedTable kEmpty;
  ExpandNumberGroups(script, m_sentences ? *m_sentences : kEmpty);
  return SpokenAdvicePtr(new SpokenAdvice(current, std::move(script), std::move(text)));
}

}  // namespace guidance
