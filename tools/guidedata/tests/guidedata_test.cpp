// The project's guidance data set: the generated files equal what the generator writes now, every file has CR LF
// line ends only, the set is complete, and every word a template can produce is in the vocabulary.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>

#include "handheld/guidance/advice.h"
#include "handheld/guidance/advice_record.h"
#include "handheld/guidance/decision_table.h"
#include "handheld/guidance/guidance_files.h"
#include "handheld/guidance/speech_output.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/file_bytes.h"
#include "tools/guidedata/guide_data.h"

namespace {

const std::string kConfig = std::string(GUIDANCE_DATA_DIR) + "/config";

using platform::testing::ReadFileBytes;

TEST(GuidanceDataSet, GeneratedFilesAreCommittedAsGenerated) {
  for (const auto& [name, bytes] : guidedata::GeneratedFiles()) {
    EXPECT_EQ(ReadFileBytes(kConfig + "/" + name), bytes) << name << " differs from `guidedata write`";
  }
}

TEST(GuidanceDataSet, CrLfOnlyAndComplete) {
  for (const auto& entry : std::filesystem::directory_iterator(kConfig)) {
    if (!entry.is_regular_file()) continue;
    std::string bytes = ReadFileBytes(entry.path().string());
    for (size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') {
        ASSERT_TRUE(i > 0 && bytes[i - 1] == '\r') << entry.path() << ": a bare LF at byte " << i;
      }
    }
  }
  std::vector<std::string> missing = guidedata::CheckDataSet(kConfig);
  EXPECT_TRUE(missing.empty()) << missing.size() << " missing, the first: " << (missing.empty() ? "" : missing[0]);
}

// The junction view shows the approach picture (kind 36) for every destination advice until its last band: whatever
// way the analysis reaches the destination, its sentence carries the approach suffix.
TEST(GuidanceDataSet, EveryDestinationSentenceShowsTheApproach) {
  const std::string bytes = ReadFileBytes(kConfig + "/DecisionTables.csv");
  guidance::LineReader reader(bytes);
  guidance::DecisionTableSet set;
  guidance::ReadDecisionTables(reader, set);
  for (const char16_t* kind : {u"Last_Item_Of_Route_Result", u"IS_Is_Part_Of_DS", u"Other_OS_Part_Of_DS",
                               u"TS_Is_Part_Of_Roundabout", u"Approaching"}) {
    guidance::JunctionRecord record;
    record.kind = u"Destination";
    record.parameters.emplace(u"Kind_Of_Approaching_Destination", kind);
    std::u16string sentence = set.Evaluate(record);
    guidance::AdviceRecord advice;
    advice.junction_kind.Set(u"Destination");
    EXPECT_EQ(guidance::DirectionIcon(sentence, advice, false), 36) << platform::Utf16ToUtf8(kind);
    EXPECT_EQ(sentence.rfind(u"SOA.Destination.", 0), 0u) << platform::Utf16ToUtf8(sentence);
  }
}

// Every template of both columns, expanded as the sentence builder and the spoken advice would with the
// placeholders a route can give, yields only words of the vocabulary, and no number group ends a template.
TEST(GuidanceDataSet, EveryWordHasAClip) {
  for (int column : {0, 1}) {
    std::set<std::u16string> vocabulary;
    for (const std::string& word : guidedata::Vocabulary(kConfig, column)) {
      vocabulary.insert(platform::Utf16UpperString(platform::Utf8ToUtf16(word)));
    }
    guidance::KeyedTable sentences;
    for (const char* file : {"SOA.csv", "SpokenDistances.csv", "RouteNumbers.csv"}) {
      std::string bytes = ReadFileBytes(kConfig + "/" + file);
      guidance::LineReader reader(bytes);
      guidance::ReadKeyedTable(reader, sentences, column);
    }
    for (const auto& [key, value] : sentences) {
      if (key.size() <= 4 && key.find_first_not_of(u"xz0") == std::u16string::npos) continue;  // digit patterns
      std::u16string text = value;
      // Placeholders as a route fills them: a road number, an exit, a direction.
      for (auto [from, to] : {std::pair<std::u16string, std::u16string>{u"<RN>", u"A 9"},
                              {u"<Exit<exit_number>>", u"<Exit3>"}}) {
        for (size_t at = text.find(from); at != std::u16string::npos; at = text.find(from)) text.replace(at, from.size(), to);
      }
      EXPECT_FALSE(!text.empty() && text.back() == u'#') << platform::Utf16ToUtf8(key) << " ends with a number group";
      guidance::ExpandNumberGroups(text, sentences);
      text = text.substr(0, text.find(u'@'));  // the screen speaks the script up to the destination mark
      for (const std::u16string& clip : guidance::ParseWordScript(text)) {
        std::u16string word = clip.substr(0, clip.size() - 4);
        if (word.find_first_of(u"<>{}$") != std::u16string::npos) continue;  // filled in at run time
        EXPECT_TRUE(vocabulary.count(platform::Utf16UpperString(word)) == 1)
            << platform::Utf16ToUtf8(word) << " of " << platform::Utf16ToUtf8(key) << " in column " << column;
      }
    }
  }
}

}  // namespace
