/*
 * Keeps the traffic messages of a list as records ready for display. Adding a message wraps its
 * text to the list's width and sorts its road into a class and number; the record is then held by
 * message id. Marks are a separate set of ids, joined to the records only when DisplayList builds
 * the sorted set. Each change empties that set, and the next DisplayList call builds it again. One
 * lock guards all of this; Add holds it while FormatText takes it again, so it must allow nested
 * entry by the same thread.
 */
#include "handheld/app/list_item_store.h"

#include "handheld/traffic/tmc_message.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/text.h"
#include "platform/kernel/wcrt.h"
#include "platform/user/paint.h"

namespace {

// An empty prefix changes the rule instead of matching: without a motorway prefix, numbers that
// start with a digit are motorways; with a motorway prefix but no main-road prefix, they are main
// roads.
struct RoadPrefixes {
  uint32_t country;
  const char16_t* motorway;  // empty: the country has none
  const char16_t* main_road;
};

// Country numbers of the traffic texts and the prefixes their road numbers carry.
constexpr RoadPrefixes kRoadPrefixes[] = {
    {17, u"A", u"B"}, {4, u"A", u"S"},  {45, u"A", u""},  {24, u"A", u"SS"}, {16, u"A", u"N"}, {6, u"A", u"N"},
    {12, u"", u""},   {48, u"M", u"A"}, {33, u"A", u"N"}, {43, u"A", u"N"},  {44, u"E", u""},
};

// An empty prefix would match any text, so it is refused here; ClassifyRoad relies on that.
bool StartsWith(const std::u16string& text, const char16_t* prefix) {
  const std::u16string_view p(prefix);
  return !p.empty() && text.size() >= p.size() && std::u16string_view(text).substr(0, p.size()) == p;
}

bool StartsWithDigit(const std::u16string& text) { return !text.empty() && iswdigit(text[0]); }

int CompareNoCase(const std::u16string& a, const std::u16string& b) { return _wcsicmp(a.c_str(), b.c_str()); }

// Removes the blanks that open a line after a break. Only blanks directly at the position go: a line that begins
// with a number keeps the blanks inside it.
void TrimAfterBreak(std::u16string& text, size_t position) {
  while (position < text.size() && text[position] == u' ') text.erase(position, 1);
}

// One break for a line wider than the list: at the last blank among the last 15 characters that fit, else after
// the last '-', '\' or '/' among them, else after the characters that fit (at least one, so wrapping ends).
size_t BreakLine(std::u16string& text, size_t begin, size_t end, HDC dc) {
  const int length = static_cast<int>(end - begin);
  int fit = 0;
  SIZE extent{};
  // The extent covers the whole line, while fit counts the characters within kWrapWidth. A line
  // that fits, or one that cannot be measured, is returned unbroken as end.
  if (!GetTextExtentExPointW(dc, text.c_str() + begin, length, ListItemStore::kWrapWidth, &fit, nullptr, &extent) ||
      extent.cx <= ListItemStore::kWrapWidth) {
    return end;
  }
  if (fit < 1) fit = 1;
  if (fit >= length) return end;
  const size_t last = begin + static_cast<size_t>(fit);
  // With begin 10 and fit 20, last is 30 and the searches run from 29 down to 15. A shorter fit
  // stops at begin, so the previous line is never touched.
  const size_t window = last - (fit > 15 ? 15 : static_cast<size_t>(fit));
  for (size_t i = last; i-- > window;) {
    if (text[i] == u' ') {
      // A blank is overwritten, so the text keeps its length; the other two breaks insert a
      // character and shift what follows. In each case the returned index is that of the new break
      // and lies before the old end.
      text[i] = u'\n';
      return i;
    }
  }
  for (size_t i = last; i-- > window;) {
    if (text[i] == u'-' || text[i] == u'\\' || text[i] == u'/') {
      text.insert(i + 1, 1, u'\n');
      return i + 1;
    }
  }
  text.insert(last, 1, u'\n');
  return last;
}

}  // namespace

// The id comes last as a tie-breaker: without it, two messages with equal texts would count as
// duplicates and the display set would drop one.
bool operator<(const ListItemRecord& a, const ListItemRecord& b) {
  if (a.marked != b.marked) return a.marked;
  if (int c = CompareNoCase(a.name, b.name)) return c < 0;
  if (a.road_class != b.road_class) return a.road_class < b.road_class;
  if (a.road_number != b.road_number) return a.road_number < b.road_number;
  if (int c = CompareNoCase(a.text, b.text)) return c < 0;
  return a.id < b.id;
}

