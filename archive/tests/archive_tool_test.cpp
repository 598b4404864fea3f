// Tests of the archive tool: round trips through create, list, test and extract with each method, rules and
// scripts, name patterns, layout rules of the archives it writes, and the refusals that keep extraction inside
// its folder.

#include <gtest/gtest.h>
#include <stdio.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "archive/archive_tool.h"
#include "archive/tests/archive_fixture.h"
#include "archive/vxa_reader.h"
#include "platform/kernel/atomic_file.h"
#include "platform/testing/file_bytes.h"

namespace {

using platform::testing::ReadFileBytes;

namespace fs = std::filesystem;
using vxa_test::PutFile;
using vxa_test::ScratchFolder;

// Runs one command line in `folder` and returns {result, output}.
struct ToolRun {
  bool ok;
  std::string output;
};
// Takes the tool from the caller so that its state can be read after the run, such as
// QuitRequested(). RunCommandLine resolves relative names against `folder`, so the tests don't
// change the process's working directory. Callers may pass an fs::path, which converts to
// std::string by itself on POSIX.
ToolRun RunTool(vxa::ArchiveTool& tool, const std::string& command, const std::string& folder) {
  std::string output;
  // The sink appends to this call's local string, so a tool that is used again afterwards needs a
  // new output before it prints.
  tool.SetOutput([&](std::string_view text) { output += text; });
  const bool ok = tool.RunCommandLine(command, folder);
  return {ok, output};
}
ToolRun RunTool(const std::string& command, const std::string& folder) {
  vxa::ArchiveTool tool;
  return RunTool(tool, command, folder);
}

// Every regular file below `root`, by relative path, with its contents.
std::map<std::string, std::string> Tree(const fs::path& root) {
  // Keys use '/' between folders, and folders themselves get no key, so comparing two maps checks
  // file names and contents but not empty folders.
  std::map<std::string, std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) files[fs::relative(e.path(), root).string()] = ReadFileBytes(e.path());
  }
  return files;
}

// Creates six files and one folder without files. Three files lie at the top and three below maps,
// and the round trip counts on both numbers. The three large ones are longer than one 32,768-byte
// block, so their data crosses block borders.
void MakeSourceTree(const fs::path& src) {
  fs::create_directories(src / "maps" / "deep");
  fs::create_directories(src / "empty");
  std::string big;
  // The values run 0, 919, 838, 757 and so on, and repeat after 1000 numbers, because 7919 and
  // 1000 share no factor. Each round is 2,890 digits and 1,000 commas, so 30 rounds make 116,700
  // bytes with long-range repeats.
  for (int i = 0; i < 30000; ++i) big += std::to_string(i * 7919 % 1000) + ",";
  PutFile(src / "big.fsr", big);
  // The seed is fixed, so every run packs the same 50,000 letters from 'a' to 'f'.
  const auto noise = vxa_test::Bytes(9, 50000);
  PutFile(src / "noise.bin", std::string(noise.begin(), noise.end()));
  // The length constructor is needed here: a plain literal would end at its first null. PutFile
  // writes the string by its length, so all 40,000 zero bytes reach the file.
  PutFile(src / "zero.dat", std::string(40000, '\0'));
  PutFile(src / "maps" / "a.rid", "rectangles");
  PutFile(src / "maps" / "deep" / "b.nam", "names|names|");
  PutFile(src / "maps" / "deep" / "empty.txt", "");
}

// The parameter is the digit put behind the -m switch.
class RoundTrip : public ::testing::TestWithParam<int> {};

