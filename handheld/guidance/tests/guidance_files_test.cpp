// The guidance file readers and the configuration that loads them: line and field rules, keyed tables, decision
// tables, locations (plain folder, archive, default) and reloading after a change of data set.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "archive/tests/archive_fixture.h"
#include "handheld/guidance/decision_table.h"
#include "handheld/guidance/guidance_configuration.h"
#include "handheld/guidance/guidance_files.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/settings.h"

namespace guidance {
namespace {

std::u16string U(const std::string& text) { return platform::Utf8ToUtf16(text); }

// The column counts the fields after the key, so "Tab;twowords;zwei" gives "twowords" for column 0
// and "zwei" for column 1. A test that needs both texts has to read the bytes twice, since a table
// holds one column.
KeyedTable ReadKeyed(const std::string& bytes, int column) {
  LineReader reader(bytes);
  KeyedTable table;
  ReadKeyedTable(reader, table, column);
  return table;
}

// Collects lines until ReadRawLine returns false. The returned flag is what tells the end from an
// empty line: "\r\n\r\n" yields two empty strings here, and empty input yields no line at all.
std::vector<std::string> RawLines(const std::string& bytes) {
  LineReader reader(bytes);
  std::vector<std::string> lines;
  std::string line;
  while (reader.ReadRawLine(line)) lines.push_back(line);
  return lines;
}

// A CR is judged by the one byte after it. In "a\r\rb" the first CR is dropped and the second is
// kept as plain content without being tested as the start of a CR LF, which leaves "a\rb". A tab
// vanishes without a blank in its place, so "a\tb" joins to "ab".
TEST(GuidanceLines, RawLinesDropTabsAndEndOnlyAtCrLf) {
  struct Case {
    std::string bytes;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\tb\r\nc\r\n", {"ab", "c"}},
      {"a\nb\r\n", {"a\nb"}},              // a lone LF is part of the line
      {"a\rb\r\n", {"ab"}},                // a CR before another byte is dropped, the byte kept
      {"a\r\rb\r\n", {"a\rb"}},            // ... even when that byte is a CR
      {"last", {"last"}},                  // no CR LF at the end: the content, nothing appended
      {"x\r\n", {"x"}},                    // CR LF at the end: no further empty line
      {"\r\n\r\n", {"", ""}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(RawLines(c.bytes), c.lines) << c.bytes;
}

TEST(GuidanceLines, LongLinesAreCutAndTheRestSkipped) {
  // The line is 100 bytes over the limit. The excess must be consumed up to its CR LF; if reading
  // resumed right at the cut, the second line would be the 100 left-over bytes and "next" would
  // come third.
  std::string bytes(kMaxLineBytes + 100, 'k');
  bytes += "\r\nnext\r\n";
  std::vector<std::string> lines = RawLines(bytes);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].size(), kMaxLineBytes);
  EXPECT_EQ(lines[1], "next");
}

// The splitter gives no sign of the end. After "b c " the next call returns the empty field behind
// the last semicolon, and the call after that returns empty again, so callers must know how many
// fields they want. Blanks inside and after a field are kept.
TEST(GuidanceLines, FieldsSplitAtSemicolonsAndThenStayEmpty) {
  FieldSplitter fields("a;;b c ;");
  EXPECT_EQ(fields.Next(), "a");
  EXPECT_EQ(fields.Next(), "");
  EXPECT_EQ(fields.Next(), "b c ");
  EXPECT_EQ(fields.Next(), "");
  EXPECT_EQ(fields.Next(), "");
}

TEST(GuidanceKeyedTables, CommentsBlanksColumnsAndFirstKeyWins) {
  std::string file =
      "# a comment\r\n"
      "; another\r\n"
      "\r\n"
      " #Blank;kept\r\n"
      "Tab;two\twords;zwei\r\n"
      "Short;only\r\n"
      "Dup;first\r\n"
      "Dup;second\r\n"
      "Lf;a\nb\r\n"
      "Umlaut;f\xFC" "nfte\r\n"
      "Crossings;5";
  KeyedTable column0 = ReadKeyed(file, 0);
  // A '#' starts a comment only as the first byte of the line. Here a blank precedes it, so the
  // line is data, and the blank stays part of the key.
  EXPECT_EQ(Lookup(column0, u" #Blank"), u"kept");
  EXPECT_EQ(Lookup(column0, u"Tab"), u"twowords");
  EXPECT_EQ(Lookup(column0, u"Dup"), u"first");
  EXPECT_EQ(Lookup(column0, u"Lf"), u"a\nb");
  // The byte FC is read as one character of a single-byte code page and becomes U+00FC. Taken as
  // UTF-8 it would not be a valid sequence.
  EXPECT_EQ(Lookup(column0, u"Umlaut"), u"f\u00FCnfte");
  EXPECT_EQ(Lookup(column0, u"Crossings"), u"5");  // last line without CR LF: its value, nothing appended
  EXPECT_EQ(column0.count(u"# a comment"), 0u);
  // Two lines could have produced an empty key, the blank one and "; another", whose first field
  // is empty. Neither may enter the table.
  EXPECT_EQ(column0.count(u""), 0u);

  KeyedTable column1 = ReadKeyed(file, 1);
  EXPECT_EQ(Lookup(column1, u"Tab"), u"zwei");
  // Lookup answers with an empty text both for an absent key and for a key with an empty value, so
  // this line alone does not show that "Short" was stored. The check with count() below settles
  // that.
  EXPECT_EQ(Lookup(column1, u"Short"), u"");
  EXPECT_EQ(ReadKeyed(file, 2).count(u"Short"), 1u);  // column 2 on a short line: present and empty
  EXPECT_EQ(Lookup(ReadKeyed(file, -1), u"Tab"), u"");  // a negative column reads as a missing field
}

TEST(GuidanceKeyedTables, ALineThatIsExactlyEofEndsTheFile) {
  // Only "A" remains. The EOF line is not stored as a key of its own, and "B" behind it is never
  // reached.
  KeyedTable table = ReadKeyed("A;1\r\nEOF\r\nB;2\r\n", 0);
  EXPECT_EQ(table.size(), 1u);
}

// Leading blanks and a sign are accepted, and reading stops at the first character that does not
// fit: "+7x" gives 7, and "1.5" gives 1 as an integer. Text without digits gives 0. An integer out
// of range is clamped to the int32_t limits, while the real value keeps its full size.
TEST(GuidanceNumbers, IntegersAndRealsReadInTheCLocale) {
  struct Case {
    std::u16string text;
    int32_t integer;
    double real;
  } cases[] = {
      {u"5", 5, 5.0},        {u"  -30", -30, -30.0},      {u"+7x", 7, 7.0},     {u"abc", 0, 0.0},
      {u"", 0, 0.0},         {u"1.5", 1, 1.5},            {u"99999999999", INT32_MAX, 99999999999.0},
      {u"-99999999999", INT32_MIN, -99999999999.0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseInteger(c.text), c.integer) << platform::Utf16ToUtf8(c.text);
    EXPECT_DOUBLE_EQ(ParseReal(c.text), c.real) << platform::Utf16ToUtf8(c.text);
  }
}

DecisionTableSet ReadTables(const std::string& bytes) {
  LineReader reader(bytes);
  DecisionTableSet set;
  ReadDecisionTables(reader, set);
  return set;
}

JunctionRecord Record(std::u16string kind, std::map<std::u16string, std::u16string> values) {
  JunctionRecord record;
  record.kind = std::move(kind);
  for (auto& [key, value] : values) record.parameters.emplace(key, value);
  return record;
}

TEST(GuidanceDecisionTables, ModuleAndConditionRulesSkipIncompleteTables) {
  DecisionTableSet set = ReadTables(
      "Module;Empty\r\n"
      "Condition;A\r\n"
      "Module;Lost1\r\n"  // module followed by module: both skipped with the second's lines
      "Module;Lost2\r\n"
      "Condition;X\r\n"
      "Value;x;SOA.Lost.x\r\n"
      "Module;Bifurcation\r\n"
      "Condition;Relative_Direction_Of_TS;ForkType;;Ignored\r\n"
      "# comment row\r\n"
      "Value;Right;Simple_Fork;SOA.Bifurcation.Right;extra\r\n"
      "Value;Right;;SOA.Bifurcation.RightEmpty\r\n"
      "Value;Right;Simple_Fork;SOA.Bifurcation.Second\r\n"
      "Other;line\r\n"
      "Module;bifurcation\r\n"
      "Condition;ForkType\r\n"
      "Value;Simple_Fork;SOA.lower\r\n"
      "Module;T_Street\r\n"
      "Condition;Relative_Direction_Of_TS\r\n"
      "Value;Left;SOA.T_Street.Left");  // last row without CR LF still answers
  // The four are Empty, Bifurcation, bifurcation and T_Street. "Empty" counts because its
  // Condition line arrived, even without rows. The line "Module;Lost2" stands where Lost1 needed
  // its Condition line, so it ends that table without opening another, and the X lines belong to
  // nothing.
  ASSERT_EQ(set.Size(), 4u);
  EXPECT_EQ(set.At(0).Name(), u"Empty");
  EXPECT_TRUE(set.At(0).Keys().empty());
  // The list of conditions ends at the first empty name, so "Ignored" is no condition. With two
  // conditions, a Value row has two key fields and then its result, and "extra" behind the result
  // is not used.
  EXPECT_EQ(set.At(1).Conditions(), (std::vector<std::u16string>{u"Relative_Direction_Of_TS", u"ForkType"}));
  // The repeated row Right and Simple_Fork is stored as well, which makes three keys. Rows are
  // kept in file order, and evaluation picks the first match. The comment row and the "Other" line
  // add nothing.
  EXPECT_EQ(set.At(1).Keys().size(), 3u);

  JunctionRecord fork = Record(u"BIFURCATION", {{u"Relative_Direction_Of_TS", u"Right"}, {u"ForkType", u"Simple_Fork"}});
  EXPECT_EQ(set.Evaluate(fork), u"SOA.Bifurcation.Right");  // first table of the name (any case), first row
  fork.parameters[u"ForkType"] = u"";
  EXPECT_EQ(set.Evaluate(fork), u"SOA.Bifurcation.RightEmpty");  // key "Right."
  fork.parameters.erase(u"ForkType");
  EXPECT_EQ(set.Evaluate(fork), u"SOA.Bifurcation.RightEmpty");  // a missing condition counts as empty
  EXPECT_EQ(set.Evaluate(Record(u"T_Street", {{u"Relative_Direction_Of_TS", u"Left"}})), u"SOA.T_Street.Left");
  EXPECT_EQ(set.Evaluate(Record(u"T_Street", {{u"Relative_Direction_Of_TS", u"Right"}})), u"");
  EXPECT_EQ(set.Evaluate(Record(u"Empty", {})), u"");
  EXPECT_EQ(set.Evaluate(Record(u"Lost2", {{u"X", u"x"}})), u"");
  EXPECT_EQ(set.ConditionsOf(u"t_street"), std::vector<std::u16string>{u"Relative_Direction_Of_TS"});
  EXPECT_TRUE(set.ConditionsOf(u"Roundabouts").empty());
}

TEST(GuidanceDecisionTables, ConditionLineWithoutNamesGivesTheEmptyKey) {
  // With no condition names, the field right after "Value" is already the result. Whatever
  // parameters a record carries are then ignored, so this table answers for every record of its
  // kind.
  DecisionTableSet set = ReadTables("Module;Destination\r\nCondition\r\nValue;SOA.Destination.Reached\r\n");
  ASSERT_EQ(set.Size(), 1u);
  EXPECT_EQ(set.Evaluate(Record(u"Destination", {{u"Any", u"thing"}})), u"SOA.Destination.Reached");
}

// One data set written as plain files or packed into an archive.
struct DataSet {
  std::map<std::string, std::string> files;

