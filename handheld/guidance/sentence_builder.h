// The sentence builder turns advice records into word scripts ("[In] #300# [Metern] [links] [abbiegen]"): when a
// manoeuvre is announced (three distance bands and a follow sentence on long stretches), which template of the
// Sentences table is spoken, how its placeholders are filled, and when the next manoeuvre is joined to it.
//
// Template markers: <name> a reference (placeholder table first, then the Sentences table), $n*f$ a truncated
// product, {d} / {in d} a distance (bare number / spoken distance looked up in the Sentences table), (n) a number,
// "§" cuts the sentence (it is never combined), "@" marks the destination as reached (kept only in the advice of the
// route's end). Reference expansion stops after kMaxReplacements replacements per pass or when the text would grow
// past kMaxTextUnits (one log line), so a cycle in the tables leaves a partly expanded text instead of a hang.
//
// No lock: one builder belongs to one advisor, whose callers serialise.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "handheld/guidance/advice_list.h"
#include "handheld/guidance/guidance_configuration.h"
#include "handheld/guidance/guidance_settings.h"

namespace guidance {

class SentenceBuilder {
 public:
  static constexpr int kMaxReplacements = 64;
  static constexpr size_t kMaxTextUnits = 4096;

  explicit SentenceBuilder(const GuidanceConfiguration& configuration) : m_configuration(configuration) {}

  void SetSettings(const GuidanceSettings& settings) { m_settings = settings; }
  // Builds the sentence of record 0 (the next manoeuvre; record 1 the one after it) into record 0's text. False
  // for an empty list or an advice without any template.
  bool BuildSentence(AdviceList& list, bool on_request);
  // Every record's text becomes its ".Static" sentence, once per builder.
  bool BuildStaticSentences(AdviceList& list);

  // The steps, open for tests and tools.
  void FillPlaceholders(KeyedTable& table, const AdviceRecord& record) const;
  std::u16string ExpandTemplate(const KeyedTable& placeholders, std::u16string text) const;
  // Replaces every <name> the table holds; false when a cap stopped the expansion.
  bool ExpandReferences(const KeyedTable& table, std::u16string& text) const;
  bool GetDistanceThreshold(std::u16string_view key, int32_t& value) const;
  int32_t FollowThreshold() const { return m_follow_threshold; }

 private:
  std::u16string Sentence(std::u16string_view key) const { return Lookup(m_configuration.Sentences(), key); }
  bool Imperial() const { return m_settings.distance_column == 1; }
  static std::u16string NameOf(const AdviceRecord& record);
  static std::u16string RoadClass(const AdviceRecord& record);
  bool CombineWithNext(const AdviceRecord& current, const AdviceRecord& next, std::u16string& text,
                       std::u16string_view tag);
  void BuildFollowSentence(const AdviceRecord& record, bool number_changes);
  void BuildRequestSentence(const AdviceRecord& record, bool number_changes, int32_t h);
  void LoadIdleThreshold(const AdviceRecord& record);
  // Whether the current advice's sentence says the destination already: a destination advice, or a manoeuvre into
  // the destination street with the destination sentence appended.
  bool SaysDestination(const AdviceRecord& current, std::u16string_view text) const;
  static void KeepArrivalMarkAtTheEnd(AdviceRecord& record);

  const GuidanceConfiguration& m_configuration;
  GuidanceSettings m_settings;
  int32_t m_last_advice_number = -1;
  int32_t m_follow_threshold = 10000;
  bool m_static_done = false;
  std::u16string m_a1, m_a2a, m_a2b, m_a3;
  std::u16string m_follow;
  std::u16string m_request;
  int32_t m_d1 = 0, m_d2 = 0, m_d3 = 0;
  int32_t m_short_stretch = 0;
  KeyedTable m_placeholders;
  bool m_combined = false;
  // The destination sentence appended to this advice's templates, expanded; empty when none was.
  std::u16string m_appended_destination;
};

}  // namespace guidance