// Runs create, list, test and extract on one archive, each step relying on the file the first one
// wrote. The archive lies beside src and not in it, so it can't be packed into itself.
TEST_P(RoundTrip, CreateListTestExtractRestoreTheTree) {
  ScratchFolder scratch;
  const fs::path src = fs::path(scratch.Path()) / "src", out = fs::path(scratch.Path()) / "out";
  MakeSourceTree(src);
  fs::create_directories(out);
  const std::string archive = fs::path(scratch.Path()) / "pack.vxa";
  const std::string method = std::to_string(GetParam());

  // No file names follow the archive, so everything in the current folder is taken, and -r adds
  // the subfolders.
  ToolRun run = RunTool("c -r -m" + method + " " + archive, src);
  ASSERT_TRUE(run.ok) << run.output;
  // The blanks before the number are part of the check: they keep a count such as 16 from
  // matching.
  EXPECT_NE(run.output.find("  6 file(s)"), std::string::npos) << run.output;
  // The command said pack.vxa, but the extension is rewritten in capitals, which matters on a file
  // system that tells case apart.
  EXPECT_TRUE(fs::exists(fs::path(scratch.Path()) / "pack.VXA"));

  // The quoted path also checks that the command line parser takes the quotes off.
  run = RunTool("l -r \"" + archive + "\"", src);
  ASSERT_TRUE(run.ok) << run.output;
  // Stored paths use backslashes, whatever the separator of the system that packed them.
  EXPECT_NE(run.output.find("maps\\deep\\b.nam"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("     6 file(s)"), std::string::npos) << run.output;
  // Without -r only the entries stored at the top are selected.
  run = RunTool("l " + archive, src);
  EXPECT_EQ(run.output.find("maps\\a.rid"), std::string::npos) << run.output;
  // The three are big.fsr, noise.bin and zero.dat; the other three files lie below maps.
  EXPECT_NE(run.output.find("     3 file(s)"), std::string::npos) << run.output;

  run = RunTool("t -r " + archive, src);
  ASSERT_TRUE(run.ok) << run.output;
  EXPECT_EQ(run.output.find("BAD CRC"), std::string::npos) << run.output;

  // -y answers the questions about new folders. Without it and without a console the answer is no,
  // and the files below maps would be left out.
  run = RunTool("x -r -y " + archive, out);
  ASSERT_TRUE(run.ok) << run.output;
  // The empty folder held no file, so the archive has no trace of it.
  fs::remove(src / "empty");
  EXPECT_EQ(Tree(src), Tree(out));
  EXPECT_FALSE(fs::exists(out / "empty"));
}

// 0 stores the data uncompressed and 1 is LZSS, as the names printed in the script test further
// down show.
INSTANTIATE_TEST_SUITE_P(Methods, RoundTrip, ::testing::Values(0, 1, 2));

#ifdef VXA32_COMMAND
// Runs the command through the shell and catches its standard output only, so a text expected by
// these tests has to be printed there and not on the error output.
std::pair<int, std::string> RunCommand(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // pclose waits for the command and returns a wait status, not the exit code: exit code 1 arrives
  // as 256 on Linux, and WEXITSTATUS takes the 1 out again. The output is read to its end first,
  // so the command is not cut off while it still writes.
  const int status = pclose(pipe);
  return {WEXITSTATUS(status), output};
}

TEST(Vxa32Command, AloneOrWithUnknownCommandPrintsUsageAndFails) {
  // The four cases are no command at all, an unknown command, an unknown switch and a command
  // without its library name.
  for (const std::string args : {"", " q x.vxa", " c -z x.vxa", " l"}) {
    const auto [code, output] = RunCommand(std::string(VXA32_COMMAND) + args);
    EXPECT_EQ(code, 1) << args;
    EXPECT_NE(output.find("Usage: VXA32 <command> [-<sw>[-<sw>...]] <library[.VXA]> [<filenames>...]\n"),
              std::string::npos);
    // This line stands in the script part of the usage text, so finding it as well shows that more
    // than the first line was printed.
    EXPECT_NE(output.find("      'String' [AS <path>][METHOD#][RECURSE][NORECURSE][ALIGN][NOALIGN]\n"),
              std::string::npos);
  }
}

TEST(Vxa32Command, PacksAndRestoresATreeOnTheCommandLine) {
  ScratchFolder scratch;
  MakeSourceTree(fs::path(scratch.Path()) / "src");
  fs::create_directories(fs::path(scratch.Path()) / "out");
  // The quote stays open on purpose. Each command below closes it after the folder name, giving
  // for example: cd '/tmp/vxa-test-ab12cd/src' && VXA32 c -r ../pack.vxa
  const std::string cd = "cd '" + scratch.Path() + "/";
  // VXA32_COMMAND has to be a string literal, because it is joined to its neighbours by the
  // compiler. A failing cd also gives a nonzero code, so the command never runs in the wrong
  // folder.
  EXPECT_EQ(RunCommand(cd + "src' && " VXA32_COMMAND " c -r ../pack.vxa").first, 0);
  // The name has no extension here and had .vxa above; both lead to pack.VXA. With input from
  // /dev/null a run that did ask something could not wait for the keyboard.
  EXPECT_EQ(RunCommand(cd + "out' && " VXA32_COMMAND " x -r -y ../pack </dev/null").first, 0);
  fs::remove(fs::path(scratch.Path()) / "src" / "empty");
  EXPECT_EQ(Tree(fs::path(scratch.Path()) / "src"), Tree(fs::path(scratch.Path()) / "out"));
}
#endif

// An extension of one or three letters is replaced, while the six letters of "data.backup" count
// as part of the name and .VXA is added behind them. The dot in "a.b\maps" belongs to the folder
// and is no extension.
TEST(ArchiveTool, ArchiveNameGetsTheExtensionVXA) {
  const struct {
    const char* name;
    const char* file;
  } cases[] = {{"maps.VXA", "maps.VXA"}, {"maps.vxa", "maps.VXA"}, {"maps.dat", "maps.VXA"}, {"maps", "maps.VXA"},
               {"kwa.v", "kwa.VXA"},     {"a.b\\maps", "maps.VXA"}, {"data.backup", "data.backup.VXA"}};
  vxa::ArchiveTool tool;
  for (const auto& c : cases) {
    const std::string path = tool.ArchivePath(std::string("\\srv\\") + c.name);
    // The backslash in front makes the whole file name count: "xmaps.VXA" would not pass for
    // "maps.VXA".
    EXPECT_TRUE(path.ends_with(std::string("\\") + c.file)) << c.name << " -> " << path;
  }
}

// A name is upper-cased and split behind its last separator or drive colon. The source keeps the
// full folder, while the target drops the drive, the leading backslash or the server and share.
// "C:\Data\*.fsr" gives the pattern "*.FSR", the source "C:\DATA\" and the target "DATA\". A
// folder, drive or share with no name behind it returns -2.
TEST(ArchiveTool, ParseNameSplitsPatternSourceAndTarget) {
  const struct {
    const char* text;
    int result;
    const char* pattern;
    const char* source;
    const char* target;
  } cases[] = {
      {"*.fsr", 0, "*.FSR", "", ""},
      {"c:*.fsr", 0, "*.FSR", "C:", ""},
      {"C:\\Data\\*.fsr", 0, "*.FSR", "C:\\DATA\\", "DATA\\"},
      {"\\data\\sub\\x?.dat", 0, "X?.DAT", "\\DATA\\SUB\\", "DATA\\SUB\\"},
      {"maps\\kwa.rd", 0, "KWA.RD", "MAPS\\", "MAPS\\"},
      {"\\\\server\\share\\maps\\*", 0, "*", "\\\\SERVER\\SHARE\\MAPS\\", "MAPS\\"},
      {"\\\\server\\share", -2, "", "", ""},
      {"C:", -2, "", "", ""},
      {"maps\\", -2, "", "", ""},
      {"", 0, "", "", ""},  // matches no name
  };
  vxa::ArchiveTool tool;
  tool.SetOutput(nullptr);
  for (const auto& c : cases) {
    // A new rule for each case, so no field left from the case before can satisfy a check.
    vxa::ArchiveRule rule;
    ASSERT_EQ(tool.ParseName(c.text, &rule, false), c.result) << c.text;
    // After a refusal the content of the rule is not specified by this test.
    if (c.result != 0) continue;
    EXPECT_EQ(rule.pattern, c.pattern) << c.text;
    EXPECT_EQ(rule.source, c.source) << c.text;
    EXPECT_EQ(rule.target, c.target) << c.text;
  }
  vxa::ArchiveRule rule;
  // The two calls pin the length limit from both sides: 259 characters are the longest name
  // accepted.
  EXPECT_EQ(tool.ParseName(std::string(259, 'a'), &rule, false), 0);
  EXPECT_EQ(tool.ParseName(std::string(260, 'a'), &rule, false), -2);
}

// In "*AB*CD" against "xabyabcd" the first star takes "x", the second takes "yab", and CD meets
// the end. "xabycdz" fails because the pattern must cover the name to its last character. '?'
// needs exactly one character, "*.*" needs a real dot, and the last case folds a letter outside
// ASCII, 0xE4 to 0xC4.
TEST(ArchiveTool, MatchNameIgnoresCaseAndBacktracksToTheLastStar) {
  const struct {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"*", "anything.txt", true},  {"*", "", true},           {"*.FSR", "Cookie2Plz.fsr", true},
      {"*.FSR", "a.fsr.bak", false}, {"?", "", false},          {"A?C", "abc", true},
      {"A?C", "ac", false},          {"*AB*CD", "xabyabcd", true}, {"*AB*CD", "xabycdz", false},
      {"A*B*C", "aXbYbZc", true},    {"*.*", "noext", false},   {"MAPS.VXA", "maps.vxa", true},
      {"\xC4*", "\xE4rger", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vxa::ArchiveTool::MatchName(c.pattern, c.name), c.match) << c.pattern << " " << c.name;
  }
}