  static DataSet Make(const std::string& variant) {
    DataSet set;
    // Only "Name" here and the decision result below depend on the variant. These two show which
    // data set was loaded, as all other entries are the same in both.
    set.files["General.properties"] = "SignPostInfo;yes\r\nT-Street_Angle;12\r\nName;" + variant + "\r\nCrossings;5";
    set.files["SOA.csv"] = "SOA.T_Street.Left.A1;[links];[left]\r\nShared;soa;soa\r\n";
    set.files["SpokenDistances.csv"] = "Shared;distances;distances\r\n300m;#300# [Metern];#300# [metres]\r\n";
    set.files["RouteNumbers.csv"] = "x;[x];[x]\r\n";
    set.files["SOD.csv"] = "SOD.T_Street.Sc.d1;800;880\r\n";
    set.files["DecisionTables.csv"] = "Module;T_Street\r\nCondition;Relative_Direction_Of_TS\r\nValue;Left;SOA." +
                                      variant + "\r\n";
    return set;
  }

  void WritePlain(const std::string& folder) const {
    std::filesystem::create_directories(folder);
    // Binary mode keeps the CR LF pairs as they are. The stream is a temporary that closes at the
    // end of the statement, so each file is complete on disk before a loader opens it.
    for (const auto& [name, bytes] : files) std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
  }

