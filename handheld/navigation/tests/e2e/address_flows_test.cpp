// The address flows' results: the drive to Hauptstraße 12 in Bindlach from Heisenstein (address_bindlach), from
// the B 85 north of Neudrossenfeld (address_bindlach_long) and in German (address_bindlach_german). Each checks the
// house-number field's check, the stored destinations, the settings, the route request and the guidance to the door
// in the debug log, the spoken words in the device's language and the logbook's trip with that language's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "handheld/navigation/tests/e2e/flow_support.h"

namespace navigation_flows {
namespace {

// Hauptstraße 12 in Bindlach, as navserver-cli finds the address on the extract.
constexpr double kDoorLon = 11.59591;
constexpr double kDoorLat = 50.00551;

// What differs between the flows: the device's language (its logbook file, captions and row labels, its voice's
// words, the page texts its script dumps) and the pictures the script names.
struct AddressFlow {
  const char* name;
  std::vector<std::string> page_texts;  // "ID text" of the controls dumped, in order
  const char* logbook;
  std::vector<std::string> captions;
  const char* start_label;
  const char* end_label;
  const char* now;        // the words before a manoeuvre done now
  const char* arrival;    // words of the destination's advice
  const char* voice;      // the voice archive's language
  const char* country;    // the country box's name of Germany
  int guidance_language;  // the code the guidance's texts are chosen by (0 German, 1 English)
  std::vector<std::string> pictures;
};

const std::vector<std::string> kEnglishCaptions = {"Event",     "Note",    "City",   "Street",  "Date", "Time",
                                                   "Leg time", "Trip time", "Leg km", "Trip km", "Lon",  "Lat"};
const std::vector<std::string> kGermanCaptions = {"Ereignis",  "Bemerkung", "Ort",          "Straße",
                                                  "Datum",     "Uhrzeit",   "Dauer Etappe", "Dauer Fahrt",
                                                  "km Etappe", "km Fahrt",  "Lon",          "Lat"};
const std::vector<std::string> kShortDrivePictures = {
    "01_menu.png",    "02_entry.png",      "07_house_number_99.png", "08_house_number_12.png", "11_options.png",
    "14_navigation.png", "18_next_crossing.png", "21_arrived.png",    "22_menu.png"};

const AddressFlow kFlows[] = {
    {"address_bindlach", {}, "Log.txt", kEnglishCaptions, "Start", "End", "[Now,] ", "[reached] [your] [destination]",
     "english", "Germany", 1, kShortDrivePictures},
    {"address_bindlach_long",
     {"430 Map", "460 Quit", "1214 Country:", "586 City or postal code:", "582 Save", "501 Navigate",
      "1023 Route options", "579 Quickest route", "580 Shortest route", "1100 Avoid on the route:", "501 Navigate",
      "583 Stop"},
     "Log.txt", kEnglishCaptions, "Start", "End", "[Now,] ", "[reached] [your] [destination]", "english", "Germany", 1,
     {"01_menu.png", "02_entry.png", "07_house_number_99.png", "08_house_number_12.png", "11_options.png",
      "14_navigation.png", "18_next_crossing.png", "24_drive_9min.png", "25_arrived.png", "26_menu.png"}},
    {"address_bindlach_german",
     {"430 Karte", "460 Beenden", "1214 Land:", "586 Ort oder Postleitzahl:", "582 Sichern", "501 Navigieren",
      "1023 Routenoptionen", "579 Schnellste Route", "580 Kürzeste Route", "1100 Auf der Route meiden:",
      "501 Navigieren", "583 Stopp"},
     "Fahrtenbuch.txt", kGermanCaptions, "Start", "Ende", "[Jetzt] ", "[Ihr] [Ziel] [erreicht]", "german",
     "Deutschland", 0, kShortDrivePictures},
};

// A failing case names its flow.
void PrintTo(const AddressFlow& flow, std::ostream* out) { *out << flow.name; }

class AddressBindlach : public ::testing::TestWithParam<AddressFlow> {
 protected:
  const AddressFlow& m_expected = GetParam();
  Flow m_flow{m_expected.name};
  std::vector<std::string> m_lines = DebugLines(m_flow);
};

TEST_P(AddressBindlach, ColoursTheHouseNumberByWhetherTheStreetHasIt) {
  const size_t red = FindLine(m_lines, "house number: 99 not found, colour 0x5050FF");
  ASSERT_NE(red, std::string::npos);
  EXPECT_NE(FindLine(m_lines, "house number: 12 found, colour 0xFFFFFF", red), std::string::npos);
  std::string missing;
  EXPECT_TRUE(InOrder(EditTexts(m_lines), {"103 99", "103 12"}, missing)) << missing;
}

TEST_P(AddressBindlach, StoresTheDestinationInRecentAndPersonal) {
  // The street as the street box showed it when it was picked.
  const std::vector<std::string> street_dumps = LinesWith(m_lines, "control 101 ");
  ASSERT_FALSE(street_dumps.empty());
  const std::string& dump = street_dumps.back();
  const size_t from = dump.find(": text '") + 8;
  const std::string street = dump.substr(from, dump.find('\'', from) - from);
  EXPECT_EQ(street.rfind("Hauptstraße", 0), 0u) << dump;

  const std::vector<std::string> recent = IniList(m_flow, "\\Travonix\\TX.ini", "Recent");
  ASSERT_EQ(recent.size(), 1u);
  const std::vector<std::string> personal = IniList(m_flow, "\\Travonix\\Personal.ini", "Personal");
  ASSERT_EQ(personal.size(), 1u);
  const Descriptor last = ParseDescriptor(recent[0]);
  const Descriptor home = ParseDescriptor(personal[0]);
  EXPECT_EQ(last.kind, 2);
  EXPECT_EQ(home.kind, 1);
  EXPECT_EQ(home.label, "Zuhause");
  for (const Descriptor* stored : {&last, &home}) {
    EXPECT_EQ(stored->name, "Bindlach");
    EXPECT_EQ(stored->second, street + " 12");
    EXPECT_EQ(stored->map_city, "Bindlach");
    EXPECT_LT(DistanceMetres(stored->x, stored->y, kDoorLon, kDoorLat), 30.0) << stored->x << "," << stored->y;
  }
  EXPECT_EQ(home.x, last.x);
  EXPECT_EQ(home.y, last.y);
  EXPECT_EQ(IniString(m_flow, "\\Travonix\\TX.ini", "Preferences", "LastKnownCountry"), "17");
}

// The menu, the entry page, the options page and the navigation screen in the device's language.
TEST_P(AddressBindlach, ShowsThePagesInTheDevicesLanguage) {
  std::string missing;
  EXPECT_TRUE(InOrder(ControlTexts(m_lines), m_expected.page_texts, missing)) << missing;
}

// The entry page's country box names the map's country in the device's language.
TEST_P(AddressBindlach, NamesTheCountryInTheDevicesLanguage) {
  std::vector<std::string> shown;
  for (const std::string& text : EditTexts(m_lines)) {
    if (text.rfind("105 ", 0) == 0) shown.push_back(text.substr(4));
  }
  ASSERT_FALSE(shown.empty());
  for (const std::string& name : shown) EXPECT_EQ(name, m_expected.country);
}

TEST_P(AddressBindlach, GoesThroughThePagesToAQuickestRoute) {
  std::string missing;
  EXPECT_TRUE(InOrder(PageSequence(m_lines),
                      {"NavigMainPage", "PersonalDestDlg", "DestSavedMsgBox", "NavOptPage", "ValueDlg",
                       "NavWithoutGPSDlg"},
                      missing))
      << missing;
  const size_t options = FindLine(m_lines, "route: options");
  ASSERT_NE(options, std::string::npos);
  EXPECT_NE(m_lines[options].find("route type 2 factor5 0.25 distance weight 0.1 speeds 35/25/30 class indices 0/0"),
            std::string::npos)
      << m_lines[options];
  EXPECT_NE(FindLine(m_lines, RouteLineStart(RouteResultKind::kFound), options), std::string::npos);
}

// An announcement "[In] [200] [metres,] X": the distance (the number's words added up, "[1000] [500]" is 1500) and
// the manoeuvre X, cut before a following one ("X  [and] [then] Y", joined by two blanks); false for other scripts.
bool ParseAnnouncement(const std::string& script, int& distance, std::string& manoeuvre) {
  constexpr std::string_view kIn = "[In] ";
  if (script.rfind(kIn, 0) != 0) return false;
  size_t at = kIn.size();
  distance = 0;
  bool number = false;
  while (at + 1 < script.size() && script[at] == '[' && std::isdigit(static_cast<unsigned char>(script[at + 1]))) {
    distance += std::atoi(script.c_str() + at + 1);
    number = true;
    const size_t close = script.find("] ", at);
    if (close == std::string::npos) return false;
    at = close + 2;
  }
  // The unit's word follows the number.
  const size_t unit = number ? script.find("] ", at) : std::string::npos;
  if (unit == std::string::npos) return false;
  manoeuvre = script.substr(unit + 2);
  manoeuvre = manoeuvre.substr(0, manoeuvre.find("  "));
  return true;
}

// The advice as the drive met it: each manoeuvre announced at falling distances ("[In] [500] [metres,] X", then
// "[In] [200] [metres,] X"), then "[Now,] X" ("[Jetzt] X" in German); the destination's arrival advice last, after
// which guidance ends at the door.
TEST_P(AddressBindlach, GuidesToTheDoorWithTheAdviceInDriveOrder) {
  const size_t route = FindLine(m_lines, RouteLineStart(RouteResultKind::kFound));
  ASSERT_NE(route, std::string::npos);
  const size_t end = FindLine(m_lines, "route: guidance disconnected", route);
  ASSERT_NE(end, std::string::npos) << "guidance did not end at the door";
  std::vector<std::string> scripts;
  for (size_t i = route; i < end; ++i) {
    if (m_lines[i].rfind("speak: ", 0) != 0) continue;
    std::string script = m_lines[i].substr(7);
    while (!script.empty() && script.back() == ' ') script.pop_back();
    scripts.push_back(script);
  }
  ASSERT_GE(scripts.size(), 3u);
  EXPECT_NE(scripts.back().find(m_expected.arrival), std::string::npos) << scripts.back();
  const std::string now = m_expected.now;
  std::string announced;  // the manoeuvre announced since the last "[Now,]"
  int announced_at = 0;
  int manoeuvres = 0;
  int announcements = 0;
  for (const std::string& script : scripts) {
    int metres = 0;
    std::string manoeuvre;
    if (ParseAnnouncement(script, metres, manoeuvre)) {
      ++announcements;
      if (manoeuvre == announced) {
        EXPECT_LT(metres, announced_at) << script;
      }
      announced = manoeuvre;
      announced_at = metres;
    } else if (script.rfind(now, 0) == 0) {
      if (!announced.empty()) {
        EXPECT_EQ(script.substr(now.size()), announced) << "after announcing " << announced;
      }
      announced.clear();
      ++manoeuvres;
    }
  }
  EXPECT_GE(manoeuvres, 3) << "the route turns at least three times on the way to the door";
  EXPECT_GT(announcements, 0) << "no manoeuvre announced at a distance";
  for (const std::string& line : LinesWith(m_lines, "speak: ")) {
    EXPECT_EQ(line.find("[Beep]"), std::string::npos) << line;
  }
  EXPECT_GT(WaveDataBytes(m_flow.RunFolder() / "audio.wav"), 0u);
}

// The language's voice speaks: every word of the advice has its clip there, the arrival's words among those played.
TEST_P(AddressBindlach, SpeaksWithTheLanguagesVoice) {
  EXPECT_NE(FindLine(m_lines, "guidance settings: language " + std::to_string(m_expected.guidance_language) + " "),
            std::string::npos);
  EXPECT_EQ(FindLine(m_lines, "voice archive "), std::string::npos) << "no voice archive";
  for (const std::string& line : LinesWith(m_lines, "speech: ")) {
    EXPECT_EQ(line.find(" not in "), std::string::npos) << line;
  }
  const std::string arrival = m_expected.arrival;
  for (size_t open = arrival.find('['); open != std::string::npos; open = arrival.find('[', open + 1)) {
    const std::string clip = arrival.substr(open + 1, arrival.find(']', open) - open - 1) + ".ogg";
    EXPECT_NE(FindLine(m_lines, "speech: played " + clip), std::string::npos) << clip << " of the " << m_expected.voice
                                                                               << " voice";
  }
}

TEST_P(AddressBindlach, LogsTheTripFromStartToEnd) {
  const auto rows = LogbookRows(m_flow.Device() / "Travonix" / m_expected.logbook);
  ASSERT_GE(rows.size(), 4u);
  EXPECT_TRUE(rows[0].empty());
  ASSERT_EQ(rows[1].size(), 12u);
  for (const std::string& caption : rows[1]) EXPECT_FALSE(caption.empty());
  EXPECT_EQ(rows[1][10], "Lon");
  EXPECT_EQ(rows[1], m_expected.captions);
  const std::vector<std::string>& start = rows[2];
  const std::vector<std::string>& end = rows.back();
  ASSERT_EQ(start.size(), 12u);
  ASSERT_EQ(end.size(), 12u);
  EXPECT_EQ(start[0], m_expected.start_label);
  EXPECT_EQ(end[0], m_expected.end_label);
  EXPECT_EQ(start[1], "Fahrt nach Bindlach");
  EXPECT_EQ(start[6], "00:00:00");
  EXPECT_EQ(start[8], "0,0");
  // The trip is the route driven: its distance lies within a tenth of the route's length.
  const size_t route = FindLine(m_lines, RouteLineStart(RouteResultKind::kFound));
  ASSERT_NE(route, std::string::npos);
  const size_t length_at = m_lines[route].find(" length ");
  ASSERT_NE(length_at, std::string::npos) << m_lines[route];
  int length = 0;
  ASSERT_EQ(std::sscanf(m_lines[route].c_str() + length_at, " length %d", &length), 1) << m_lines[route];
  EXPECT_NEAR(LogbookNumber(end[9]) * 1000.0, length, 0.1 * length) << end[9] << " km, route " << length << " m";
  // Positions keep the decimal point; distances have the decimal comma.
  EXPECT_NE(end[10].find('.'), std::string::npos);
  EXPECT_NE(end[9].find(','), std::string::npos);
  // Only the language's logbook is written.
  if (std::string(m_expected.logbook) != "Log.txt") {
    EXPECT_FALSE(std::filesystem::exists(m_flow.Device() / "Travonix" / "Log.txt"));
  }
  // Quit started the converter once.
  EXPECT_EQ(LinesWith(m_lines, "dialog: TabulantInfo items 1 1183").size(), 1u);
}

TEST_P(AddressBindlach, SavesEveryPage) {
  const std::vector<std::string> pictures = Pictures(m_flow);
  for (const std::string& name : m_expected.pictures) {
    EXPECT_NE(std::find(pictures.begin(), pictures.end(), name), pictures.end()) << name;
  }
}

INSTANTIATE_TEST_SUITE_P(Flows, AddressBindlach, ::testing::ValuesIn(kFlows),
                         [](const ::testing::TestParamInfo<AddressFlow>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
}  // namespace navigation_flows
