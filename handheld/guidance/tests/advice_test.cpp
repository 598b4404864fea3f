// Advice objects and spoken advice: number groups into spoken words, display texts without markers, moving and
// cloning advice, and time conversions that stay defined.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "handheld/guidance/advice.h"
#include "handheld/guidance/speech_output.h"
#include "platform/kernel/codepage.h"

namespace guidance {
namespace {

std::string S(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

TEST(NumberGroups, DigitPatternsFillTheirTemplates) {
  KeyedTable table = {{u"x", u"[x]"}, {u"xx", u"[x0] [x]"}, {u"z", u"[z]"}, {u"zz0", u"[z00] [z0]"}};
  struct Case {
    std::u16string in;
    std::string out;
  } cases[] = {
      {u"[auf] #B27# [auffahren]", "[auf] [B][20] [7] [auffahren]"},
      {u"[auf] #A8#", "[auf] [A][8 geschlossen]"},
      {u"(100) [x]", "100 [x]"},  // no entry for z00: the pattern with its digits
      {u"(3 km) [x]", "[3][km] [x]"},
      {u"(1) (2) [x]", "[1] [2] [x]"},
      {u"  #A 9# [x]  ", "[A][9] [x]"},
      {u"[x] #A8 [y]", "[x] #A8 [y]"},  // unclosed: left as it is
      {u"[x] ##", "[x] "},              // an empty group at the end: nothing to mark
      {u"   ", ""},
      {u"#1##2# [x]", "[1][2] [x]"},
  };
  for (const Case& c : cases) {
    std::u16string text = c.in;
    ExpandNumberGroups(text, table);
    EXPECT_EQ(S(text), c.out) << S(c.in);
  }
}

TEST(Advice, SpokenAdviceAndMovingThroughTheList) {
  KeyedTable sentences = {{u"xx", u"[x0] [x]"}};
  AdviceList list;
  AdviceRecord first;
  first.text = u"[In] (300) [Metern] [auf] #B27# [auffahren]";
  first.to_street.Set(u"Hauptstra\u00DFe");
  first.time = -5.0f;
  first.remaining_time = std::numeric_limits<float>::quiet_NaN();
  list.Append(first);
  AdviceRecord second;
  second.text = u"[Jetzt]";
  second.remaining_time = 1e20f;
  list.Append(second);

  Advice advice(list, &sentences);
  ASSERT_TRUE(advice.HasContent());
  SpokenAdvicePtr spoken = advice.CreateSpokenAdvice();
  EXPECT_EQ(S(spoken->GetText()), "In 300 Metern auf B27 auffahren");
  EXPECT_EQ(S(spoken->GetScript()), "[In] 300 [Metern] [auf] [B][20] [7] [auffahren]");
  EXPECT_EQ(S(spoken->GetToStreet()), "Hauptstra\u00DFe");
  EXPECT_EQ(spoken->GetTime(), 0u);
  EXPECT_EQ(spoken->GetRemainingTime(), 0u);

  EXPECT_TRUE(advice.Next());
  AdvicePtr clone = advice.Clone();
  EXPECT_EQ(clone->Index(), 1);
  EXPECT_EQ(S(clone->Current().text), "[Jetzt]");
  EXPECT_EQ(clone->CreateSpokenAdvice()->GetRemainingTime(), std::numeric_limits<uint32_t>::max());
  EXPECT_FALSE(advice.Next());
  EXPECT_FALSE(advice.HasContent());
  EXPECT_FALSE(Advice(AdviceList(), &sentences).HasContent());
}

// What the speech output plays for a sentence as the sentence builder leaves it: every number group becomes the
// clips of its number words, so that no clip name holds a marker or the rest of the script.
TEST(Advice, TheSpokenScriptNamesOneClipPerWord) {
  // The digit patterns as the data set writes them.
  KeyedTable sentences = {{u"x", u"[x]"}, {u"x00", u"[x00]"}, {u"xx0", u"[x00] [x0]"}, {u"xxxx", u"[x000] [x00] [xx]"}};
  const struct {
    std::u16string text;
    std::string clips;
  } cases[] = {
      {u"[In] #500# [metres,] [turn] [right]", "In 500 metres, turn right"},
      {u"[In] #250# [metres,] [keep] [left] [onto] [the] #St 2183# [road]",
       "In 200 50 metres, keep left onto the S t 2000 100 83 road"},
      {u"[Now,] [turn] [left] [onto] [the] #A 9# [road]", "Now, turn left onto the A 9 road"},
      {u"[In] #300# [metres,] [you] [reach] [your] [destination] @", "In 300 metres, you reach your destination"},
  };
  for (const auto& c : cases) {
    AdviceList list;
    AdviceRecord record;
    record.text = c.text;
    list.Append(record);
    std::u16string script = Advice(list, &sentences).CreateSpokenAdvice()->GetScript();
    script.resize(std::min(script.size(), script.find(u'@')));  // the screen speaks up to the destination mark
    std::string clips;
    for (const std::u16string& clip : ParseWordScript(script)) {
      ASSERT_GT(clip.size(), 4u);
      EXPECT_EQ(clip.substr(clip.size() - 4), u".ogg");
      clips += (clips.empty() ? "" : " ") + S(clip.substr(0, clip.size() - 4));
    }
    EXPECT_EQ(clips, c.clips) << S(c.text);
  }
}

}  // namespace
}  // namespace guidance
