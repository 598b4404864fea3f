// The configurable sentence parser: descriptions read from SPGPS.ini, the stream split into sentences, checksums,
// cycles, the fields of a fix, and what any byte sequence or description does to it.
#include "handheld/positioning/sentence_parser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/kernel/clock.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "platform/kernel/systime.h"
#include "platform/testing/temp_folder.h"

namespace {

// The checksum covers only the body, without the '$' and the '*'. With two hex digits the tail
// takes six bytes including its terminator, so it fits the eight.
std::string Framed(const std::string& body) {
  char tail[8];
  std::snprintf(tail, sizeof tail, "*%02X\r\n", NmeaChecksum(body));
  return "$" + body + tail;
}

const std::string kGga = Framed("GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
const std::string kVtg = Framed("GPVTG,054.7,T,034.4,M,005.5,N,010.2,K");
// The shipped description has no input for this type, so it counts as a sentence seen but takes no
// part in completing a cycle.
const std::string kGsv = Framed("GPGSV,3,1,11,03,03,111,00,04,15,270,00,06,01,010,00,13,06,292,00");

// A description file in a folder of its own; the shipped receiver types unless a test writes others.
class Parser : public ::testing::Test {
 protected:
  Parser() : m_root("device_root", "") {}
  // Written in binary so that each \r\n reaches the file unchanged. The temporary stream closes at
  // the end of its statement, so the file is complete before its path is returned. A second call
  // in the same test overwrites the first description.
  std::u16string Ini(const std::string& text) {
    const std::string path = m_folder.Path() + "/SPGPS.ini";
    std::ofstream(path, std::ios::binary) << text;
    return platform::Utf8ToUtf16(path);
  }
  std::u16string Shipped() {
    // An empty name skips a position. In GPVTG the three empty names after course pass over T,
    // 034.4 and M, so speed reads the fifth value, which is in knots, and the multiplier 1.852
    // makes it km/h.
    return Ini("[NMEA]\r\nInput1=GPGGA,utctime,latitude,ns,longitude,ew,quality,satellites,hdop\r\n"
               "Input2=GPVTG,course,,,,speed\r\nspeedMultiplier=1.852\r\n");
  }
  // Passes the length along, because one of the streams holds zero bytes at which a C string would
  // end.
  void Feed(SentenceSet& set, const std::string& bytes) { set.Feed(bytes.data(), bytes.size()); }

  platform::testing::TempFolder m_folder{"sentence_parser"};
  platform::ScopedSetting m_root;
};

TEST_F(Parser, ChecksumsAndCycles) {
  SentenceSet set;
  set.ReadSentenceDescription(Shipped(), u"NMEA");
  ASSERT_EQ(set.InputCount(), 2u);
  std::string wrong = kGga;
  // The third character from the end is the last checksum digit, just before \r\n. The replacement
  // always differs from the old digit and is still hexadecimal, so the sentence fails by value and
  // not by form.
  wrong[wrong.size() - 3] = wrong[wrong.size() - 3] == '0' ? '1' : '0';
  // A cycle completes at the last described input, VTG, once GGA has come before it; the order
  // VTG, GGA therefore still waits. A sentence with a '*' is counted even when its checksum is
  // wrong or malformed, while one without a '*' is not counted.
  const struct {
    const char* name;
    std::vector<std::string> stream;
    bool complete;
    uint32_t seen;
  } cases[] = {
      {"GGA VTG", {kGga, kVtg}, true, 2},
      {"GGA GSV VTG completes at VTG", {kGga, kGsv, kVtg}, true, 3},
      {"VTG GGA waits for the next VTG", {kVtg, kGga}, false, 2},
      {"VTG GGA VTG", {kVtg, kGga, kVtg}, true, 3},
      {"checksum off by one: dropped, counted", {wrong, kVtg}, false, 2},
      {"no checksum: dropped uncounted", {"$GPGGA,1,2\r\n", kVtg}, false, 1},
      {"checksum not hexadecimal", {"$GPGGA,1*G1\r\n", "$GPGGA,1*7\r\n", "$GPGGA,1*071\r\n"}, false, 3},
      {"garbage between sentences", {"xx\x01\xff", kGga, std::string("\0\0$x\r\n", 6), kVtg}, true, 2},
  };
  for (const auto& c : cases) {
    // One set serves all rows, so the count and the completion must start afresh; otherwise the
    // second row would see 5 sentences instead of 3.
    set.ResetCycle();
    for (const std::string& s : c.stream) Feed(set, s);
    EXPECT_EQ(set.IsComplete(), c.complete) << c.name;
    EXPECT_EQ(set.SentencesSeen(), c.seen) << c.name;
  }
}

TEST_F(Parser, SentencesCutAtEveryPositionGiveTheSameFix) {
  SentenceSet whole;
  whole.ReadSentenceDescription(Shipped(), u"NMEA");
  Feed(whole, kGga + kVtg);
  ASSERT_TRUE(whole.IsComplete());
  GpsFix expected;
  whole.ExtractGpsFields(&expected);
  const std::string stream = kGga + kVtg;
  // Both parts are non-empty at each cut, and the cuts also fall inside the checksum digits and
  // between \r and \n. A new set per cut keeps a value from an earlier round from hiding a loss.
  for (size_t cut = 1; cut < stream.size(); ++cut) {
    SentenceSet set;
    set.ReadSentenceDescription(Shipped(), u"NMEA");
    Feed(set, stream.substr(0, cut));
    Feed(set, stream.substr(cut));
    ASSERT_TRUE(set.IsComplete()) << cut;
    GpsFix fix;
    set.ExtractGpsFields(&fix);
    // Exact equality is intended: the same text must give the same bits, however it arrives.
    EXPECT_EQ(fix.longitude, expected.longitude) << cut;
    EXPECT_EQ(fix.speed, expected.speed) << cut;
  }
}

TEST_F(Parser, FieldsOfAFix) {
  platform::ScopedFakeClock clock(0, 116444736000000000ull);  // 1970-01-01 00:00 UTC
  SentenceSet set;
  set.ReadSentenceDescription(Shipped(), u"NMEA");
  // 00833.9150 is 8 + 33.915/60 = 8.56525 degrees, and W makes it negative, as S does the
  // latitude.
  Feed(set, Framed("GPGGA,101010,4807.038,S,00833.9150,W,1,08,0.9,545.4,M,46.9,M,,") +
                Framed("GPVTG,054.7,T,034.4,M,12.5,N,023.2,K"));
  ASSERT_TRUE(set.IsComplete());
  GpsFix fix;
  fix.tick = 5;
  set.ExtractGpsFields(&fix);
  EXPECT_EQ(fix.position_flag, 0);
  EXPECT_NEAR(fix.longitude, -8.565250, 1e-6);
  EXPECT_NEAR(fix.latitude, -48.1173, 1e-4);
  // 12.5 x 1.852 = 23.15, stored as the whole number 23.
  EXPECT_EQ(fix.speed, 23) << "12.5 knots x 1.852";
  EXPECT_EQ(fix.speed_flag, 0);
  // The sentence says 054.7: the fraction is cut off, not rounded.
  EXPECT_EQ(fix.course, 54);
  EXPECT_EQ(fix.satellites, 8);
  EXPECT_FLOAT_EQ(fix.hdop, 0.9f);
  EXPECT_EQ(fix.reserved_flag, 0xFFFF);
  EXPECT_EQ(fix.utc_time, 10u * 3600 + 10 * 60 + 10) << "1970-01-01 of the fake clock";
}

TEST_F(Parser, TimeOfDayJoinsTheLocalDate) {
  // 00:00:02 local time on 2005-01-01, as the handheld's clock says; the sentence still carries 23:59:59.
  SYSTEMTIME local{};
  local.wYear = 2005;
  local.wMonth = 1;
  local.wDay = 1;
  local.wSecond = 2;
  FILETIME ft{};
  ASSERT_TRUE(SystemTimeToFileTime(&local, &ft));
  // A FILETIME is one 64-bit count split into two halves; the cast must come before the shift, or
  // the high half would be lost.
  const uint64_t utc = (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  platform::ScopedFakeClock clock(0, utc, 0);
  SentenceSet set;
  set.ReadSentenceDescription(Shipped(), u"NMEA");
  // 35 years of 365 days plus the 9 leap days from 1972 to 2004: 12775 + 9 = 12784.
  const uint32_t day = 12784;  // 2005-01-01
  // A time that cannot be read gives 0. Fractions of a second are dropped. Second 60 is accepted
  // as a leap second and lands on the next midnight, while second 61, minute 60 and hour 24 are
  // refused.
  const struct {
    const char* time;
    uint32_t want;
  } cases[] = {
      {"235959", day * 86400 + 86399},  // almost a day ahead of the true time
      {"000001.50", day * 86400 + 1},
      {"", 0},
      {"246000", 0},
      {"236000", 0},
      {"235961", 0},
      {"235960", day * 86400 + 86400},
      {"-1", 0},
      {"99999999999", 0},
      {"nan", 0},
  };
  for (const auto& c : cases) {
    set.ResetCycle();
    Feed(set, Framed(std::string("GPGGA,") + c.time + ",4807.038,N,01131.000,E,1,08,0.9") + kVtg);
    GpsFix fix;
    set.ExtractGpsFields(&fix);
    EXPECT_EQ(fix.utc_time, c.want) << c.time;
  }
}

TEST_F(Parser, AbsurdValuesAreAbsentOrInvalidNeverOutOfRange) {
  SentenceSet set;
  set.ReadSentenceDescription(Shipped(), u"NMEA");
  // An hdop of -1 goes with an invalid position, even where the sentence gives 0.9; -3 marks an
  // unusable hdop beside a valid position. Numbers too large for their field stop at its limits:
  // speed at 32767 or -32768, satellites at 0xFFFE and, for negative counts, at 0. An empty speed
  // is a valid 0, but a nan speed sets the flag.
  const struct {
    const char* name;
    std::string gga;
    std::string vtg;
    uint16_t position_flag;
    float hdop;
    int16_t speed;
    uint16_t speed_flag;
    uint16_t satellites;
  } cases[] = {
      {"no fix", "GPGGA,120000,,,,,0,00,,", "GPVTG,,T,,M,,N,,K", 0xFFFF, -1.0f, 0, 0, 0},
      {"latitude beyond 90", "GPGGA,120000,9100.000,N,01131.000,E,1,08,0.9", "GPVTG,1,T,,M,1,N", 0xFFFF, -1.0f, 1, 0, 8},
      {"longitude beyond 180", "GPGGA,120000,4807.0,N,18100.000,E,1,08,0.9", "GPVTG,1,T,,M,1,N", 0xFFFF, -1.0f, 1, 0, 8},
      {"nan coordinate", "GPGGA,120000,nan,N,01131.000,E,1,08,0.9", "GPVTG,1,T,,M,1,N", 0xFFFF, -1.0f, 1, 0, 8},
      {"inf hdop, huge speed", "GPGGA,120000,4807.0,N,01131.0,E,1,99999999,inf", "GPVTG,1,T,,M,1e30,N", 0, -3.0f,
       32767, 0, 0xFFFE},
      {"nan speed, negative satellites", "GPGGA,120000,4807.0,N,01131.0,E,1,-5,nan", "GPVTG,1,T,,M,nan,N", 0, -3.0f,
       0, 0xFFFF, 0},
      {"huge negative speed", "GPGGA,120000,4807.0,N,01131.0,E,1,7,1.0", "GPVTG,1,T,,M,-1e30,N", 0, 1.0f, -32768,
       0, 7},
  };
  for (const auto& c : cases) {
    set.ResetCycle();
    Feed(set, Framed(c.gga) + Framed(c.vtg));
    ASSERT_TRUE(set.IsComplete()) << c.name;
    GpsFix fix;
    set.ExtractGpsFields(&fix);
    EXPECT_EQ(fix.position_flag, c.position_flag) << c.name;
    EXPECT_EQ(fix.hdop, c.hdop) << c.name;
    EXPECT_EQ(fix.speed_flag, c.speed_flag) << c.name;
    // The speed has a meaning only while its flag is 0.
    if (c.speed_flag == 0) {
      EXPECT_EQ(fix.speed, c.speed) << c.name;
    }
    EXPECT_EQ(fix.satellites, c.satellites) << c.name;
  }
}

TEST_F(Parser, BuffersStayBounded) {
  SentenceSet set;
  set.ReadSentenceDescription(Shipped(), u"NMEA");
  // A start without an end must not make the buffer grow with the stream.
  Feed(set, "$" + std::string(10000, 'A'));
  EXPECT_LE(set.BufferedChars(), SentenceSet::kMaxSentenceChars);
  // These bytes contain no '$', so none of them can begin a sentence and almost nothing may be
  // kept.
  Feed(set, std::string(10000, 'B'));
  EXPECT_LE(set.BufferedChars(), 1u);
  // A complete sentence longer than 220 characters is dropped without being counted.
  set.ResetCycle();
  // The body alone has 237 characters; the one sentence counted is the VTG behind it.
  Feed(set, Framed("GPGGA,1" + std::string(230, ',')) + kVtg);
  EXPECT_EQ(set.SentencesSeen(), 1u);
  // A field walk stops at the checksum: positions the sentence does not reach keep their values.
  set.ResetCycle();
  Feed(set, kGga + kVtg);
  // This GGA ends after the N, so it renews the latitude but never reaches the longitude.
  Feed(set, Framed("GPGGA,120000,4900.000,N") + kVtg);
  GpsFix fix;
  set.ExtractGpsFields(&fix);
  EXPECT_NEAR(fix.latitude, 49.0, 1e-6);
  EXPECT_NEAR(fix.longitude, 11.516667, 1e-5) << "the longitude of the earlier sentence";
}

TEST_F(Parser, DescriptionsRefuseWhatTheyMust) {
  const std::u16string file = Ini(
      "[T]\r\n"
      "StartDelimiter=^24GP\r\n"
      "ChecksumDelimiter=\r\n"
      "EndDelimiter=^0D^0A\r\n"
      "FieldDelimiter=^2\r\n"
      "Input1=GGA,a,b,,c,\r\n"
      "Input2=VTG,course,,,,,,speed,\r\n"
      "Input3=GGA,x\r\n"
      "Input4=RMC,a,d^\r\n"
      "Input5=ZDA,e^^41\r\n"
      "speedMultiplier=0\r\n"
      "courseMultiplier=nan\r\n"
      "aOffset=inf\r\n"
      "bMultiplier=1e39\r\n"
      "cMultiplier=2.5\r\n"
      "Init1=PSRF100,1\r\n"
      "Init2=PX\r\n"
      "[Many]\r\n"
      "Input1=A1,f1\r\nInput2=A2,f2\r\nInput3=A3,f3\r\nInput4=A4,f4\r\nInput5=A5,f5\r\n"
      "Input6=A6,f6\r\nInput7=A7,f7\r\nInput8=A8,f8\r\nInput9=A9,f9\r\nInput10=A10,f10\r\n"
      "[Commas]\r\n"
      "Input1=B," + std::string(1000, ',') + "last\r\n");
  SentenceSet set;
  set.ReadSentenceDescription(file, u"T");
  EXPECT_EQ(set.StartDelimiter(), u"$GP");
  EXPECT_EQ(set.EndDelimiter(), u"\r\n");
  // Five inputs are described and Input3 repeats GGA, which leaves four. RMC keeps the number 4
  // from its key although it is the third one accepted.
  EXPECT_EQ(set.InputCount(), 4u) << "the duplicate GGA is refused";
  ASSERT_NE(set.Sentence(u"GGA"), nullptr);
  EXPECT_EQ(set.Sentence(u"GGA")->field_count, 4) << "a trailing comma adds no position";
  EXPECT_EQ(set.Sentence(u"VTG")->field_count, 7);
  EXPECT_EQ(set.Sentence(u"RMC")->input_number, 4);
  EXPECT_EQ(set.Sentence(u"RMC")->field_count, 2);
  EXPECT_EQ(set.Field(u"a")->sentence, u"GGA") << "the first description of a field wins";
  EXPECT_NE(set.Field(u"d^"), nullptr) << "a '^' at the end stays";
  EXPECT_NE(set.Field(u"e^^41"), nullptr) << "'^^' ends escape processing";
  // A multiplier of zero, nan or beyond the float range (1e39) falls back to 1, and an infinite
  // offset to 0. The 2.5 for c shows that usable values are taken.
  EXPECT_EQ(set.Field(u"speed")->multiplier, 1.0f);
  EXPECT_EQ(set.Field(u"course")->multiplier, 1.0f);
  EXPECT_EQ(set.Field(u"a")->offset, 0.0f);
  EXPECT_EQ(set.Field(u"b")->multiplier, 1.0f);
  EXPECT_EQ(set.Field(u"c")->multiplier, 2.5f);
  // The start delimiter here is "$GP", so GP belongs to the delimiter and stays out of the
  // checksum. Framed therefore computes it over the bare text, and GP is put in afterwards.
  EXPECT_EQ(platform::Utf16ToUtf8(set.InitText()),
            Framed("PSRF100,1").replace(0, 1, "$GP") + Framed("PX").replace(0, 1, "$GP"));

  set.ReadSentenceDescription(file, u"Many");
  // The section describes ten inputs; Input10 is not taken.
  EXPECT_EQ(set.InputCount(), 9u);
  set.ReadSentenceDescription(file, u"Commas");
  // A thousand commas separate 1001 positions, of which only the last has a name.
  EXPECT_EQ(set.Sentence(u"B")->field_count, 1001);
  Feed(set, Framed("B" + std::string(300, ',') + "x"));
  set.ReadSentenceDescription(file, u"Missing");
  EXPECT_EQ(set.InputCount(), 0u);
  Feed(set, kGga + kVtg);
  // With no inputs, a plain test for missing ones would be satisfied at once, so the empty
  // description needs this check.
  EXPECT_FALSE(set.IsComplete()) << "a missing description never completes";
}

TEST_F(Parser, FormatsFixesBackIntoSentences) {
  SentenceSet set;
  set.ReadSentenceDescription(Shipped(), u"NMEA");
  GpsFix fix;
  // These fractions are exact in binary, so the expected text does not depend on rounding.
  fix.longitude = -8.25f;
  fix.latitude = -33.5f;
  fix.course = 90;
  fix.speed = 37;
  fix.satellites = 9;
  fix.hdop = 1.25f;
  std::vector<std::u16string> out;
  set.FormatGpsFields(fix, &out);
  ASSERT_EQ(out.size(), 2u);
  // The sign moves into the letter: -33.5 becomes 3330.0000 with S. The longitude's degrees are
  // padded with a space, which the parser must accept when it reads the sentence back.
  EXPECT_EQ(platform::Utf16ToUtf8(out[0]), Framed("GPGGA,,3330.0000,S, 815.0000,W,8,9,1.25"));
  // The speed goes back in knots.
  EXPECT_EQ(platform::Utf16ToUtf8(out[1]), Framed("GPVTG,90,,,,19"));
  // What is formatted parses back.
  SentenceSet back;
  back.ReadSentenceDescription(Shipped(), u"NMEA");
  for (const std::u16string& s : out) Feed(back, platform::Utf16ToUtf8(s));
  ASSERT_TRUE(back.IsComplete());
  GpsFix parsed;
  back.ExtractGpsFields(&parsed);
  EXPECT_NEAR(parsed.longitude, -8.25, 1e-5);
  EXPECT_NEAR(parsed.latitude, -33.5, 1e-5);
}

TEST_F(Parser, ParserLoadsPacesAndLogs) {
  SentenceParser parser;
  EXPECT_EQ(parser.GetReplayRate(), 1.0f);
  parser.Load(Shipped(), u"NMEA");
  EXPECT_EQ(parser.GetReplayRate(), 2.0f);
  parser.Feed(kGga.data(), kGga.size());
  parser.Feed(kGsv.data(), kGsv.size());
  parser.Feed(kVtg.data(), kVtg.size());
  EXPECT_TRUE(parser.IsComplete());
  // Three sentences at a rate of 2 give 3 x 1000 / 2 = 1500 ms; the undescribed GSV counts too.
  EXPECT_EQ(parser.ReplayDelay(), 1500u);
  // A rate of 0 means no delay instead of a division by zero, and a nan rate is stored as 0.
  parser.SetReplayRate(0);
  EXPECT_EQ(parser.ReplayDelay(), 0u);
  parser.SetReplayRate(std::nanf(""));
  EXPECT_EQ(parser.GetReplayRate(), 0.0f);

  // The log is appended to, so a second start within the same minute keeps the first bytes.
  const std::u16string log = platform::Utf8ToUtf16(m_folder.Path() + "/GPS Log 1-1-2005 0-0.txt");
  ASSERT_TRUE(parser.OpenLog(log));
  parser.WriteLog("first", 5);
  // Opened again without closing first, as the log must also survive that.
  ASSERT_TRUE(parser.OpenLog(log));
  parser.WriteLog("second", 6);
  // Closed before reading, so that both writes are in the file.
  parser.CloseLog();
  std::ifstream in(m_folder.Path() + "/GPS Log 1-1-2005 0-0.txt", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "firstsecond");
}

}  // namespace
