// Tests of the handheld's table seam: mounting a folder's archives, opening tables plain or archived, layout
// checks and lookups, and the lazily opened table handle.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "archive/tests/archive_fixture.h"
#include "archive/vxa_writer.h"
#include "foundation/fsr_writer.h"
#include "handheld/storage/archive_access.h"
#include "handheld/storage/dataset_table.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"

namespace {

std::u16string U(const std::string& text) { return platform::Utf8ToUtf16(text); }

// The fields sit in the order kRowTypes lists them and leave no padding: 4 + 4 + 64 = 72 bytes a
// row. Changing a field here means changing its type code too.
struct Row {
  int32_t group;
  int32_t serial;
  char name[64];
};
// HasFieldTypes compares both the number and the order of the codes, so this table serves as the
// writer's layout and as the expected one in the checks.
const int32_t kRowTypes[] = {4, 4, 11};

// Writes rows (group, serial, "name<group>-<serial>") keyed by group and serial; `groups` x `per_group` rows.
std::vector<uint8_t> WriteRows(const std::string& path, int32_t groups, int32_t per_group, int32_t offset = 0) {
  std::vector<Row> rows;
  for (int32_t g = 0; g < groups; ++g) {
    for (int32_t s = per_group - 1; s >= 0; --s) {  // reverse order: the writer sorts
      // The braces zero the whole row, so the bytes of name behind its terminator are defined when
      // the row is written.
      Row row{};
      row.group = g + offset;
      row.serial = s;
      std::snprintf(row.name, sizeof row.name, "name%d-%d", g + offset, s);
      rows.push_back(row);
    }
  }
  // The 3 counts the entries of kRowTypes and the 2 the leading fields that form the key. EXPECT
  // is used since ASSERT cannot stand in a function that returns a value.
  EXPECT_TRUE(FsrWriter<Row>::Write(path.c_str(), "rows", 1024, 0, 0, kRowTypes, 3, 2, rows.begin(), rows.end()));
  return platform::testing::ReadFileByteVector(path);
}

// An archive at `archive` holding `member` with `bytes` at its root.
void WriteArchive(const std::string& archive, const std::string& member, std::vector<uint8_t> bytes) {
  vxa::ArchiveWriter writer;
  // Add fills in the index of the "." folder, and the member is then added under that index, which
  // places it at the archive's root.
  int root = -1;
  writer.Add(vxa_test::Folder("."), -1, &root);
  writer.Add(vxa_test::Folder("..."), -1);
  writer.Add(vxa_test::File(member, std::move(bytes)), root);
  std::string error;
  // A failed ASSERT leaves only this helper; the calling test goes on and fails at its own mount
  // or open.
  ASSERT_TRUE(writer.Write(archive, &error)) << error;
}

// The program folder points at the built library so that the first mount can load the binding.
// Members are destroyed in reverse order: the pool reference goes first, then the folder, then the
// setting.
class DatasetTableTest : public ::testing::Test {
 protected:
  platform::ScopedSetting m_program_folder{"program_folder", VXA_LIBRARY_DIR};
  vxa_test::ScratchFolder m_folder;
  FilePoolPtr m_pool = FilePool::Create(256);
};

TEST_F(DatasetTableTest, MountFolderArchivesMountsEveryArchiveOfTheFolderOnly) {
  WriteArchive(m_folder / "one.vxa", "a.txt", {1, 2, 3});
  WriteArchive(m_folder / "TWO.VXA", "b.txt", {4, 5});
  // A directory whose name ends like an archive's: it must not stop the mounting, and the archive
  // inside it must not be found.
  std::filesystem::create_directories(m_folder / "sub.vxa");
  WriteArchive(m_folder / "sub.vxa/deep.vxa", "c.txt", {6});
  std::ofstream(m_folder / "notes.txt") << "not an archive";

  server::ArchiveSession session;
  EXPECT_TRUE(MountFolderArchives(session, U(m_folder.Path() + "/").c_str()));
  EXPECT_TRUE(session.IsMounted(U(m_folder / "one.vxa").c_str()));
  EXPECT_TRUE(session.IsMounted(U(m_folder / "TWO.VXA").c_str()));
  EXPECT_FALSE(session.IsMounted(U(m_folder / "sub.vxa/deep.vxa").c_str()));
  server::ArchiveStream stream;
  // The member is addressed as if it lay in the archive's own folder, without the archive's name.
  // Its size of 2 shows that TWO.VXA, with its upper-case extension, was mounted.
  ASSERT_TRUE(stream.Open(U(m_folder / "b.txt").c_str(), 0, 1, 2, 0));
  EXPECT_EQ(stream.Size(), 2u);
  stream.Close();

  // Mounting again answers from the session: it already holds archives.
  EXPECT_TRUE(MountFolderArchives(session, U(m_folder.Path()).c_str()));

  vxa_test::ScratchFolder empty;
  server::ArchiveSession other;
  EXPECT_FALSE(MountFolderArchives(other, U(empty.Path()).c_str()));
  EXPECT_FALSE(MountFolderArchives(other, U(empty / "missing").c_str()));
  EXPECT_FALSE(MountFolderArchives(other, u""));
  // A bare nullptr gives the template no character type to deduce, so it is named here.
  EXPECT_FALSE(MountFolderArchives<WCHAR>(other, nullptr));
  EXPECT_TRUE(session.UnmountAll());
}

TEST_F(DatasetTableTest, OpensPlainChecksLayoutsAndFindsByLeadingKeyFields) {
  WriteRows(m_folder / "Rows.fsr", 6, 9);
  FsrFile file(m_pool);
  ASSERT_TRUE(server::FsrTable::OpenPlain(file, U(m_folder / "Rows.fsr").c_str()));

  struct LayoutCase {
    std::vector<server::FieldTypes> layouts;
    uint32_t variant;
  };
  // The expected value is the index of the first layout that matches in full, or the number of
  // layouts when none does. In the second case {4, 4} is too short and {4, 4, 11, 4} too long,
  // giving 2; in the third, 2 means no match. With an empty list, 0 likewise means no match.
  const LayoutCase cases[] = {
      {{{4, 4, 11}}, 0},
      {{{4, 4}, {4, 4, 11, 4}, {4, 4, 11}}, 2},
      {{{4, 4}, {4, 11, 4}}, 2},
      {{}, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(server::FsrTable::MatchLayout(file, c.layouts), c.variant);
  EXPECT_TRUE(server::FsrTable::HasFieldTypes(file, kRowTypes, 3));
  EXPECT_FALSE(server::FsrTable::HasFieldTypes(file, kRowTypes, 2));

  // A key of the first field alone selects the whole group, in file order (serials ascending), across pages.
  FsrValue group;
  const int32_t three = 3;
  group = FsrValue(&three, 4);
  int32_t expected = 0;
  for (server::DatasetRecord record = server::FsrTable::FindRecord(file, group, false); record.IsValid();
       record.Next()) {
    EXPECT_EQ(record.GetField(0).AsInt64(), 3);
    EXPECT_EQ(record.GetField(1).AsInt64(), expected);
    ++expected;
  }
  // The loop checks only the records it visits; this count shows that it skipped none and stopped
  // at the end of group 3.
  EXPECT_EQ(expected, 9);

  const int32_t serial = 7;
  // FindRange joins the two values into one 8-byte key, group 3 then serial 7. That is the full
  // key of a single row, so one Next ends the cursor.
  server::DatasetRecord one = server::FsrTable::FindRange(file, {group, FsrValue(&serial, 4)}, false);
  ASSERT_TRUE(one.IsValid());
  EXPECT_EQ(one.GetField(2).AsText(), "name3-7");
  one.Next();
  EXPECT_FALSE(one.IsValid());

  const int32_t absent = 40;
  EXPECT_FALSE(server::FsrTable::FindRecord(file, FsrValue(&absent, 4), false).IsValid());
  // A default-built value is not valid, and FindRecord answers with an empty cursor before it
  // searches the file.
  EXPECT_FALSE(server::FsrTable::FindRecord(file, FsrValue(), false).IsValid());

  // A cursor outlives the close of its table.
  server::DatasetRecord kept = server::FsrTable::FindRecord(file, group, false);
  // Closing ends new lookups on this handle, while kept, made before it, still reads the first row
  // of group 3.
  file.Close();
  EXPECT_FALSE(server::FsrTable::HasFieldTypes(file, kRowTypes, 3));
  EXPECT_FALSE(server::FsrTable::FindRecord(file, group, false).IsValid());
  ASSERT_TRUE(kept.IsValid());
  EXPECT_EQ(kept.GetField(2).AsText(), "name3-0");

  EXPECT_FALSE(server::FsrTable::OpenPlain(file, nullptr));
  EXPECT_FALSE(server::FsrTable::OpenPlain(file, u""));
  EXPECT_FALSE(server::FsrTable::OpenPlain(file, U(m_folder / "missing.fsr").c_str()));
  std::ofstream(m_folder / "Bad.fsr") << "not a table at all";
  EXPECT_FALSE(server::FsrTable::OpenPlain(file, U(m_folder / "Bad.fsr").c_str()));
  // OpenPlain clears the last error when it starts, so this text comes from Bad.fsr and not from
  // the missing file before it.
  EXPECT_FALSE(file.LastOpenError().text.empty());
}

TEST_F(DatasetTableTest, OpensArchivedTablesThroughTheWideBinding) {
  vxa_test::ScratchFolder staging;
  // The offset makes groups 100 to 103 with 20 rows each, 80 in all. The plain copy stays in the
  // staging folder, so m_folder offers the table only through the archive.
  WriteArchive(m_folder / "tables.VXA", "Rows.fsr", WriteRows(staging / "Rows.fsr", 4, 20, 100));
  server::ArchiveSession session;
  ASSERT_TRUE(MountFolderArchives(session, U(m_folder.Path()).c_str()));

  FsrFile file(m_pool);
  EXPECT_FALSE(server::FsrTable::OpenPlain(file, U(m_folder / "Rows.fsr").c_str()));
  ASSERT_TRUE(server::FsrTable::OpenArchived(file, U(m_folder / "Rows.fsr").c_str()));
  EXPECT_EQ(file.RecordCount(), 80u);
  const int32_t group = 102;
  int count = 0;
  for (auto record = server::FsrTable::FindRecord(file, FsrValue(&group, 4), false); record.IsValid();
       record.Next()) {
    ++count;
  }
  EXPECT_EQ(count, 20);
  EXPECT_FALSE(server::FsrTable::OpenArchived(file, U(m_folder / "Other.fsr").c_str()));
  EXPECT_FALSE(server::FsrTable::OpenArchived(file, nullptr));
  // The table is closed and the fixture's pool reference dropped before the unmount, so the
  // archive's reader lets go first.
  file.Close();
  m_pool = FilePoolPtr();
  session.UnmountAll();
}

TEST_F(DatasetTableTest, HandlePrefersThePlainFileAndTriesOncePerClose) {
  vxa_test::ScratchFolder staging;
  // The archived table holds groups 500 and 501 and the plain one group 7, so the key that is
  // found tells which file was opened.
  WriteArchive(m_folder / "tables.VXA", "Rows.fsr", WriteRows(staging / "Rows.fsr", 2, 2, 500));
  server::ArchiveSession session;
  ASSERT_TRUE(MountFolderArchives(session, U(m_folder.Path()).c_str()));
  const std::string plain_path = m_folder / "Rows.fsr";

  bool mounted = true;
  // Both lambdas capture by reference, so a later change of mounted counts at the next real open.
  // Rows have three fields, so they match the second layout and Variant is 1.
  server::DatasetTable table(
      m_pool, [&]() { return U(plain_path); }, [&]() { return mounted; }, {{4, 4}, {4, 4, 11}});
  EXPECT_FALSE(table.WasTried());

  // Plain and archived: the plain file is read.
  WriteRows(plain_path, 1, 1, 7);
  ASSERT_TRUE(table.Open().IsAvailable());
  EXPECT_EQ(table.Variant(), 1u);
  const int32_t seven = 7;
  EXPECT_TRUE(table.FindRecord(FsrValue(&seven, 4), false).IsValid());

  // Only in the archive.
  table.Close();
  std::filesystem::remove(plain_path);
  ASSERT_TRUE(table.Open().IsAvailable());
  const int32_t archived = 501;
  EXPECT_TRUE(table.FindRecord(FsrValue(&archived, 4), false).IsValid());

  // Neither way: absent, and not tried again before Close even when a file appears.
  table.Close();
  // The session still has the archive mounted; the false answer alone keeps Open from trying it,
  // and the plain file has been removed.
  mounted = false;
  EXPECT_FALSE(table.Open().IsAvailable());
  EXPECT_TRUE(table.WasTried());
  WriteRows(plain_path, 1, 1, 7);
  // Open returns early while the tried flag is set, so the file just written goes unnoticed until
  // Close clears the flag.
  EXPECT_FALSE(table.Open().IsAvailable());
  table.Close();
  EXPECT_TRUE(table.Open().IsAvailable());

  // A layout none of the accepted ones: closed again, variant past the last.
  server::DatasetTable strict(
      m_pool, [&]() { return U(plain_path); }, [] { return false; }, {{4, 4}, {4, 11}});
  // The plain file opens, but its three fields fit neither two-field layout. Accept closes it and
  // leaves the variant at 2, the number of layouts.
  EXPECT_FALSE(strict.Open().IsAvailable());
  EXPECT_EQ(strict.Variant(), 2u);
  table.Close();
  session.UnmountAll();
}

}  // namespace