  void WriteArchive(const std::string& path) const {
    vxa::ArchiveWriter writer;
    int root = -1;
    writer.Add(vxa_test::Folder("."), -1, &root);
    for (const auto& [name, bytes] : files) {
      writer.Add(vxa_test::File(name, std::vector<uint8_t>(bytes.begin(), bytes.end())), root);
    }
    std::string error;
    // ASSERT_TRUE returns from the enclosing function on failure, so this method must keep its
    // void return type.
    ASSERT_TRUE(writer.Write(path, &error)) << error;
  }
};

void ExpectLoaded(GuidanceConfiguration& configuration, const std::string& variant) {
  // The decision tables live in one shared instance, not in the configuration. The test checks the
  // same instance that Reset() empties.
  DecisionTableSet& tables = DecisionTableSet::Instance();
  EXPECT_TRUE(configuration.LoadGeneralProperties());
  EXPECT_TRUE(configuration.LoadDecisionTables(tables));
  EXPECT_TRUE(configuration.LoadSentenceTables(1));
  EXPECT_TRUE(configuration.LoadDistanceTable(1));
  EXPECT_EQ(configuration.GeneralText(u"SignPostInfo"), u"yes");
  EXPECT_EQ(configuration.GeneralInteger(u"Crossings", 3), 5);
  EXPECT_EQ(configuration.GeneralInteger(u"Missing", 3), 3);
  EXPECT_EQ(configuration.GeneralText(u"Name"), U(variant));
  EXPECT_EQ(Lookup(configuration.Sentences(), u"SOA.T_Street.Left.A1"), u"[left]");
  EXPECT_EQ(Lookup(configuration.Sentences(), u"Shared"), u"soa");  // the earlier file wins
  EXPECT_EQ(Lookup(configuration.Sentences(), u"300m"), u"#300# [metres]");
  EXPECT_EQ(Lookup(configuration.Sentences(), u"x"), u"[x]");
  EXPECT_EQ(Lookup(configuration.Distances(), u"SOD.T_Street.Sc.d1"), u"880");
  EXPECT_EQ(tables.Evaluate(Record(u"T_Street", {{u"Relative_Direction_Of_TS", u"Left"}})), U("SOA." + variant));
}

TEST(GuidanceConfigurationLoading, PlainFolderArchiveAndReloadAfterAChangeOfDataSet) {
  vxa_test::ScratchFolder scratch;
  platform::ScopedSetting program_folder("program_folder", VXA_LIBRARY_DIR);
  DataSet first = DataSet::Make("first");
  DataSet second = DataSet::Make("second");
  first.WritePlain(scratch / "plain");
  std::filesystem::create_directories(scratch / "packed");
  second.WriteArchive(scratch / "packed/advisor.vxa");

  GuidanceConfiguration configuration;
  // The instance is shared by every test in the process, and the first table of a name wins. A
  // T_Street table left by an earlier test would hide the one loaded here, so the instance is
  // emptied before and after.
  DecisionTableSet::Instance().Clear();
  // A plain folder, named as the advisor passes it (with its final separator).
  configuration.SetLocation(U(scratch / "plain/"));
  EXPECT_TRUE(configuration.ArchivePath().empty());
  ExpectLoaded(configuration, "first");
  EXPECT_EQ(DecisionTableSet::Instance().Size(), 1u);

  // A change of data set: the reset empties the decision tables, so the new ones answer.
  configuration.Reset();
  EXPECT_TRUE(configuration.General().empty());
  EXPECT_EQ(DecisionTableSet::Instance().Size(), 0u);
  std::u16string archive = U(scratch / "packed/advisor.vxa");
  configuration.SetLocation(archive);
  std::u16string upper = platform::Utf16UpperString(archive);
  EXPECT_EQ(configuration.ArchivePath(), upper);
  // The folder is cut from the upper-cased path at its last slash and gets a backslash:
  // "/T/PACKED/ADVISOR.VXA" gives "/T/PACKED\". The file was written under a lower-case name, so
  // the load that follows must find it through the upper-cased path.
  EXPECT_EQ(configuration.Folder(), upper.substr(0, upper.rfind(u'/')) + u"\\");
  ExpectLoaded(configuration, "second");
  EXPECT_EQ(DecisionTableSet::Instance().Size(), 1u);

  configuration.Reset();
  DecisionTableSet::Instance().Clear();
}

TEST(GuidanceConfigurationLoading, DefaultLocationAndMissingFiles) {
  vxa_test::ScratchFolder scratch;
  GuidanceConfiguration configuration;
  // An empty location and a lone backslash both select the default folder together with its
  // archive path.
  for (std::u16string location : {u"", u"\\"}) {
    configuration.SetLocation(location);
    EXPECT_EQ(configuration.Folder(), u"\\CONFIGFILES\\");
    EXPECT_EQ(configuration.ArchivePath(), u"\\CONFIGFILES\\ADVISOR.VXA");
  }

  configuration.SetLocation(U(scratch / "nothing/"));
  KeyedTable kept;
  platform::ClearDebugLog();
  EXPECT_FALSE(configuration.LoadGeneralProperties());
  EXPECT_FALSE(configuration.LoadDistanceTable(0));
  // Unlike the other loaders, this one reports success although its files are missing. It accounts
  // for three of the six log lines: SOA.csv, SpokenDistances.csv and RouteNumbers.csv.
  EXPECT_TRUE(configuration.LoadSentenceTables(0));
  DecisionTableSet set;
  EXPECT_FALSE(configuration.LoadDecisionTables(set));
  EXPECT_EQ(set.Size(), 0u);
  std::vector<std::string> log = platform::DebugLog();
  std::string expected = "guidance: General.properties not found in " +
                         platform::Utf16ToUtf8(configuration.Folder()) + " (plain or archive)";
  EXPECT_NE(std::find(log.begin(), log.end(), expected), log.end());
  EXPECT_EQ(log.size(), 6u);  // one line for each of the six files
}

}  // namespace
}  // namespace guidance
