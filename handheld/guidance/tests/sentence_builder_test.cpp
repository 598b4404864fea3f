// The sentence builder over a small data set written to a scratch folder: distance bands, the short stretch, the
// follow sentence, template markers, combined advice and reference cycles.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/tests/archive_fixture.h"
#include "handheld/guidance/sentence_builder.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"

namespace guidance {
namespace {

std::string S(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

class SentenceBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Write("SOA.csv",
          "SOA.T_Street.Left.A1;[In] {in <distance1>} [links] [abbiegen];A1\r\n"
          "SOA.T_Street.Left.A2a;[In] {in <distance2>} [links] [abbiegen];A2a <distance2>\r\n"
          "SOA.T_Street.Left.A2b;[links] [abbiegen];turn left\r\n"
          "SOA.T_Street.Left.A3;[Jetzt] [links] [abbiegen];A3\r\n"
          "SOA.LeavingHighway.Right.A1;[Autobahn] [verlassen];leave <DI>\r\n"
          "SOA.LeavingHighway.Right.A2a;[Autobahn] [verlassen];leave now\r\n"
          "SOA.LeavingHighway.Right.A2b;[verlassen];then leave\r\n"
          "SOA.LeavingHighway.Right.A3;[jetzt];now leave\r\n"
          "SOA.IdleTime.NoRN.A1;[folgen];follow the road\r\n"
          "ShortCA;[dann];, then \r\n"
          "NormalCA;[danach];, after that \r\n"
          "DI_onto;[auf] #<RN>#;onto #<RN>#\r\n"
          "300m;[300] [Metern];#300# [metres]\r\n"
          "500m;{in 500};{in 500}\r\n"
          "Cycle1;<Cycle2>;<Cycle2>\r\n"
          "Cycle2;<Cycle1>x;<Cycle1>x\r\n");
    Write("SOD.csv",
          "SOD.T_Street.Sc.d1;800;800\r\nSOD.T_Street.Sc.d2;300;300\r\nSOD.T_Street.Sc.d3;50;50\r\n"
          "SOD.LeavingHighway.Ac.d1;2000;2000\r\nSOD.LeavingHighway.Ac.d2;1000;1000\r\n"
          "SOD.LeavingHighway.Ac.d3;300;300\r\nA2A.ShortDBA;200;200\r\nA2A.NormalDBA;500;500\r\n");
    Write("General.properties", "IdleTimeS;10000\r\n");
    m_configuration.SetLocation(platform::Utf8ToUtf16(m_folder.Path() + "/"));
    m_configuration.LoadGeneralProperties();
    m_configuration.LoadSentenceTables(1);
    m_configuration.LoadDistanceTable(1);
  }

  void Write(const std::string& name, const std::string& bytes) {
    std::ofstream(m_folder / name, std::ios::binary) << bytes;
  }

  static AdviceRecord Advice(int32_t number, int32_t h, int32_t p, const char16_t* name = u"SOA.T_Street.Left",
                             const char16_t* kind = u"T_Street", const char16_t* type = u"Sc") {
    AdviceRecord record;
    record.advice_number = number;
    record.distance = h;
    record.manoeuvre_distance = p;
    record.text = name;
    record.junction_kind.Set(kind);
    record.street_type.Set(type);
    return record;
  }

  // Builds the sentence of `record` (and `next`) and answers the record written back.
  AdviceRecord Build(SentenceBuilder& builder, const AdviceRecord& record, const AdviceRecord* next = nullptr) {
    AdviceList list;
    list.Append(record);
    if (next) list.Append(*next);
    EXPECT_TRUE(builder.BuildSentence(list, false));
    AdviceRecord out;
    list.GetAt(0, out);
    return out;
  }

