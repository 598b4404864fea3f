/*
 * Turns advice records into the text spoken and shown for the next manoeuvre. BuildSentence is
 * called repeatedly with the list: on a new advice number it loads that advice's templates,
 * distances and placeholders, and afterwards it picks the template whose distance band has been
 * reached. ExpandTemplate fills in references, products and distances, and CombineWithNext may
 * join the following advice's sentence. Pending templates are members that are emptied once used,
 * so a band speaks once per advice. BuildRequestSentence answers a driver's request without using
 * up those templates, and BuildStaticSentences fills the whole list once.
 */
#include "handheld/guidance/sentence_builder.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "handheld/frame/units.h"
#include "handheld/guidance/vocabulary.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"

namespace guidance {

namespace {

// A key already in the table keeps its value.
void InsertIfAbsent(KeyedTable& table, std::u16string_view key, std::u16string value) {
  table.emplace(std::u16string(key), std::move(value));
}

}  // namespace

// The template name is the part of the text before the first semicolon, or the whole text if there
// is none: "Left;x" gives "Left". BuildSentence later overwrites the current record's text with
// the finished sentence, so the name must be read before that.
std::u16string SentenceBuilder::NameOf(const AdviceRecord& record) {
  return record.text.substr(0, record.text.find(u';'));
}

// A is looked for before B, so a type holding both letters counts as A; a type with neither is S.
std::u16string SentenceBuilder::RoadClass(const AdviceRecord& record) {
  std::u16string_view type = record.street_type.View();
  if (type.find(u'A') != std::u16string_view::npos) return u"A";
  if (type.find(u'B') != std::u16string_view::npos) return u"B";
  return u"S";
}

// On false the value is left alone, so callers set their default first. An empty entry counts as
// missing.
bool SentenceBuilder::GetDistanceThreshold(std::u16string_view key, int32_t& value) const {
  auto found = m_configuration.Distances().find(key);
  if (found == m_configuration.Distances().end() || found->second.empty()) return false;
  value = ParseInteger(found->second);
  return true;
}

// The three distances come from members, not from the record, so BuildSentence sets them before it
// calls this.
void SentenceBuilder::FillPlaceholders(KeyedTable& table, const AdviceRecord& record) const {
  const KeyedTable& sentences = m_configuration.Sentences();
  // A word without an entry in the sentence table stands for itself.
  auto spoken = [&](std::u16string_view word) {
    auto found = sentences.find(word);
    return found == sentences.end() ? std::u16string(word) : found->second;
  };
  InsertIfAbsent(table, u"distance1", IntegerText(m_d1));
  InsertIfAbsent(table, u"distance2", IntegerText(m_d2));
  InsertIfAbsent(table, u"distance3", IntegerText(m_d3));
  InsertIfAbsent(table, u"next_direction", spoken(record.next_direction.View()));
  InsertIfAbsent(table, u"RN", record.route_number.Text());
  InsertIfAbsent(table, u"SI", u"");
  InsertIfAbsent(table, u"exit_number", IntegerText(record.exit_number));
  // Stored unexpanded; references inside it are resolved when ExpandReferences puts it into a
  // sentence. BuildRequestSentence also looks into it for the arrival mark.
  InsertIfAbsent(table, u"Advice2b for next action", Sentence(NameOf(record) + u".A2b"));
  std::u16string di;
  // A street without a number gets no direction phrase. Going from A4 to A4 gives the "stay"
  // phrase, from A4 to A7 the "onto" phrase.
  if (!record.route_number.Empty()) {
    di = record.route_number.View() == record.previous_route_number.View() ? Sentence(u"DI_stay")
                                                                           : Sentence(u"DI_onto");
  }
  InsertIfAbsent(table, u"DI", di);
  InsertIfAbsent(table, u"roundabout_direction", spoken(record.roundabout_direction.View()));
  // 999 gives an empty text, 1000 gives "1000".
  InsertIfAbsent(table, u"distance_of_next_action",
                 record.manoeuvre_distance >= 1000 ? IntegerText(record.manoeuvre_distance) : std::u16string());
  InsertIfAbsent(table, u"follow_distance", Imperial() ? Sentence(u"FollowMiles") : Sentence(u"FollowKilometres"));
  InsertIfAbsent(table, u"priority_next_direction",
                 Sentence(u"Priority" + std::u16string(record.next_direction.View())));
}

// Replaces each <name> found in the table. The result is false only when a limit stops the work,
// which is how a template that refers to itself ends; the text is then partly expanded.
bool SentenceBuilder::ExpandReferences(const KeyedTable& table, std::u16string& text) const {
  size_t position = 0;
  int replacements = 0;
  while (true) {
    size_t open = text.find(u'<', position);
    if (open == std::u16string::npos) return true;
    size_t close = text.find(u'>', open + 1);
    if (close == std::u16string::npos) return true;
    auto found = table.find(text.substr(open + 1, close - open - 1));
    // An unknown name stays in the text, so a second call with another table can still resolve it.
    // The search resumes just after the bracket, which also finds a reference that opens inside
    // this one.
    if (found == table.end()) {
      position = open + 1;
      continue;
    }
    // The new length is worked out before replacing: 50 units with a 5-unit reference and a
    // 20-unit value would become 65.
    if (replacements >= kMaxReplacements ||
        text.size() - (close - open + 1) + found->second.size() > kMaxTextUnits) {
      return false;
    }
    text.replace(open, close - open + 1, found->second);
    ++replacements;
    // Staying at the same place lets references inside the inserted value be expanded too.
    position = open;
  }
}

// The order of the passes matters. References come first because they can supply the numbers for
// the later steps, and products precede distances so that a product can stand inside braces:
// "{$800*0.5$}" becomes "{400}" and is then formatted as a distance.
std::u16string SentenceBuilder::ExpandTemplate(const KeyedTable& placeholders, std::u16string text) const {
  std::u16string original = text;
  if (!ExpandReferences(placeholders, text) || !ExpandReferences(m_configuration.Sentences(), text)) {
    std::u16string message = u"guidance: template '" + original.substr(0, 80) +
                             u"' has too many references (a cycle?); expansion stopped";
    OutputDebugStringW(message.c_str());
  }
  // Products.
  while (true) {
    size_t first = text.find(u'$');
    if (first == std::u16string::npos) break;
    size_t second = text.find(u'$', first + 1);
    if (second == std::u16string::npos) break;
    std::u16string inner = text.substr(first + 1, second - first - 1);
    size_t star = inner.find(u'*');
    // The part before the star is read as an integer and the part after it as a real number.
    // "$800*0.5$" gives 400; without a star the factor is 0, and so is the result.
    int32_t n = ParseInteger(inner.substr(0, star));
    float f = star == std::u16string::npos ? 0.0f : static_cast<float>(ParseReal(inner.substr(star + 1)));
    float product = f * static_cast<float>(n);
    // Fractions are cut off. A result that is not finite or reaches two thousand million becomes
    // 0, which keeps the conversion to an integer defined.
    int64_t value = std::isfinite(product) && std::fabs(product) < 2.0e9f ? static_cast<int64_t>(product) : 0;
    text.replace(first, second - first + 1, IntegerText(value));
  }
  // Distances. The search goes on after each replacement: a spoken distance from the tables may itself hold "{".
  size_t from = 0;
  while (true) {
    size_t open = text.find(u'{', from);
    if (open == std::u16string::npos) break;
    size_t close = text.find(u'}', open + 1);
    if (close == std::u16string::npos) break;
    std::u16string inner = text.substr(open + 1, close - open - 1);
    std::u16string result;
    // "{in 300}" asks for a rounded distance: the number is read from the fourth character on, and
    // the formatted result is swapped for its spoken form if the sentence table has one. Braces
    // without "in" give just the formatted number.
    if (inner.find(u"in") != std::u16string::npos) {
      int32_t metres = ParseInteger(inner.size() > 3 ? inner.substr(3) : std::u16string());
      result = frame::FormatDistanceRounded(metres, Imperial());
      auto spoken = m_configuration.Sentences().find(result);
      if (spoken != m_configuration.Sentences().end()) result = spoken->second;
    } else {
      result = frame::FormatDistanceNumber(ParseInteger(inner), Imperial());
    }
    text.replace(open, close - open + 1, result);
    from = open + result.size();
  }
  // Numbers keep their parentheses.
  size_t position = 0;
  while (true) {
    size_t open = text.find(u'(', position);
    if (open == std::u16string::npos) break;
    size_t close = text.find(u')', open + 1);
    if (close == std::u16string::npos) break;
    std::u16string number = frame::FormatDistanceNumber(ParseInteger(text.substr(open + 1, close - open - 1)), Imperial());
    text.replace(open + 1, close - open - 1, number);
    position = open + 1;
  }
  return text;
}

// Returns whether the two advices belong together, which can be true even when nothing is appended
// to the text. The caller's text may be cut or extended here.
bool SentenceBuilder::CombineWithNext(const AdviceRecord& current, const AdviceRecord& next, std::u16string& text,
                                      std::u16string_view tag) {
  // The section sign marks a sentence that must not be combined. It and what follows are cut off
  // before the text is spoken.
  size_t cut = text.find(u'\u00A7');
  if (cut != std::u16string::npos) {
    text.resize(cut);
    return false;
  }
  if (next.text.empty()) return false;
  auto next_template = m_configuration.Sentences().find(NameOf(next) + u".A2b");
  if (next_template == m_configuration.Sentences().end() ||
      next_template->second.find(u'\u00A7') != std::u16string::npos) {
    return false;
  }
  std::u16string c = RoadClass(current), n = RoadClass(next);
  int32_t threshold = 0;
  std::u16string connector;
  // The keys pair the two road classes, such as "A2B.ShortDBA" for A followed by B. With a short
  // limit of 100 and a normal limit of 300, a next distance of 80 takes the short connector, 200
  // the normal one, and 400 is not combined. A missing limit or connector also means no combining.
  if (!GetDistanceThreshold(c + u"2" + n + u".ShortDBA", threshold)) return false;
  if (next.distance <= threshold) {
    connector = Sentence(u"ShortCA");
  } else {
    if (!GetDistanceThreshold(c + u"2" + n + u".NormalDBA", threshold) || next.distance > threshold) return false;
    connector = Sentence(u"NormalCA");
  }
  if (connector.empty()) return false;
  // Stays set until the next advice number, so the record keeps its combined mark on calls that
  // have no new sentence.
  m_combined = true;
  // The template has already been spoken or never existed; the caller still learns that the
  // advices combine.
  if (text.empty()) return true;
  // The next record's sentence only once the two are known to combine: the test runs each time a band begins.
  KeyedTable next_placeholders;
  FillPlaceholders(next_placeholders, next);
  std::u16string next_sentence = ExpandTemplate(next_placeholders, next_template->second);
  auto cut_before = [](std::u16string& target, const std::u16string& marker) {
    // An empty marker would be found at position 0 and wipe out the whole sentence.
    if (marker.empty()) return;
    size_t at = target.find(marker);
    if (at != std::u16string::npos) target.resize(at);
  };
  std::u16string di = Lookup(m_placeholders, u"DI");
  // The sentence has been expanded already, so the phrase needs the same expansion or it would not
  // be found in it.
  ExpandReferences(m_placeholders, di);
  std::u16string si = Lookup(m_placeholders, u"SI");
  // The direction phrase and whatever follows it are dropped from the first sentence, so the
  // connector joins directly onto the manoeuvre. The next sentence is trimmed the same way and
  // gets its own phrase back at the very end.
  cut_before(text, di);
  cut_before(text, si);
  std::u16string di2 = Lookup(next_placeholders, u"DI");
  ExpandReferences(next_placeholders, di2);
  std::u16string si2 = Lookup(next_placeholders, u"SI");
  cut_before(next_sentence, si2);
  cut_before(next_sentence, di2);
  // The destination's mark stays with the destination's own advice: it would turn this manoeuvre's icon into the
  // flag, and end the guidance here.
  next_sentence.erase(std::remove(next_sentence.begin(), next_sentence.end(), u'@'), next_sentence.end());
  // A sentence that already says the destination does not say it again for the destination's own advice ("you
  // reach your destination and then you reach your destination").
  if (next.junction_kind.View() == words::kDestination && SaysDestination(current, text)) return true;
  // Highway crossings append in their last band, where other junctions do not, and leave the first
  // band alone. They also carry the next record's SI text.
  if (current.junction_kind.View() == words::kHighwayCrossings1) {
    if ((tag == u"A3" || tag == u"A2a" || tag == u"A2b") && !next_sentence.empty()) {
      text += connector + next_sentence + di2 + si2;
    }
  } else if ((tag == u"A1" || tag == u"A2a" || tag == u"A2b") && !next_sentence.empty()) {
    text += connector + next_sentence + di2;
  }
  return true;
}

// If the sentence table lacks the entry, the name itself is used as the text.
void SentenceBuilder::BuildFollowSentence(const AdviceRecord& record, bool number_changes) {
  std::u16string name = !number_changes && !record.route_number.Empty() ? u"SOA.IdleTime.TypeAB.NoChangeOfRN.A1"
                                                                         : u"SOA.IdleTime.NoRN.A1";
  auto found = m_configuration.Sentences().find(name);
  m_follow = ExpandTemplate(m_placeholders, found == m_configuration.Sentences().end() ? name : found->second);
}

void SentenceBuilder::LoadIdleThreshold(const AdviceRecord& record) {
  std::u16string value = m_configuration.GeneralText(u"IdleTime" + RoadClass(record));
  // With no setting for this road class, the threshold from before stays in force.
  if (!value.empty()) m_follow_threshold = ParseInteger(value);
}

void SentenceBuilder::BuildRequestSentence(const AdviceRecord& record, bool number_changes, int32_t h) {
  const DecisionTableSet* tables = m_configuration.DecisionTables();
  // Without decision tables the request text stays empty.
  if (tables == nullptr) return;
  JunctionRecord request;
  request.kind = words::kDriverRequest;
  request.parameters.emplace(words::kStreetType, RoadClass(record));
  request.parameters.emplace(words::kRnChanges, number_changes ? u"Yes" : u"No");
  // With a threshold of 3000 and 5000 still to go, the answer is "Yes"; at exactly 3000 it is
  // "No".
  request.parameters.emplace(words::kIsDistanceMoreThanRange, m_follow_threshold < h ? u"Yes" : u"No");
  std::u16string name = tables->Evaluate(request);
  // The table's answer is normally the name of a sentence; an answer not found there is used as
  // the text itself.
  auto found = m_configuration.Sentences().find(name);
  m_request = found == m_configuration.Sentences().end() ? name : found->second;
  auto distance = m_placeholders.find(u"distance_of_next_action");
  // The placeholder was filled when the advice began, so it is brought up to the distance left now
  // before the sentence is expanded.
  if (distance != m_placeholders.end()) distance->second = IntegerText(h);
  std::u16string advice2b = Lookup(m_placeholders, u"Advice2b for next action");
  // No next-action text, or one carrying the arrival mark, means the destination is next, and its
  // own advice replaces the request sentence.
  if (!advice2b.empty() && advice2b.find(u'@') == std::u16string::npos) {
    m_request = ExpandTemplate(m_placeholders, m_request);
  } else {
    auto destination = m_configuration.Sentences().find(u"DestinationAdvice");
    if (destination != m_configuration.Sentences().end()) m_request = destination->second;
  }
}

// Returns false when the list is empty or the advice has no sentences at all. True does not
// promise new words: the record's text is rewritten on each such call and is empty when no band
// has something left to say.
bool SentenceBuilder::BuildSentence(AdviceList& list, bool on_request) {
  // Called once a second: the records are read and written where the list keeps them.
  static const AdviceRecord kNoRecord;
  if (list.Count() < 1) return false;
  AdviceRecord& cur = list.At(0);
  const AdviceRecord& next = list.Count() > 1 ? list.At(1) : kNoRecord;
  const int32_t h = cur.distance;
  const int32_t p = cur.manoeuvre_distance;
  // For the last record the next number is empty, so a numbered street counts as changing its
  // number.
  bool number_changes = cur.route_number.View() != next.route_number.View();
  // Runs once per advice. The distances must be read before the placeholders are filled, and the
  // templates completed before the follow sentence is built.
  if (cur.advice_number != m_last_advice_number) {
    m_last_advice_number = cur.advice_number;
    m_placeholders.clear();
    m_combined = false;
    m_appended_destination.clear();
    const std::u16string name = NameOf(cur);
    std::u16string prefix = u"SOD." + cur.junction_kind.Text() + u"." + cur.street_type.Text();
    auto distance = [&](std::u16string_view suffix) {
      // A band without a configured distance gets 0.
      int32_t value = 0;
      GetDistanceThreshold(prefix + std::u16string(suffix), value);
      return value;
    };
    m_d1 = distance(u".d1");
    m_d2 = distance(u".d2");
    m_d3 = distance(u".d3");
    m_a1 = Sentence(name + u".A1");
    m_a2a = Sentence(name + u".A2a");
    m_a2b = Sentence(name + u".A2b");
    m_a3 = Sentence(name + u".A3");
    // A destination advice before the route's end (the turn into the destination street, a junction along it) tells
    // how far the destination is; its last band would say it is reached while the route goes on to its point.
    if (cur.junction_kind.View() == words::kDestination && !cur.EndsRoute()) m_a3.clear();
    if ((cur.flags & AdviceRecord::kTakenIsDestination) != 0 && cur.junction_kind.View() != words::kDestination) {
      // With no sentence of its own to attach to, the destination advice stands alone; otherwise
      // the appending form is used.
      std::u16string appended = m_a2a.empty() ? Sentence(u"DestinationAdvice") : Sentence(u"AppendingDestinationAdvice");
      m_a2a += appended;
      m_a2b += appended;
      m_appended_destination = appended;
    }
    FillPlaceholders(m_placeholders, cur);
    // Expanded here so that SaysDestination can search for it in sentences that are already
    // expanded.
    if (!m_appended_destination.empty()) m_appended_destination = ExpandTemplate(m_placeholders, m_appended_destination);
    BuildFollowSentence(cur, number_changes);
    LoadIdleThreshold(cur);
  }
  if (m_a1.empty() && m_a2a.empty() && m_a2b.empty() && m_a3.empty()) return false;
  if (h > m_d1) cur.icon = kIconFarAway;
  // Set when the stretch to the manoeuvre begins inside the second band. With d3 = 50 and d2 =
  // 400, a stretch of 250 gives 250 and one of 600 gives 0; the real length is then spoken instead
  // of d2.
  m_short_stretch = (m_d3 < p && p < m_d2) ? p : 0;
  if (on_request) {
    // The pending band sentences are not touched, so a request does not silence a later
    // announcement.
    BuildRequestSentence(cur, number_changes, h);
    cur.text = std::move(m_request);
    m_request.clear();
    KeepArrivalMarkAtTheEnd(cur);
    return true;
  }
  auto percentage = [&](int32_t x) {
    // Guards the division below. With x = 400, d3 = 50 and 225 left, the result is 175 / 350, or
    // 50 percent.
    if (x - m_d3 == 0) return 100;
    return static_cast<int>((static_cast<float>(x - h) / static_cast<float>(x - m_d3)) * 100.0f);
  };
  std::u16string text;
  // Expands a pending template, tries to join the next advice and hands the text over. Clearing
  // the template is what keeps the band from repeating itself on the following calls.
  auto use = [&](std::u16string& pending, std::u16string_view tag) {
    pending = ExpandTemplate(m_placeholders, pending);
    if (tag == u"A2b" && pending.compare(0, 5, u"Bitte") == 0) pending.erase(0, 5);
    if (CombineWithNext(cur, next, pending, tag) && cur.junction_kind.View() != words::kUTurn) cur.combined = 1;
    text = pending;
    pending.clear();
  };
  // The follow sentence waits until 200 of a long stretch are behind: with a stretch of 5000 it is
  // due at 4800. It goes before the bands but is used once, so a band reached at the same time
  // speaks on the next call.
  if (p > m_follow_threshold && !m_follow.empty() && h <= p - 200) {
    text = m_follow;
    m_follow.clear();
  } else if (h <= m_d3) {
    use(m_a3, u"A3");
    cur.progress = 100;
    if (cur.junction_kind.View() == words::kDestination) cur.icon = kIconDestination;
  } else if (m_short_stretch != 0 && h <= m_short_stretch) {
    auto distance2 = m_placeholders.find(u"distance2");
    if (distance2 != m_placeholders.end()) distance2->second = IntegerText(m_short_stretch);
    use(m_a2a, u"A2b");
    if (text.find(u'@') != std::u16string::npos) cur.icon = kIconDestination;
    cur.progress = static_cast<uint16_t>(m_short_stretch <= m_d3 ? 100 : std::clamp(percentage(m_short_stretch), 0, 100));
  } else if (h <= m_d2 && p >= m_d2) {
    use(m_a2a, u"A2a");
    cur.progress = static_cast<uint16_t>(std::clamp(percentage(m_d2), 0, 100));
  } else if (h <= m_d1 && p >= m_d1) {
    use(m_a1, u"A1");
  }
  if (m_combined) cur.combined = 1;
  cur.text = std::move(text);
  KeepArrivalMarkAtTheEnd(cur);
  return true;
}

// A destination advice says it by its nature; another advice says it only if the appended phrase
// survived the trimming in CombineWithNext.
bool SentenceBuilder::SaysDestination(const AdviceRecord& current, std::u16string_view text) const {
  if (current.junction_kind.View() == words::kDestination) return true;
  return !m_appended_destination.empty() && text.find(m_appended_destination) != std::u16string_view::npos;
}

void SentenceBuilder::KeepArrivalMarkAtTheEnd(AdviceRecord& record) {
  // The screen ends the guidance on the mark. Before the route's end (a turn into the destination street, a junction
  // along it, a manoeuvre joined to the destination's advice) the destination is announced but not yet reached.
  if (record.EndsRoute()) return;
  record.text.erase(std::remove(record.text.begin(), record.text.end(), u'@'), record.text.end());
}

// Does its work once; later calls return true without touching the list. An empty list does not
// count, so the work is still done when records arrive.
bool SentenceBuilder::BuildStaticSentences(AdviceList& list) {
  if (list.Count() == 0) return false;
  if (m_static_done) return true;
  m_static_done = true;
  for (int32_t i = 0; i < list.Count(); ++i) {
    AdviceRecord record;
    list.GetAt(i, record);
    KeyedTable placeholders;
    // Must come before the text is replaced, since the placeholders read the template name from
    // it.
    FillPlaceholders(placeholders, record);
    record.text = ExpandTemplate(placeholders, Sentence(record.text + u".Static"));
    list.SetAt(i, record);
  }
  return true;
}

}  // namespace guidance
