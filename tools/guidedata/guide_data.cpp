/*
 * Builds the text of the guidance data files, lists the words the voice needs for them, and checks
 * a configuration folder for gaps. All of it rests on one list of junction kinds, each with its
 * conditions, their possible values and a rule that names the sentence for a combination. Walking
 * all combinations gives the decision tables, and the names found on the way give the advice codes
 * and the sentences that must exist. The generated texts are returned and not written here. The
 * word list and the check instead read files from a folder, including the sentence file SOA.csv,
 * which is not generated here, so the folder has to be filled before they are called.
 */
#include "tools/guidedata/guide_data.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>

#include "handheld/frame/units.h"
#include "handheld/guidance/decision_table.h"
#include "handheld/guidance/guidance_configuration.h"
#include "handheld/guidance/guidance_files.h"
#include "platform/kernel/codepage.h"

namespace guidedata {

namespace {

// The order of the values is the order in which the generated rows vary.
struct Condition {
  std::string name;
  std::vector<std::string> values;
};

using Row = std::map<std::string, std::string>;

// The order of the conditions sets the columns of the generated table. A rule may read only
// conditions listed in its own table: it uses Row::at, which throws for a name that is not there.
struct Table {
  std::string kind;
  std::vector<Condition> conditions;
  // The sentence name of a row, or "NoAdvice".
  std::function<std::string(const Row&)> result;
};

const std::vector<std::string> kDirection = {"Right", "Left"};
const std::vector<std::string> kTrueFalse = {"True", "False"};

// Needs a table with Relative_Direction_Of_TS. With the prefix SOA.T_Street.Turn a row with Left
// gives SOA.T_Street.TurnLeft; any other value gives Right.
std::string Side(const Row& row, const std::string& prefix) {
  return prefix + (row.at("Relative_Direction_Of_TS") == "Left" ? "Left" : "Right");
}

// A result may carry a second name after a +, as in
// SOA.Destination.Reached+approaching_destination. The decision table keeps both, while
// SentenceNames cuts the second off. A new kind added here also needs its sentences in SOA.csv, or
// CheckDataSet reports them.
std::vector<Table> Tables() {
  return {
      {"Destination",
       {{"Kind_Of_Approaching_Destination",
         {"Last_Item_Of_Route_Result", "IS_Is_Part_Of_DS", "Other_OS_Part_Of_DS", "TS_Is_Part_Of_Roundabout",
          "Approaching"}}},
       // Every destination advice shows the approach picture (kind 36) until the sentence builder's last band turns
       // it into the flag (kind 31): a destination with a house number is only ever "Last_Item_Of_Route_Result".
       [](const Row& row) {
         const std::string& kind = row.at("Kind_Of_Approaching_Destination");
         // Stands for the value Approaching and would also catch a value added to the list without
         // a test below.
         std::string name = "SOA.Destination.Approaching";
         if (kind == "Last_Item_Of_Route_Result" || kind == "IS_Is_Part_Of_DS") name = "SOA.Destination.Reached";
         if (kind == "TS_Is_Part_Of_Roundabout") name = "SOA.Destination.Roundabout";
         if (kind == "Other_OS_Part_Of_DS") name = "SOA.Destination.Nearby";
         return name + "+approaching_destination";
       }},
      {"UTurn",
       {{"TS_Is_DeadEndStreet", kTrueFalse}, {"DrivingSide_Of_Road", kDirection}},
       [](const Row& row) {
         // The driving side does not change the sentence but remains a condition, so the table has
         // four rows for two sentences.
         return std::string(row.at("TS_Is_DeadEndStreet") == "True" ? "SOA.UTurn.DeadEnd" : "SOA.UTurn.Turn");
       }},
      {"Roundabouts",
       {{"More_Than_4Exits", {"True"}}, {"TS_Is_Part_Of_Roundabout", kTrueFalse}},
       [](const Row& row) {
         return std::string(row.at("TS_Is_Part_Of_Roundabout") == "False" ? "SOA.Roundabouts.Exit" : "NoAdvice");
       }},
      {"Priority_Manoeuvre",
       {{"StreetType", {"A", "B", "S"}},
        {"TS_Is_PriorityStreet", kTrueFalse},
        {"Absolute_Direction_Of_TS_Is_StraightAhead", kTrueFalse}},
       [](const Row& row) {
         // Leaving the priority street is tested first, whatever the direction. Of the twelve rows
         // six say Leave, three say Follow and three are NoAdvice; StreetType makes no difference.
         if (row.at("TS_Is_PriorityStreet") == "False") return std::string("SOA.Priority_Manoeuvre.Leave");
         if (row.at("Absolute_Direction_Of_TS_Is_StraightAhead") == "False") {
           return std::string("SOA.Priority_Manoeuvre.Follow");
         }
         return std::string("NoAdvice");
       }},
      {"Bifurcation",
       {{"Relative_Direction_Of_TS", kDirection}, {"ForkType", {"Simple_Fork", "Multiple_Fork"}}},
       [](const Row& row) { return Side(row, "SOA.Bifurcation.Keep"); }},
      {"HighwayCrossings1",
       {{"Bifurcation", {"Yes", "No"}},
        {"Kind_Of_TS", {"ConnectingHighway", "Highway"}},
        {"Relative_Direction_Of_TS", kDirection}},
       [](const Row& row) {
         // Only Highway together with Bifurcation No is silent, which is two of the eight rows,
         // one for each side.
         if (row.at("Kind_Of_TS") == "ConnectingHighway" || row.at("Bifurcation") == "Yes") {
           return Side(row, "SOA.HighwayCrossings1.Change");
         }
         return std::string("NoAdvice");
       }},
      {"HighwayCrossings2",
       {{"Bifurcation", {"Yes"}},
        {"Kind_Of_TS", {"ConnectingHighway", "Highway"}},
        {"General_Direction_Of_TS", {"StraightAhead", "Left", "Right"}},
        {"Relative_Direction_Of_TS", kDirection}},
       [](const Row& row) {
         // All twelve rows give an advice. The sentence and the name after the + are chosen from
         // the same condition, so their sides agree.
         return Side(row, "SOA.HighwayCrossings2.Keep") +
                (row.at("Relative_Direction_Of_TS") == "Left" ? "+highway_bifurcation_left"
                                                              : "+highway_bifurcation_right");
       }},
      {"LeavingHighway",
       {{"Relative_Direction_Of_TS", kDirection}},
       [](const Row& row) { return Side(row, "SOA.LeavingHighway.Exit"); }},
      {"Look_Like_Bifurcation",
       {{"SI_Of_TS_Compared_To_Other_Streets", {"Higher", "Lower", "Equal"}},
        {"TS_Has_Bigger_Angle_To_SAD", kTrueFalse},
        {"Relative_Direction_Of_TS", kDirection}},
       [](const Row& row) {
         // Silent only if the angle is not the bigger one and the other condition is Higher or
         // Equal: four of twelve rows. Lower alone is enough for an advice.
         if (row.at("TS_Has_Bigger_Angle_To_SAD") == "False" && row.at("SI_Of_TS_Compared_To_Other_Streets") != "Lower") {
           return std::string("NoAdvice");
         }
         return Side(row, "SOA.Look_Like_Bifurcation.Keep");
       }},
      {"T_Street",
       {{"Relative_Direction_Of_TS", kDirection}},
       [](const Row& row) { return Side(row, "SOA.T_Street.Turn"); }},
      {"Geometric_Setting_1",
       {{"Angle_Of_TS_Is_Within_GS1Range", kTrueFalse}, {"SI_Of_TS_Compared_To_Other_Streets", {"Higher", "Lower"}}},
       [](const Row& row) {
         // The order counts: Lower gives Turn at any angle, so the range only decides between
         // Follow and NoAdvice for Higher.
         if (row.at("SI_Of_TS_Compared_To_Other_Streets") == "Lower") return std::string("SOA.Geometric_Setting_1.Turn");
         if (row.at("Angle_Of_TS_Is_Within_GS1Range") == "False") return std::string("SOA.Geometric_Setting_1.Follow");
         return std::string("NoAdvice");
       }},
      {"Geometric_Setting_2",
       {{"Angle_Of_TS_Is_Within_GS2Range", kTrueFalse}, {"SI_Of_TS_Compared_To_Other_Streets", {"Higher", "Lower"}}},
       [](const Row& row) {
         return std::string(row.at("Angle_Of_TS_Is_Within_GS2Range") == "False" ? "SOA.Geometric_Setting_2.Turn"
                                                                                 : "NoAdvice");
       }},
      {"Geometric_Setting_3",
       {{"Absolute_Direction_Of_TS_Is_StraightAhead", kTrueFalse}},
       [](const Row& row) {
         return std::string(row.at("Absolute_Direction_Of_TS_Is_StraightAhead") == "False"
                                ? "SOA.Geometric_Setting_3.Turn"
                                : "NoAdvice");
       }},
      {"driverRequest",
       {{"StreetType", {"A", "B", "S"}}, {"RN_Changes", {"Yes", "No"}}, {"IsDistanceMoreThanRange", {"Yes", "No"}}},
       [](const Row& row) {
         // These names have no SOA prefix and are kept apart throughout: they get no advice code,
         // no announcement distances and no sentence forms.
         return std::string(row.at("IsDistanceMoreThanRange") == "Yes" ? "Request.Follow" : "Request.Next");
       }},
  };
}

// Every combination of the table's values, the first condition varying slowest.
void Enumerate(const Table& table, size_t at, Row& row, const std::function<void(const Row&)>& visit) {
  // One row is filled in place and overwritten from step to step, so a visitor has to copy what it
  // wants to keep. UTurn is visited as True/Right, True/Left, False/Right, False/Left. A table
  // without conditions would be visited once, with an empty row.
  if (at == table.conditions.size()) {
    visit(row);
    return;
  }
  for (const std::string& value : table.conditions[at].values) {
    row[table.conditions[at].name] = value;
    Enumerate(table, at + 1, row, visit);
  }
}

// T_Street, for example, becomes the lines Module;T_Street, then
// Condition;Relative_Direction_Of_TS, then Value;Right;SOA.T_Street.TurnRight and the same for
// Left. The result is one column more than the Condition line has.
std::string DecisionTables() {
  std::string out = "# Decision tables of the guidance: one row for every combination of condition values.\r\n";
  for (const Table& table : Tables()) {
    out += "Module;" + table.kind + "\r\nCondition";
    for (const Condition& condition : table.conditions) out += ";" + condition.name;
    out += "\r\n";
    Row row;
    Enumerate(table, 0, row, [&](const Row& values) {
      out += "Value";
      // Goes by the table's conditions and not through the row itself, which is a map sorted by
      // name and would put the values under the wrong headings.
      for (const Condition& condition : table.conditions) out += ";" + values.at(condition.name);
      out += ";" + table.result(values) + "\r\n";
    });
  }
  return out;
}

// Gives either the names of the driver's request or those of all other kinds, never both. Being a
// set, it drops the names that several rows share and sorts the rest, and Codes numbers them in
// that order.
std::set<std::string> SentenceNames(bool request) {
  std::set<std::string> names;
  for (const Table& table : Tables()) {
    if ((table.kind == "driverRequest") != request) continue;
    Row row;
    Enumerate(table, 0, row, [&](const Row& values) {
      std::string name = table.result(values);
      name = name.substr(0, name.find('+'));
      if (name != "NoAdvice") names.insert(name);
    });
  }
  return names;
}

// The distances depend on the first letter alone, so At and Ac get equal bands, but each type has
// keys of its own.
const char* const kStreetTypes[] = {"At", "Ac", "Bt", "Bc", "St", "Sc"};

std::string Distances() {
  std::string out = "# Announcement distances in metres: column 0 metric, column 1 miles.\r\n";
  struct Band {
    int d1, d2, d3;
  };
  auto band = [](char road, bool miles) {
    Band b = road == 'A' ? Band{2000, 1000, 300} : road == 'B' ? Band{800, 300, 50} : Band{500, 200, 30};
    // One tenth more in whole numbers: 2000, 1000, 300 become 2200, 1100, 330, and 30 becomes 33.
    // The three must keep falling, as CheckDataSet demands d1 > d2 > d3 > 0.
    if (miles) b = Band{b.d1 * 11 / 10, b.d2 * 11 / 10, b.d3 * 11 / 10};
    return b;
  };
  for (const Table& table : Tables()) {
    if (table.kind == "driverRequest") continue;
    for (const char* type : kStreetTypes) {
      Band metric = band(type[0], false), miles = band(type[0], true);
      std::string key = "SOD." + table.kind + "." + type;
      out += key + ".d1;" + std::to_string(metric.d1) + ";" + std::to_string(miles.d1) + "\r\n";
      out += key + ".d2;" + std::to_string(metric.d2) + ";" + std::to_string(miles.d2) + "\r\n";
      out += key + ".d3;" + std::to_string(metric.d3) + ";" + std::to_string(miles.d3) + "\r\n";
    }
  }
  for (char c : std::string("ABS")) {
    for (char n : std::string("ABS")) {
      // One A on either side is enough for the longer distance: A2S gets 400 and, doubled, 800,
      // while B2S gets 150 and 300. Both columns hold the same number.
      int short_dba = (c == 'A' || n == 'A') ? 400 : 150;
      std::string pair = std::string(1, c) + "2" + std::string(1, n);
      out += pair + ".ShortDBA;" + std::to_string(short_dba) + ";" + std::to_string(short_dba) + "\r\n";
      out += pair + ".NormalDBA;" + std::to_string(short_dba * 2) + ";" + std::to_string(short_dba * 2) + "\r\n";
    }
  }
  return out;
}

std::string Cp(const std::string& utf8) { return platform::Utf8ToCp1252(utf8); }
std::string Text(const std::u16string& text) { return platform::Utf16ToUtf8(text); }

// Every text the spoken distance formatter gives from 0 m to 999 km and from 0 yd to 999 miles.
std::set<std::string> SpokenDistanceTexts() {
  std::set<std::string> texts;
  // Single metres up to 20 km and steps of 100 m beyond keep the loop short. The steps must stay
  // finer than the formatter's rounding, or a text it can produce would be missing from the set.
  for (int32_t metres = 0; metres < 1000000; metres += metres < 20000 ? 1 : 100) {
    texts.insert(Text(frame::FormatDistanceRounded(metres, false)));
  }
  // The bound is 1609344 m, which is 1000 miles of 1609.344 m. The product on the way, 1609344000,
  // still fits a 32-bit int.
  for (int32_t metres = 0; metres < 1609344 * 1000 / 1000; metres += metres < 20000 ? 1 : 100) {
    texts.insert(Text(frame::FormatDistanceRounded(metres, true)));
  }
  return texts;
}

// The key of each line is the very text the formatter gives, and the values are what is spoken for
// it. Words to be spoken stand in square brackets, a number between two # signs.
std::string SpokenDistances() {
  std::string out = "# Spoken distances: column 0 German, column 1 English.\r\n";
  for (const std::string& text : SpokenDistanceTexts()) {
    // Splits 300m into 300 and m. Each text has to carry a unit: without one this is npos and the
    // second substr below throws.
    size_t unit = text.find_first_not_of("0123456789.");
    std::string number = text.substr(0, unit);
    std::string suffix = text.substr(unit);
    std::string whole = number.substr(0, number.find('.'));
    std::string de, en;
    if (whole == "0") {
      de = "[Jetzt]";
      en = "[Now,]";
    } else if (suffix == "m") {
      de = "[In] #" + whole + "# [Metern]";
      en = "[In] #" + whole + "# [metres,]";
    } else if (suffix == "km") {
      // One has its own wording, as the noun changes and German needs einem here but einer for the
      // mile. Metres and yards have no such case.
      de = whole == "1" ? "[In] [einem] [Kilometer]" : "[In] #" + whole + "# [Kilometern]";
      en = whole == "1" ? "[In] [one] [kilometre,]" : "[In] #" + whole + "# [kilometres,]";
    } else if (suffix == "yd") {
      de = "[In] #" + whole + "# [Yards]";
      en = "[In] #" + whole + "# [yards,]";
    } else {
      // Takes whatever is not m, km or yd as miles, so a new unit in the formatter needs its own
      // branch above.
      de = whole == "1" ? "[In] [einer] [Meile]" : "[In] #" + whole + "# [Meilen]";
      en = whole == "1" ? "[In] [one] [mile,]" : "[In] #" + whole + "# [miles,]";
    }
    out += text + ";" + Cp(de) + ";" + Cp(en) + "\r\n";
  }
  return out;
}

// Digit patterns up to four digits for both kind letters: tens and units together as one word when both are set.
std::string RouteNumbers() {
  std::string out = "# Digit patterns of numbers in road numbers and distances: the digits fill the kind letters.\r\n";
  for (char kind : std::string("xz")) {
    for (int length = 1; length <= 4; ++length) {
      // Each bit says whether a digit is set, the highest bit being the leading digit. With length
      // 3, mask 5 is binary 101 and gives x0x, spoken as [x00] [x]. The lengths 1 to 4 give 2 + 4
      // + 8 + 16 = 30 patterns for each kind letter.
      for (int mask = 0; mask < (1 << length); ++mask) {
        std::string pattern;
        for (int i = 0; i < length; ++i) pattern += (mask >> (length - 1 - i)) & 1 ? kind : '0';
        std::vector<std::string> words;
        for (int i = 0; i < length; ++i) {
          if (pattern[i] == '0') continue;
          int place = length - 1 - i;
          // Place 1 is the tens, so a units digit follows and i + 1 is inside the pattern. For xxx
          // the hundreds give [x00], then tens and units give [xx] and the units are skipped.
          if (place == 1 && pattern[i + 1] != '0') {
            words.push_back(std::string(2, kind));
            ++i;
          } else {
            words.push_back(std::string(1, kind) + std::string(place, '0'));
          }
        }
        std::string value;
        for (const std::string& word : words) value += (value.empty() ? "[" : " [") + word + "]";
        // A pattern of zeros alone has no words. It also contains no kind letter, so these lines
        // come out the same for x and z.
        if (value.empty()) value = "[0]";
        out += pattern + ";" + value + ";" + value + "\r\n";
      }
    }
  }
  return out;
}

std::string Codes() {
  std::string out = "# Advice codes of the advice byte format: sentence name=code (0 to 254).\n";
  // Codes follow the sorted names, starting with SOA.Bifurcation.KeepLeft=0 and
  // SOA.Bifurcation.KeepRight=1. A name that is added, removed or renamed can therefore shift the
  // codes of others, and data encoded with the earlier list no longer matches. The present tables
  // give 25 names, codes 0 to 24.
  int code = 0;
  for (const std::string& name : SentenceNames(false)) out += name + "=" + std::to_string(code++) + "\n";
  return out;
}

// Binary mode leaves the \r\n line ends as they are on every platform. False means the file could
// not be opened; an empty file gives true and no bytes.
bool ReadFile(const std::string& path, std::string& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  return true;
}

// Merges the files into one table, taking one value column from each. A file that can't be read is
// passed over without a message, so in CheckDataSet it shows up as its missing keys.
guidance::KeyedTable ReadTable(const std::string& config, const std::vector<std::string>& files, int column) {
  guidance::KeyedTable table;
  for (const std::string& file : files) {
    std::string bytes;
    if (!ReadFile(config + "/" + file, bytes)) continue;
    guidance::LineReader reader(bytes);
    guidance::ReadKeyedTable(reader, table, column);
  }
  return table;
}

}  // namespace

// The keys are file names relative to a folder chosen by the caller, one of them in a subfolder.
std::map<std::string, std::string> GeneratedFiles() {
  return {{"DecisionTables.csv", DecisionTables()},
          {"SOD.csv", Distances()},
          {"SpokenDistances.csv", SpokenDistances()},
          {"RouteNumbers.csv", RouteNumbers()},
          {"ConfigFiles/encode.properties", Codes()}};
}

// Collects the words in a set, from a fixed list, the sentences of one column, numbers and
// letters, and then drops those that differ only in case. Unreadable sentence files just make the
// list shorter, so CheckDataSet should be the judge of whether the folder is complete.
std::vector<std::string> Vocabulary(const std::string& config, int column) {
  std::set<std::string> words = {"Beep", "Attention", "DestinationInPedestrianZone", "TrafficJamCollideWithRoute",
                                 "lauter", "leiser"};
  guidance::KeyedTable sentences = ReadTable(config, {"SOA.csv", "SpokenDistances.csv"}, column);
  for (const auto& [key, value] : sentences) {
    std::string text = Text(value);
    // From "[In] #300# [Metern]" this takes In and Metern; the number is covered by the loops
    // below. A bracket that is never closed ends the search in this sentence only.
    for (size_t open = text.find('['); open != std::string::npos; open = text.find('[', open + 1)) {
      size_t close = text.find(']', open);
      if (close == std::string::npos) break;
      std::string word = text.substr(open + 1, close - open - 1);
      // Brackets holding any of these characters are placeholders or patterns to be filled in, not
      // words with a clip.
      if (!word.empty() && word.find_first_of("<>{}#$()") == std::string::npos) words.insert(word);
    }
  }
  // Numbers as the digit patterns speak them, and the letters of road numbers.
  for (int n = 0; n < 100; ++n) words.insert(std::to_string(n));
  // The digit patterns speak 4321 as [x000] [x00] [xx], that is 4000, 300 and 21. Hence round
  // hundreds and thousands suffice beside the numbers up to 99.
  for (int n = 100; n < 1000; n += 100) words.insert(std::to_string(n));
  for (int n = 1000; n < 10000; n += 1000) words.insert(std::to_string(n));
  for (char letter = 'A'; letter <= 'Z'; ++letter) words.insert(std::string(1, letter));
  // The archive finds clips without regard to case: one clip serves "Im" and "im".
  std::vector<std::string> unique;
  // Holds the upper-case form of the words already taken. The words come in byte order with
  // capitals first, so of Im and im the first is kept.
  std::set<std::u16string> seen;
  for (const std::string& word : words) {
    if (seen.insert(platform::Utf16UpperString(platform::Utf8ToUtf16(word))).second) unique.push_back(word);
  }
  return unique;
}

// Returns one text for each gap found and an empty list for a complete folder. It expects what
// Tables() describes now, so a folder generated before a change to the tables is reported.
std::vector<std::string> CheckDataSet(const std::string& config) {
  std::vector<std::string> missing;
  std::string bytes;
  // Nothing further is checked without the decision tables; this one name is then the whole
  // answer.
  if (!ReadFile(config + "/DecisionTables.csv", bytes)) return {"DecisionTables.csv"};
  guidance::DecisionTableSet set;
  guidance::LineReader reader(bytes);
  guidance::ReadDecisionTables(reader, set);
  for (const Table& table : Tables()) {
    const guidance::DecisionTable* found = set.Find(platform::Utf8ToUtf16(table.kind));
    if (found == nullptr) {
      missing.push_back("table " + table.kind);
      continue;
    }
    Row row;
    Enumerate(table, 0, row, [&](const Row& values) {
      guidance::JunctionRecord record;
      record.kind = platform::Utf8ToUtf16(table.kind);
      for (const auto& [name, value] : values) record.parameters.emplace(platform::Utf8ToUtf16(name), platform::Utf8ToUtf16(value));
      // An empty result counts as a missing row, which is why silent combinations are written out
      // as NoAdvice. The text is added once per missing combination and may repeat.
      if (set.Evaluate(record).empty()) missing.push_back("row of " + table.kind);
    });
  }
  // Both columns are checked in full, as a sentence may be there in German and empty in English.
  // For the distances the same index means metric and miles.
  for (int column : {0, 1}) {
    guidance::KeyedTable sentences = ReadTable(config, {"SOA.csv", "SpokenDistances.csv", "RouteNumbers.csv"}, column);
    auto need = [&](const std::string& key) {
      if (guidance::Lookup(sentences, platform::Utf8ToUtf16(key)).empty()) {
        missing.push_back("sentence " + key + " in column " + std::to_string(column));
      }
    };
    // Each of these names needs five entries, such as SOA.T_Street.TurnLeft.A1; the driver's
    // request sentences below are looked up by their bare name.
    for (const std::string& name : SentenceNames(false)) {
      for (const char* form : {".A1", ".A2a", ".A2b", ".A3", ".Static"}) need(name + form);
    }
    for (const std::string& name : SentenceNames(true)) need(name);
    for (const char* key : {"DI_onto", "DI_stay", "FollowKilometres", "FollowMiles", "ShortCA", "NormalCA",
                            "DestinationAdvice", "AppendingDestinationAdvice", "SOA.IdleTime.TypeAB.NoChangeOfRN.A1",
                            "SOA.IdleTime.NoRN.A1"}) {
      need(key);
    }
    // Uses the same set that SpokenDistances writes its keys from, so a change in the formatter's
    // output shows here until the file is generated again.
    for (const std::string& text : SpokenDistanceTexts()) need(text);
    guidance::KeyedTable distances = ReadTable(config, {"SOD.csv"}, column);
    for (const Table& table : Tables()) {
      if (table.kind == "driverRequest") continue;
      for (const char* type : kStreetTypes) {
        std::string key = "SOD." + table.kind + "." + type;
        int32_t d1 = guidance::ParseInteger(guidance::Lookup(distances, platform::Utf8ToUtf16(key + ".d1")));
        int32_t d2 = guidance::ParseInteger(guidance::Lookup(distances, platform::Utf8ToUtf16(key + ".d2")));
        int32_t d3 = guidance::ParseInteger(guidance::Lookup(distances, platform::Utf8ToUtf16(key + ".d3")));
        // The bands have to shrink strictly towards the junction, as in 2000, 1000, 300. Equal or
        // zero distances are reported by the key they share, without saying which of the three is
        // at fault.
        if (!(d1 > d2 && d2 > d3 && d3 > 0)) missing.push_back("distances " + key);
      }
    }
  }
  return missing;
}

}  // namespace guidedata