TEST(ArchiveTool, ScriptLinesMakeRulesAndChangeDefaults) {
  // A line that starts with a keyword changes the defaults; a line that starts with a name makes a
  // rule from a copy of them. In the flags the low bits hold the method, 4 is ALIGN and 8 is
  // RECURSE. With defaults of 2, "METHOD0 RECURSE" gives 8, since the method is replaced and not
  // added, and a plain ALIGN gives 2 | 4.
  const struct {
    const char* line;
    int result;
    size_t rules;           // rules after the line
    uint16_t defaults;      // default flags after the line (start: 2)
    const char* pattern;    // of the last rule
    const char* target;
    uint16_t flags;
  } cases[] = {
      {"", 0, 0, 2, "", "", 0},
      {"   ; a comment", 0, 0, 2, "", "", 0},
      {"RECURSE", 0, 0, 2 | 8, "", "", 0},
      {"method1 ALIGN *.fsr", 0, 0, 1, "", "", 0},  // a keyword first: only the defaults change
      {"*.fsr", 0, 1, 2, "*.FSR", "", 2},
      {"*.fsr METHOD0 RECURSE", 0, 1, 2, "*.FSR", "", 8},
      {"maps\\*.rid AS c:\\out ALIGN", 0, 1, 2, "*.RID", "OUT\\", 2 | 4},
      {"*.a *.b ; *.c", 0, 1, 2, "*.B", "", 2},  // only the last name makes a rule
      {"AS x", -2, 0, 2, "", "", 0},
      {"*.fsr AS", -2, 0, 2, "", "", 0},
      {"*.fsr COMMENT x", -2, 0, 2, "", "", 0},
      {"*.fsr\x01 METHOD0", 0, 1, 2, "*.FSR", "", 2},  // cut at the control character
  };
  for (const auto& c : cases) {
    // Rules pile up in a tool, so each line gets its own and the expected count starts from zero.
    vxa::ArchiveTool tool;
    tool.SetOutput(nullptr);
    uint16_t defaults = 2;
    EXPECT_EQ(tool.ParseScriptLine(c.line, &defaults), c.result) << c.line;
    // Checked after refused lines too: they must leave the defaults as they were.
    EXPECT_EQ(defaults, c.defaults) << c.line;
    ASSERT_EQ(tool.Rules().size(), c.rules) << c.line;
    // Without a rule there is no last one, and back() on an empty list is undefined.
    if (c.rules == 0) continue;
    EXPECT_EQ(tool.Rules().back().pattern, c.pattern) << c.line;
    EXPECT_EQ(tool.Rules().back().target, c.target) << c.line;
    EXPECT_EQ(tool.Rules().back().flags, c.flags) << c.line;
  }
}