ListItemMessage ListItemMessage::Of(const traffic::TmcMessage& message) {
  ListItemMessage m;
  m.has_category_record = message.GetCategory().Record() != nullptr;
  m.text = message.GetText();
  m.id = message.GetIdentifier();
  m.country_name = message.GetCountryName();
  m.country_id = message.GetCountryId();
  m.road_number = message.GetRoadNumber();
  return m;
}

ListItemStore::ListItemStore() = default;

// The window only supplies the device context for measuring; records already stored keep their
// line breaks.
void ListItemStore::SetWindow(HWND window) {
  CountedLockGuard guard(m_lock);
  m_window = window;
}

bool ListItemStore::Add(const ListItemMessage& message) {
  CountedLockGuard guard(m_lock);
  return AddLocked(message);
}

bool ListItemStore::Remove(const ListItemMessage& message) {
  CountedLockGuard guard(m_lock);
  return RemoveLocked(message.id);
}

// One lock spans removal and addition, so no other thread sees the list between them.
bool ListItemStore::Replace(const ListItemMessage& old_message, const ListItemMessage& new_message) {
  CountedLockGuard guard(m_lock);
  bool changed = RemoveLocked(old_message.id);
  // AddLocked stands left of the || so that it runs even when the removal has already set changed.
  changed = AddLocked(new_message) || changed;
  // A mark follows the message to its new id, so if 7 was marked and 9 replaces it, 9 is marked.
  // This needs a category record on both sides; otherwise the set of marks stays as it is.
  if (old_message.has_category_record && new_message.has_category_record && m_marked.erase(old_message.id) > 0) {
    m_marked.insert(new_message.id);
    m_display.clear();
    changed = true;
  }
  return changed;
}

bool ListItemStore::Add(const traffic::TmcMessage& message) { return Add(ListItemMessage::Of(message)); }

bool ListItemStore::Remove(const traffic::TmcMessage& message) { return Remove(ListItemMessage::Of(message)); }

bool ListItemStore::Replace(const traffic::TmcMessage& old_message, const traffic::TmcMessage& new_message) {
  return Replace(ListItemMessage::Of(old_message), ListItemMessage::Of(new_message));
}

void ListItemStore::SetMarked(std::set<uint32_t> ids) {
  CountedLockGuard guard(m_lock);
  m_marked = std::move(ids);
  m_display.clear();
}

// The reference points at the cached set and outlives the lock, so a caller must be done with it
// before the next change empties the set.
const std::set<ListItemRecord>& ListItemStore::DisplayList() {
  CountedLockGuard guard(m_lock);
  // Empty doubles as "not built yet"; for a store without items the rebuild costs nothing.
  if (m_display.empty()) {
    for (const auto& [id, item] : m_items) {
      ListItemRecord record = item;
      // The mark is set on the copy only, which is why SetMarked can leave the stored records
      // alone.
      record.marked = m_marked.count(id) > 0;
      m_display.insert(std::move(record));
    }
  }
  return m_display;
}

bool ListItemStore::AddLocked(const ListItemMessage& message) {
  // A known id keeps its first record; new content for it has to come through Replace.
  if (m_items.count(message.id)) return false;
  ListItemRecord record;
  record.name = message.country_name;
  record.text = FormatText(message.text);
  std::tie(record.road_class, record.road_number) = ClassifyRoad(message.country_id, message.road_number);
  record.id = message.id;
  m_items.emplace(message.id, std::move(record));
  m_display.clear();
  return true;
}

bool ListItemStore::RemoveLocked(uint32_t id) {
  if (m_items.erase(id) == 0) return false;
  m_display.clear();
  return true;
}

std::u16string ListItemStore::FormatText(const std::u16string& text) {
  CountedLockGuard guard(m_lock);
  if (m_window) {
    HDC dc = GetDC(m_window);
    std::u16string formatted = FormatText(text, dc);
    ReleaseDC(m_window, dc);
    return formatted;
  }
  HDC dc = CreateCompatibleDC(nullptr);
  std::u16string formatted = FormatText(text, dc);
  DeleteDC(dc);
  return formatted;
}