  vxa_test::ScratchFolder m_folder;
  GuidanceConfiguration m_configuration;
};

TEST_F(SentenceBuilderTest, DistanceBandsSpeakEachTemplateOnce) {
  SentenceBuilder builder(m_configuration);
  GuidanceSettings settings;
  settings.sentence_column = 1;
  builder.SetSettings(settings);
  AdviceRecord far = Build(builder, Advice(1, 900, 2000));
  EXPECT_EQ(S(far.text), "");
  EXPECT_EQ(far.icon, kIconFarAway);
  EXPECT_EQ(S(Build(builder, Advice(1, 700, 2000)).text), "A1");
  AdviceRecord a2 = Build(builder, Advice(1, 250, 2000));
  EXPECT_EQ(S(a2.text), "A2a 300");
  EXPECT_EQ(a2.progress, 20);
  AdviceRecord a3 = Build(builder, Advice(1, 40, 2000));
  EXPECT_EQ(S(a3.text), "A3");
  EXPECT_EQ(a3.progress, 100);
  EXPECT_EQ(S(Build(builder, Advice(1, 30, 2000)).text), "");

  // A short stretch: P between d3 and d2.
  AdviceRecord short_stretch = Build(builder, Advice(2, 150, 200));
  EXPECT_EQ(S(short_stretch.text), "A2a 200");
  EXPECT_EQ(short_stretch.progress, 33);

  // The follow sentence on a long stretch, once 200 m have been driven.
  EXPECT_EQ(S(Build(builder, Advice(3, 11900, 12000)).text), "");
  EXPECT_EQ(S(Build(builder, Advice(3, 11700, 12000)).text), "follow the road");
  EXPECT_EQ(S(Build(builder, Advice(3, 11600, 12000)).text), "");

  // No template at all: nothing is stored.
  AdviceList list;
  list.Append(Advice(4, 100, 2000, u"SOA.Unknown"));
  EXPECT_FALSE(builder.BuildSentence(list, false));
  AdviceList empty;
  EXPECT_FALSE(builder.BuildSentence(empty, false));
}

TEST_F(SentenceBuilderTest, TemplateMarkers) {
  SentenceBuilder builder(m_configuration);
  KeyedTable placeholders;
  placeholders.emplace(u"distance_of_next_action", u"");
  struct Case {
    std::u16string text;
    std::string expanded;
  } cases[] = {
      {u"$2500*0.001$", "2"},
      {u"{in 300}", "#300# [metres]"},  // the spoken distance, looked up
      {u"{300}", "300"},
      {u"{in 500}", "{in 500}"},  // a spoken form that holds the marker again is not expanded twice
      {u"(300)", "(300)"},
      {u"(1260)", "(1)"},
      {u"<distance_of_next_action>", ""},
      {u"a $1*2", "a $1*2"},             // an unclosed product stays
      {u"{in 57", "{in 57"},
      {u"<unknown> <ShortCA>", "<unknown> , then "},
  };
  for (const Case& c : cases) EXPECT_EQ(S(builder.ExpandTemplate(placeholders, c.text)), c.expanded) << S(c.text);

  // A cycle of references stops with one log line.
  platform::ClearDebugLog();
  std::u16string cycled = builder.ExpandTemplate(placeholders, u"<Cycle1>");
  EXPECT_LE(cycled.size(), SentenceBuilder::kMaxTextUnits);
  std::vector<std::string> log = platform::DebugLog();
  EXPECT_EQ(std::count_if(log.begin(), log.end(),
                          [](const std::string& line) { return line.find("too many references") != std::string::npos; }),
            1);
}

TEST_F(SentenceBuilderTest, CloseManoeuvresAreCombinedAndCutMarksStopIt) {
  SentenceBuilder builder(m_configuration);
  AdviceRecord current = Advice(1, 900, 1500, u"SOA.LeavingHighway.Right", u"LeavingHighway", u"Ac");
  AdviceRecord next = Advice(2, 150, 150, u"SOA.LeavingHighway.Right", u"LeavingHighway", u"Ac");
  AdviceRecord spoken = Build(builder, current, &next);
  EXPECT_EQ(S(spoken.text), "leave now, then then leave");
  EXPECT_EQ(spoken.combined, 1);

  // Next too far for the normal connector: not combined.
  SentenceBuilder second(m_configuration);
  next.distance = 600;
  AdviceRecord alone = Build(second, current, &next);
  EXPECT_EQ(S(alone.text), "leave now");
  EXPECT_EQ(alone.combined, 0);

  // The cut mark ends the sentence and is never combined.
  Write("SOA.csv", "SOA.X.Y.A3;[a];now\xA7 rest\r\nSOA.X.Y.A2b;[b];b\r\nShortCA;[c];, then \r\n");
  m_configuration.LoadSentenceTables(1);
  SentenceBuilder third(m_configuration);
  AdviceRecord cut_current = Advice(3, 0, 1500, u"SOA.X.Y", u"X", u"Ac");
  AdviceRecord cut_next = Advice(4, 100, 100, u"SOA.X.Y", u"X", u"Ac");
  EXPECT_EQ(S(Build(third, cut_current, &cut_next).text), "now");
}

// A destination close behind a manoeuvre is announced with it, but only its own advice marks the arrival: the
// screen ends the guidance on the mark.
TEST_F(SentenceBuilderTest, AJoinedDestinationSentenceLeavesTheArrivalToTheDestination) {
  Write("RouteNumbers.csv", "SOA.Destination.Reached.A2b;[Ziel] @;you reach your destination @\r\n");
  m_configuration.LoadSentenceTables(1);
  SentenceBuilder builder(m_configuration);
  AdviceRecord current = Advice(1, 900, 1500, u"SOA.LeavingHighway.Right", u"LeavingHighway", u"Ac");
  AdviceRecord destination = Advice(2, 150, 150, u"SOA.Destination.Reached", u"Destination", u"Ac");
  AdviceRecord spoken = Build(builder, current, &destination);
  EXPECT_EQ(S(spoken.text), "leave now, then you reach your destination ");
  EXPECT_EQ(spoken.combined, 1);
}

}  // namespace
}  // namespace guidance