// METHOD1 on a line of its own becomes the default for the names after it, and the METHOD0 behind
// *.fsr holds for that rule alone. That is why a.txt is packed with LZSS and b.fsr is stored.
TEST(ArchiveTool, ScriptSetsCommentCopyrightAndStoredFolders) {
  ScratchFolder scratch;
  PutFile(fs::path(scratch.Path()) / "a.txt", "alpha");
  PutFile(fs::path(scratch.Path()) / "b.fsr", "beta");
  PutFile(fs::path(scratch.Path()) / "rules.txt",
          "COMMENT  Extract of the Harbour district\n"
          "copyright (c) Mapmakers with a text that is far longer than the field of one hundred and twenty-seven "
          "characters can hold, so it is cut at the end of the field\n"
          "METHOD1\n"
          "*.txt AS docs\n"
          "*.fsr METHOD0\n");
  ToolRun run = RunTool("c out @rules.txt", scratch.Path());
  ASSERT_TRUE(run.ok) << run.output;
  // The folder from the script is upper-cased like all rule text, while the file name keeps the
  // case it has on disk.
  EXPECT_NE(run.output.find("AS  DOCS\\a.txt\t LZSS\n"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("AS  b.fsr\t NOCOMPRESS\n"), std::string::npos) << run.output;
  vxa::ArchiveReader reader;
  ASSERT_EQ(reader.Open(fs::path(scratch.Path()) / "out.VXA"), vxa::ArchiveReader::Status::kOk);
  // The script has two blanks behind COMMENT; the stored text starts without them.
  EXPECT_EQ(reader.Info().comment, "Extract of the Harbour district");
  EXPECT_EQ(reader.Info().copyright.size(), 127u);
  EXPECT_TRUE(reader.Info().copyright.starts_with("(c) Mapmakers"));
}

TEST(ArchiveTool, UnreadableScriptFailsBeforeAnythingIsWritten) {
  ScratchFolder scratch;
  ToolRun run = RunTool("c out @missing.txt", scratch.Path());
  EXPECT_FALSE(run.ok);
  // Compared as a whole, so nothing else may be printed before or after the message.
  EXPECT_EQ(run.output, "missing.txt --- Pattern_ERR_FileNotFound\n");
  EXPECT_TRUE(fs::is_empty(scratch.Path()));
}

// Stored names have to differ by more than case. The test needs a file system that tells case
// apart, since otherwise the second PutFile would replace the first file and no clash would arise.
TEST(ArchiveTool, NamesDifferingOnlyInCaseFailCreationNamingBoth) {
  ScratchFolder scratch;
  fs::create_directories(fs::path(scratch.Path()) / "src");
  PutFile(fs::path(scratch.Path()) / "src" / "Readme.txt", "one");
  PutFile(fs::path(scratch.Path()) / "src" / "README.TXT", "two");
  ToolRun run = RunTool("c ../out", fs::path(scratch.Path()) / "src");
  EXPECT_FALSE(run.ok);
  EXPECT_NE(run.output.find("Readme.txt"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("README.TXT"), std::string::npos) << run.output;
  EXPECT_FALSE(fs::exists(fs::path(scratch.Path()) / "out.VXA"));
  // Only src may be in the folder.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path()), fs::directory_iterator()), 1);  // no temporary left
}

// One listing entry takes 512 bytes, so a 32,768-byte block holds 64. With 62 files the two extra
// entries fill the block exactly and data starts at 32768; with 63 there are 65 entries, the
// listing takes a second block and data starts at 65536.
TEST(ArchiveTool, ListingAreaGrowsByABlockAfter64Entries) {
  for (int files : {62, 63}) {  // plus the entries "." and "..."
    ScratchFolder scratch;
    fs::create_directories(fs::path(scratch.Path()) / "src");
    for (int i = 0; i < files; ++i) PutFile(fs::path(scratch.Path()) / "src" / ("f" + std::to_string(i)), "x");
    ASSERT_TRUE(RunTool("c ../out", fs::path(scratch.Path()) / "src").ok);
    vxa::ArchiveReader reader;
    ASSERT_EQ(reader.Open(fs::path(scratch.Path()) / "out.VXA"), vxa::ArchiveReader::Status::kOk);
    ASSERT_EQ(reader.EntryCount(), static_cast<uint32_t>(files + 2));
    uint32_t first_data = UINT32_MAX;
    for (uint32_t k = 0; k < reader.EntryCount(); ++k) {
      vxa::ListRecord list;
      vxa::DirectoryRecord record;
      ASSERT_EQ(reader.ReadEntry(k, &list, &record), vxa::ArchiveReader::Status::kOk);
      // 0x10 is the directory attribute. Folders have no data, so their offsets must not take part
      // in the minimum.
      if (!(record.attributes & 0x10)) first_data = std::min(first_data, record.offset);
    }
    EXPECT_EQ(first_data, files + 2 <= 64 ? 32768u : 65536u) << files;
  }
}

// The stored length of the first data block (block 1, after a one-block listing).
uint32_t FirstDataBlockLength(const std::string& archive) {
  const std::string bytes = ReadFileBytes(archive);
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  // The header holds the position of the block table at byte 20. The table has four bytes per
  // block, each the block's start in the file, so entry 1 is at +4 and entry 2 at +8. Their
  // difference is the stored length of block 1. That is the first data block only while the
  // listing fits in block 0, that is, up to 64 entries.
  const uint32_t table = LoadU32(p + 20);
  return LoadU32(p + table + 8) - LoadU32(p + table + 4);
}

TEST(ArchiveTool, OneUncompressedFileMakesItsBlockRaw) {
  ScratchFolder scratch;
  PutFile(fs::path(scratch.Path()) / "a.txt", std::string(2000, 'a'));
  PutFile(fs::path(scratch.Path()) / "b.txt", std::string(2000, 'b'));
  PutFile(fs::path(scratch.Path()) / "mixed.txt", "a.txt\nb.txt METHOD0\n");
  PutFile(fs::path(scratch.Path()) / "packed.txt", "a.txt\nb.txt\n");
  ASSERT_TRUE(RunTool("c mixed @mixed.txt", scratch.Path()).ok);
  ASSERT_TRUE(RunTool("c packed @packed.txt", scratch.Path()).ok);
  EXPECT_EQ(FirstDataBlockLength(fs::path(scratch.Path()) / "mixed.VXA"), vxa::kBlockSize);
  EXPECT_LT(FirstDataBlockLength(fs::path(scratch.Path()) / "packed.VXA"), 1000u);
  // a.txt asked for compression but lies in a raw block; reading it back must still work.
  EXPECT_TRUE(RunTool("t mixed", scratch.Path()).ok);
}

// The archive is built with the writer directly, because the tool itself refuses to create stored
// paths that climb out. Refused entries make the run fail, yet the harmless ok.txt is still
// extracted.
TEST(ArchiveTool, ExtractionRefusesStoredPathsLeadingOutside) {
  ScratchFolder scratch;
  fs::create_directories(fs::path(scratch.Path()) / "out" / "in");
  fs::create_directories(fs::path(scratch.Path()) / "elsewhere");
  // "link\evil7.txt" looks like a path inside the folder and leaves it only through this link, so
  // a check of the text alone would not catch it.
  fs::create_directory_symlink(fs::path(scratch.Path()) / "elsewhere", fs::path(scratch.Path()) / "out" / "link");
  vxa::ArchiveWriter writer;
  int root = -1;
  writer.Add(vxa_test::Folder("."), -1, &root);
  // In "in\..\..\evil5.txt" the path goes down one folder and up two, ending one above the target.
  // The folder "in" exists, so the path can't fail merely because its first part is missing.
  for (const char* path : {"..\\evil1.txt", "\\evil2.txt", "/evil3.txt", "C:evil4.txt", "in\\..\\..\\evil5.txt",
                           "\\\\server\\evil6.txt", "bad\x01name.txt", "link\\evil7.txt", "ok.txt"}) {
    ASSERT_EQ(writer.Add(vxa_test::File(path, {'x'}), root), vxa::ArchiveWriter::AddResult::kAdded) << path;
  }
  std::string error;
  ASSERT_TRUE(writer.Write(fs::path(scratch.Path()) / "hostile.VXA", &error)) << error;

  ToolRun run = RunTool("x -r -y ../hostile", fs::path(scratch.Path()) / "out");
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(ReadFileBytes(fs::path(scratch.Path()) / "out" / "ok.txt"), "x") << run.output;
  // Checked apart from Tree(), whose iterator does not follow links to folders.
  EXPECT_TRUE(fs::is_empty(fs::path(scratch.Path()) / "elsewhere"));
  // The three are out, elsewhere and hostile.VXA; a file that climbed one level up would be the
  // fourth.
  EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path()), fs::directory_iterator()), 3);
  EXPECT_EQ(Tree(fs::path(scratch.Path()) / "out").size(), 1u) << run.output;
  // "e" drops the folders (so "link\evil7.txt" lands harmlessly as "evil7.txt") and refuses the rest.
  run = RunTool("e -r -y ../../hostile", fs::path(scratch.Path()) / "out" / "in");
  EXPECT_FALSE(run.ok);
  EXPECT_EQ(Tree(fs::path(scratch.Path()) / "out" / "in").size(), 2u) << run.output;
  EXPECT_TRUE(fs::is_empty(fs::path(scratch.Path()) / "elsewhere"));
}