// Works in place on its own copy. "A9, Berlin, Jam: 3 km" becomes "A9 Berlin", "Jam" and "3 km" on
// three lines. The searches start at index 1, so a separator that opens the text stays.
std::u16string ListItemStore::FormatText(std::u16string text, HDC dc) {
  // The composed text separates its parts with ", ", ": " and "; ": the first comma joins the road to its
  // direction, every later one and the colon start a line, a semicolon ends one.
  if (size_t comma = text.find(u',', 1); comma != std::u16string::npos) {
    text.erase(comma, 1);
    for (size_t at = text.find(u',', comma); at != std::u16string::npos; at = text.find(u',', at + 1)) {
      text[at] = u'\n';
      TrimAfterBreak(text, at + 1);
    }
  }
  // Only the first colon breaks the line; later ones, as in a time of day, are kept.
  if (size_t colon = text.find(u':', 1); colon != std::u16string::npos) {
    text[colon] = u'\n';
    TrimAfterBreak(text, colon + 1);
  }
  for (size_t at = text.find(u';', 1); at != std::u16string::npos; at = text.find(u';', at + 1)) {
    text.erase(at, 1);
    // The break goes behind the blank that followed the semicolon: "a; b" becomes "a ", break,
    // "b". For a semicolon at the very end the position is clamped to the text's size.
    text.insert(at + 1 <= text.size() ? at + 1 : text.size(), 1, u'\n');
  }
  // Arrows "<-" and "->" become a lone '<' or '>' between blanks.
  for (size_t at = text.find(u'<', 1); at != std::u16string::npos; at = text.find(u'<', at + 1)) {
    text.insert(at, 1, u' ');
    // The inserted blank moved the '<' one place on. Stepping after it makes the erase below hit
    // the dash, not the arrow, and lets the next search start behind it.
    ++at;
    if (at + 1 < text.size()) text.erase(at + 1, 1);
  }
  for (size_t at = text.find(u'>', 1); at != std::u16string::npos; at = text.find(u'>', at + 1)) {
    text.insert(at + 1, 1, u' ');
    // The dash is overwritten, not erased, so "A -> B" keeps a blank on both sides of the '>'.
    // Index at - 1 exists because the search starts at 1.
    if (text[at - 1] == u'-') text[at - 1] = u' ';
  }
  // Lines after the first (the road) are wrapped to the list's width; a wrapped remainder is measured again.
  text.push_back(u'\n');
  // The break appended above ensures that this search and the one for each line's end succeed.
  size_t begin = text.find(u'\n') + 1;
  while (begin < text.size()) {
    const size_t end = text.find(u'\n', begin);
    const size_t cut = BreakLine(text, begin, end, dc);
    // If the line was broken, end may be out of date, so the next start is taken from the new
    // break at cut, and the remainder is measured as a line of its own.
    begin = (cut == end ? end : text.find(u'\n', cut)) + 1;
  }
  while (!text.empty() && text.back() == u'\n') text.pop_back();
  return text;
}

// For country 17, "A9" is motorway 9, "B27" main road 27 and "L100" other with number 100. For
// country 45, which has no main-road prefix, a bare "27" is a main road.
std::pair<RoadClass, int32_t> ListItemStore::ClassifyRoad(uint32_t country_id, const std::u16string& road_number) {
  for (const RoadPrefixes& prefixes : kRoadPrefixes) {
    if (prefixes.country != country_id) continue;
    const size_t digit = road_number.find_first_of(u"0123456789");
    // Conversion starts at the first digit and stops at the first character that is none, so
    // "B27a" gives 27; a road without digits gets -1.
    const int32_t number = digit == std::u16string::npos ? -1 : static_cast<int32_t>(_wtol(road_number.c_str() + digit));
    RoadClass road_class = RoadClass::kOther;
    if (*prefixes.motorway) {
      if (StartsWith(road_number, prefixes.motorway)) {
        road_class = RoadClass::kMotorway;
      } else if (*prefixes.main_road) {
        if (StartsWith(road_number, prefixes.main_road)) road_class = RoadClass::kMainRoad;
      } else if (StartsWithDigit(road_number)) {
        road_class = RoadClass::kMainRoad;
      }
    } else if (StartsWithDigit(road_number)) {
      road_class = RoadClass::kMotorway;
    } else if (StartsWith(road_number, prefixes.main_road)) {
      road_class = RoadClass::kMainRoad;
    }
    return {road_class, number};
  }
  // An unlisted country gets no number either, even if the road text contains digits.
  return {RoadClass::kOther, -1};
}