// Neither a console nor -y is given, so both questions, to overwrite top.txt and to create sub,
// count as declined. Declining is no error, and the run still succeeds.
TEST(ArchiveTool, WithoutConsoleQuestionsAreAnsweredNo) {
  ScratchFolder scratch;
  fs::create_directories(fs::path(scratch.Path()) / "src" / "sub");
  PutFile(fs::path(scratch.Path()) / "src" / "top.txt", "new");
  PutFile(fs::path(scratch.Path()) / "src" / "sub" / "low.txt", "low");
  ASSERT_TRUE(RunTool("c -r ../pack", fs::path(scratch.Path()) / "src").ok);
  fs::create_directories(fs::path(scratch.Path()) / "out");
  PutFile(fs::path(scratch.Path()) / "out" / "top.txt", "old");
  ToolRun run = RunTool("x -r ../pack", fs::path(scratch.Path()) / "out");
  EXPECT_TRUE(run.ok) << run.output;
  EXPECT_EQ(ReadFileBytes(fs::path(scratch.Path()) / "out" / "top.txt"), "old");
  EXPECT_FALSE(fs::exists(fs::path(scratch.Path()) / "out" / "sub"));
  // Matched letter for letter with the tool's own text.
  EXPECT_NE(run.output.find("Skiped"), std::string::npos);
}

TEST(ArchiveTool, CorruptArchivesAreReportedNotTrusted) {
  ScratchFolder scratch;
  vxa_test::SampleArchive sample;
  ASSERT_EQ(sample.Write(fs::path(scratch.Path()) / "s.VXA", vxa::Method::kDeflate), "");
  std::string bytes = ReadFileBytes(fs::path(scratch.Path()) / "s.VXA");
  const struct {
    size_t offset;
    const char* message;
  } cases[] = {{0, "Bad header lib file\n"}, {4, "Unknown version lib file\n"}, {40, "Lib file header corrupted\n"}};
  for (const auto& c : cases) {
    // Each case starts from the intact bytes, so exactly one bit is wrong and the message belongs
    // to that bit.
    std::string damaged = bytes;
    damaged[c.offset] ^= 0x01;
    PutFile(fs::path(scratch.Path()) / "d.VXA", damaged);
    ToolRun run = RunTool("t d", scratch.Path());
    EXPECT_FALSE(run.ok);
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
  }
  // A data block damaged behind its coding byte fails the test instead of being trusted.
  std::string damaged = bytes;
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  // Entry 1 of the block table, at +4, is the start of the first data block, which holds a.txt and
  // the beginning of big.dat.
  const uint32_t block1 = LoadU32(p + LoadU32(p + 20) + 4);
  for (size_t i = 3; i < 40; ++i) damaged[block1 + i] = '\xFF';
  PutFile(fs::path(scratch.Path()) / "d.VXA", damaged);
  ToolRun run = RunTool("t -r d", scratch.Path());
  EXPECT_FALSE(run.ok);
  EXPECT_NE(run.output.find("Unzip - invalid data"), std::string::npos) << run.output;
}

}  // namespace

namespace {

// Stored paths of an archive in list order.
std::vector<std::string> StoredPaths(const std::string& archive) {
  // The result is sorted by path and not kept in the order of the listing. An archive that can't
  // be opened gives an empty list and an entry that can't be read is left out, so either shows up
  // as a difference in the caller's comparison.
  vxa::ArchiveReader reader;
  std::vector<std::string> paths;
  if (reader.Open(archive) != vxa::ArchiveReader::Status::kOk) return paths;
  for (uint32_t k = 0; k < reader.EntryCount(); ++k) {
    vxa::ListRecord list;
    vxa::DirectoryRecord record;
    if (reader.ReadEntry(k, &list, &record) == vxa::ArchiveReader::Status::kOk) paths.push_back(list.path);
  }
  // Sorting makes the expected lists independent of the order in which files were found. The dot
  // sorts before letters, so "." and "..." come first.
  std::sort(paths.begin(), paths.end());
  return paths;
}

// b.fsr matches both "*.fsr" and its own name but is stored once. Patterns without a match, such
// as "*.dat", do no harm as long as another one finds a file. notes.txt matches nothing, and sub
// is not entered without -r.
TEST(ArchiveTool, ExportCommandPacksEachMatchingFileOnce) {
  ScratchFolder scratch;
  const fs::path root(scratch.Path());
  fs::create_directories(root / "sub");
  for (const char* name : {"a.rid", "b.fsr", "kwa.rd", "notes.txt", "sub/c.fsr"}) PutFile(root / name, name);
  ToolRun run = RunTool("c maps.vxa *.rid *.dat *.nam *.fsr *.idx *.tre *.dcr b.fsr kwa.rd", scratch.Path());
  ASSERT_TRUE(run.ok) << run.output;
  EXPECT_EQ(StoredPaths(root / "maps.VXA"), (std::vector<std::string>{".", "...", "a.rid", "b.fsr", "kwa.rd"}));
  // No names: the one rule "*" of the current folder.
  fs::remove(root / "maps.VXA");
  ASSERT_TRUE(RunTool("c all", (root / "sub").string()).ok);
  // The archive is written into the very folder it packs, and it must not list itself.
  EXPECT_EQ(StoredPaths(root / "sub" / "all.VXA"), (std::vector<std::string>{".", "...", "c.fsr"}));
}

}  // namespace

namespace {

// Answers questions from a script and records them.
class ScriptedConsole : public vxa::ToolConsole {
 public:
  // `answers` holds one letter per question, in the order they are asked; `line` is the reply to
  // every prompt for text.
  explicit ScriptedConsole(std::string answers, std::string line = "")
      : m_answers(std::move(answers)), m_line(std::move(line)) {}
  char Ask(const std::string& question) override {
    questions.push_back(question);
    // Once the letters are used up the answer is 'Q', so a question the case didn't expect ends
    // the run.
    const char answer = m_next < m_answers.size() ? m_answers[m_next++] : 'Q';
    return answer;
  }
  std::string AskLine(const std::string& prompt) override {
    questions.push_back(prompt);
    return m_line;
  }
  std::vector<std::string> questions;

 private:
  std::string m_answers;
  std::string m_line;
  size_t m_next = 0;
};

TEST(ArchiveTool, ConsoleAnswersDecideFoldersAndOverwrites) {
  ScratchFolder scratch;
  const fs::path root(scratch.Path());
  fs::create_directories(root / "src" / "sub");
  PutFile(root / "src" / "top.txt", "new");
  PutFile(root / "src" / "sub" / "low.txt", "low");
  ASSERT_TRUE(RunTool("c -r ../pack", (root / "src").string()).ok);
  // The file question comes before the folder question, so the first letter is for top.txt and the
  // second for sub. N means different things: for an existing file it leads to a prompt for
  // another name, answered with other.txt, and for a folder it declines. "NN" therefore keeps the
  // old top.txt, writes other.txt and makes no sub.
  const struct {
    const char* answers;
    const char* top;      // top.txt afterwards ("old" was there)
    const char* renamed;  // other.txt afterwards, "" when absent
    bool sub;             // sub/low.txt extracted
    bool quit;
  } cases[] = {
      {"YY", "new", "", true, false},   // overwrite top.txt, make sub
      {"SY", "old", "", true, false},   // skip top.txt
      {"NN", "old", "new", false, false},  // top.txt under another name; sub declined
      {"Q", "old", "", false, true},
  };
  for (const auto& c : cases) {
    const fs::path out = root / "out";
    // Files left by the case before would change which questions are asked, so the folder is built
    // anew.
    fs::remove_all(out);
    fs::create_directories(out);
    PutFile(out / "top.txt", "old");
    // Handed over by pointer, so it is declared before the tool and outlives it.
    ScriptedConsole console(c.answers, "other.txt");
    vxa::ArchiveTool tool;
    tool.SetConsole(&console);
    const ToolRun run = RunTool(tool, "x -r ../pack", out.string());
    EXPECT_EQ(tool.QuitRequested(), c.quit) << c.answers << run.output;
    EXPECT_EQ(ReadFileBytes(out / "top.txt"), c.top) << c.answers;
    EXPECT_EQ(fs::exists(out / "other.txt") ? ReadFileBytes(out / "other.txt") : "", c.renamed) << c.answers;
    EXPECT_EQ(fs::exists(out / "sub" / "low.txt"), c.sub) << c.answers << run.output;
  }
}

}  // namespace

namespace {

// Every regular file below `root` (relative path -> size): what extraction left behind.
std::map<std::string, uintmax_t> Sizes(const fs::path& root) {
  // Sizes in place of contents keep the messages of a failing check short.
  std::map<std::string, uintmax_t> sizes;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (e.is_regular_file()) sizes[fs::relative(e.path(), root).string()] = e.file_size();
  }
  return sizes;
}

// Makes each step of replacing an archive fail in turn and checks after every failure that the old
// file is unchanged byte for byte. One writer serves all attempts, so Write() has to leave its
// entries as they are, whether it fails or succeeds.
TEST(ArchiveWriterFaults, EveryFailedStepKeepsTheOldArchive) {
  ScratchFolder scratch;
  const std::string path = (fs::path(scratch.Path()) / "maps.VXA").string();
  vxa_test::SampleArchive sample;
  ASSERT_EQ(sample.Write(path, vxa::Method::kLzss), "");
  const std::string before = ReadFileBytes(path);
  vxa::ArchiveWriter writer;
  sample.AddTo(writer, vxa::Method::kDeflate);
  writer.Add(vxa_test::File("more.dat", vxa_test::Bytes(4, 70000), vxa::Method::kNone), 0);
  // Every write in turn, then each of the other steps once.
  struct Fault {
    platform::ReplaceStep step;
    int occurrence;
  };
  std::vector<Fault> faults;
  // 64 is more than the writes one archive needs. The surplus attempts succeed, which shows that
  // the loop went past the last write.
  for (int write = 0; write < 64; ++write) faults.push_back({platform::ReplaceStep::kWrite, write});
  for (auto step : {platform::ReplaceStep::kCreate, platform::ReplaceStep::kSync, platform::ReplaceStep::kRename}) {
    faults.push_back({step, 0});
  }
  int failures = 0;
  for (const Fault& fault : faults) {
    SCOPED_TRACE(std::to_string(static_cast<int>(fault.step)) + " #" + std::to_string(fault.occurrence));
    platform::SetReplaceFaultForTesting(fault.step, fault.occurrence);
    std::string error;
    const bool written = writer.Write(path, &error);
    // The fault is set through a free function and not on the writer, so it is cleared at once; a
    // fault that was not reached could otherwise hit the sample.Write() below.
    platform::SetReplaceFaultForTesting(std::nullopt);
    if (written) {
      // Past the last write: the archive is complete; the next cases rewrite it from the sample again.
      EXPECT_EQ(fault.step, platform::ReplaceStep::kWrite);
      // The later cases compare with `before`, so writing the sample again must give identical
      // bytes. The fixture helps by deriving write times from data sizes and not from the clock.
      ASSERT_EQ(sample.Write(path, vxa::Method::kLzss), "");
      continue;
    }
    ++failures;
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(ReadFileBytes(path), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(scratch.Path()), fs::directory_iterator()), 1);  // no temporary
  }
  // Create, sync and rename account for three failures, so at least six separate writes must have
  // failed as well.
  EXPECT_GT(failures, 8);  // the listing, several blocks, the header, directory and table, and the other steps
  std::string error;
  // After all the failed attempts the same writer must still produce a complete archive.
  ASSERT_TRUE(writer.Write(path, &error)) << error;
  EXPECT_NE(ReadFileBytes(path), before);
}

// An archive whose one uncompressed entry has a byte changed after it was written: the blocks decode, the checksum
// does not match.
std::string ArchiveWithBadChecksum(const fs::path& folder) {
  // Returns an empty string on success and otherwise the reason, so the caller can compare with ""
  // and see the reason in the failure message.
  vxa::ArchiveWriter writer;
  int root = -1;
  writer.Add(vxa_test::Folder("."), -1, &root);
  // Both entries are stored uncompressed, so this text can be found as it stands in the archive's
  // bytes.
  const std::string marker = "checked-data-0123456789";
  writer.Add(vxa_test::File("good.txt", {'o', 'k'}, vxa::Method::kNone), root);
  writer.Add(vxa_test::File("bad.txt", std::vector<uint8_t>(marker.begin(), marker.end()), vxa::Method::kNone), root);
  std::string error;
  const fs::path path = folder / "crc.VXA";
  if (!writer.Write(path, &error)) return error;
  std::string bytes = ReadFileBytes(path);
  const size_t at = bytes.find(marker);
  if (at == std::string::npos) return "marker not found";
  // Turns the 'c' at the start into 'C'. The length and the block layout stay the same, so only
  // the checksum can notice.
  bytes[at] ^= 0x20;
  PutFile(path, bytes);
  return "";
}

TEST(ArchiveTool, ABadChecksumFailsTestAndExtractionKeepsNoFileOfIt) {
  ScratchFolder scratch;
  const fs::path root(scratch.Path());
  ASSERT_EQ(ArchiveWithBadChecksum(root), "");
  fs::create_directories(root / "out");
  // -y agrees to overwriting, so this file survives only if the check comes before the
  // replacement.
  PutFile(root / "out" / "bad.txt", "old contents");
  struct Case {
    const char* command;
    const char* error;  // on the error output
  } cases[] = {{"t crc", "1 file(s) failed the check in "}, {"x -y ../crc", "BAD CRC: bad.txt fails its check"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    vxa::ArchiveTool tool;
    std::string output;
    std::string errors;
    tool.SetOutput([&](std::string_view text) { output += text; });
    tool.SetErrorOutput([&](std::string_view text) { errors += text; });
    // "t crc" needs the archive's folder, while "x" runs in out and reaches the archive through
    // "../crc".
    EXPECT_FALSE(tool.RunCommandLine(c.command, c.command[0] == 't' ? root.string() : (root / "out").string()));
    EXPECT_NE(output.find("bad.txt\t BAD CRC\n"), std::string::npos) << output;
    EXPECT_NE(errors.find(c.error), std::string::npos) << errors;
    // The colon tells the two texts apart: the result line of the entry ends right after "BAD
    // CRC", and the error line goes on with a colon.
    EXPECT_EQ(output.find("BAD CRC:"), std::string::npos) << "the error line belongs on the error output";
  }
  // The good entry is written; the bad one never replaced what was there, and nothing temporary is left.
  EXPECT_EQ(Tree(root / "out"), (std::map<std::string, std::string>{{"bad.txt", "old contents"}, {"good.txt", "ok"}}));
}

TEST(ArchiveTool, ExtractionStoppedByACorruptBlockLeavesNoPartialFile) {
  ScratchFolder scratch;
  const fs::path root(scratch.Path());
  vxa_test::SampleArchive sample;
  ASSERT_EQ(sample.Write((root / "s.VXA").string(), vxa::Method::kDeflate), "");
  std::string bytes = ReadFileBytes(root / "s.VXA");
  // The third block lies inside big.dat (100,000 bytes over four blocks): its first blocks decode, then the
  // damaged one fails.
  const auto* p = reinterpret_cast<const uint8_t*>(bytes.data());
  // Entry 2 of the block table, at +8. With the 100 bytes of a.txt in front, this block starts
  // about 32,668 bytes into big.dat, so the file is already under way when decoding fails.
  const uint32_t block2 = LoadU32(p + LoadU32(p + 20) + 8);
  for (size_t i = 3; i < 40; ++i) bytes[block2 + i] = '\xFF';
  PutFile(root / "d.VXA", bytes);
  fs::create_directories(root / "out");
  ToolRun run = RunTool("x -r -y ../d", root / "out");
  EXPECT_FALSE(run.ok);
  EXPECT_NE(run.output.find("Unzip - invalid data"), std::string::npos) << run.output;
  const std::map<std::string, uintmax_t> sizes = Sizes(root / "out");
  EXPECT_EQ(sizes.count("big.dat"), 0u) << run.output;
  for (const auto& [name, size] : sizes) {
    // The test leaves open how many of the other files are extracted, but allows no other name, so
    // a temporary file left behind would fail here.
    EXPECT_TRUE(name == "a.txt" || name == "empty.txt" || name == "SUB/b.txt") << name << " (" << size << " bytes)";
  }
}

// A creation that is refused must report the reason on the error output and leave no file.
// "docs\..\..\evil" goes down one folder and up two, so it ends outside although it starts with an
// ordinary name.
TEST(ArchiveTool, CreationRefusesWhatWouldBeAnEmptyOrHostileArchive) {
  struct Case {
    const char* name;
    const char* rules;     // script lines
    const char* message;   // on the error output
  } cases[] = {
      {"no file matched", "*.none\nmissing\\*.txt\n", "No files matched"},
      {"stored path climbs out", "*.txt AS ..\\..\\evil\n", "Refused ..\\..\\EVIL\\"},
      {"stored path climbs out halfway", "*.txt AS docs\\..\\..\\evil\n", "leads outside the target folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder scratch;
    const fs::path root(scratch.Path());
    PutFile(root / "a.txt", "alpha");
    PutFile(root / "rules.txt", c.rules);
    vxa::ArchiveTool tool;
    std::string output;
    std::string errors;
    tool.SetOutput([&](std::string_view text) { output += text; });
    // The error output is caught apart, and the message is looked for only there.
    tool.SetErrorOutput([&](std::string_view text) { errors += text; });
    EXPECT_FALSE(tool.RunCommandLine("c out @rules.txt", root.string()));
    EXPECT_NE(errors.find(c.message), std::string::npos) << errors << output;
    EXPECT_FALSE(fs::exists(root / "out.VXA"));
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()), 2);  // a.txt and the script
  }
}

TEST(ArchiveTool, HelpPrintsTheUsageAndSucceeds) {
  vxa::ArchiveTool tool;
  std::string output;
  tool.SetOutput([&](std::string_view text) { output += text; });
  // The first argument is the program's name, as in main(). Help that was asked for returns 0,
  // while the same usage text after a missing command comes with exit code 1.
  EXPECT_EQ(tool.Main({"vxa32", "--help"}), 0);
  EXPECT_NE(output.find("Usage: VXA32 <command>"), std::string::npos);
}

}  // namespace
