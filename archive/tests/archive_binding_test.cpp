// Tests of the users' side of the archive library: the run-time binding with counted mounts, archive files, the
// file backends, and FSR tables paged out of an archive through the file pool.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "archive/archive_tool.h"
#include "archive/tests/archive_fixture.h"
#include "foundation/archive_binding.h"
#include "foundation/archive_pooled_file.h"
#include "foundation/file_backend.h"
#include "foundation/fsr_reader.h"
#include "foundation/tests/file_backend_contract.h"
#include "foundation/tests/fsr_test_support.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/settings.h"

namespace {

using vxa_test::ScratchFolder;

// First in the file: the binding tests below keep the library loaded for the rest of the process.
TEST(FileBackends, MissingArchiveLibraryReportsAndActsClosed) {
  // The setting points the program folder at a scratch folder without the library, so loading it
  // has to fail.
  ScratchFolder empty;
  platform::ScopedSetting folder("program_folder", empty.Path());
  // The file really exists, so the failed Open below comes from the missing library and not from a
  // missing file.
  vxa_test::PutFile(empty / "x.dat", "data");
  platform::ClearRecordedMessageBoxes();
  ArchiveFileBackend backend;
  // Read straight after the constructor, so the one box counted here was raised by constructing
  // the backend, before any Open.
  const auto boxes = platform::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // A match at position 0 makes this a prefix test: the first line is fixed and whatever follows
  // it is left open.
  EXPECT_EQ(boxes[0].text.rfind("Cannot load VXA32.DLL\r\n", 0), 0u) << boxes[0].text;
  EXPECT_FALSE(ArchiveFileBackend::LibraryBound());
  EXPECT_FALSE(backend.Open((empty / "x.dat").c_str(), 0));
  char buffer[4];
  EXPECT_FALSE(backend.ReadBlock(buffer, 4));
  EXPECT_EQ(backend.Seek(0, 0), -1);
  EXPECT_TRUE(backend.Close());
}

// Gives each test a fresh folder holding maps.VXA, with the binding loaded. Members sit at their
// stored paths under that folder once the archive is mounted, so Path serves for archives and
// members alike.
class ArchiveBinding : public ::testing::Test {
 protected:
  void SetUp() override {
    // Write returns an error text; the empty string means success, and a failure prints its
    // reason.
    ASSERT_EQ(m_sample.Write(m_folder / "maps.VXA", vxa::Method::kDeflate), "");
    ASSERT_TRUE(ArchiveDllBinding::Load());
  }
  std::string Path(const std::string& name) const { return m_folder / name; }

  // Set while the fixture is constructed, before SetUp runs, because Load needs the program folder
  // to point at the built libraries.
  platform::ScopedSetting m_program_folder{"program_folder", VXA_LIBRARY_DIR};
  ScratchFolder m_folder;
  vxa_test::SampleArchive m_sample;
};

// Reads from the current position with a single call, so the caller must be at the start to get
// the whole file. A short read shrinks the result, which then differs from the expected bytes in
// length. An empty file is not read at all.
std::vector<uint8_t> ReadWhole(RawFile& file) {
  std::vector<uint8_t> bytes(file.Size());
  if (!bytes.empty()) bytes.resize(file.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
  return bytes;
}

// Follows one archive through its whole life: mounted, read through a member, held by the open
// file, then released. Null and empty names are refused before anything is mounted.
TEST_F(ArchiveBinding, SessionsMountArchivesThatArchiveFilesRead) {
  ArchiveSession session;
  EXPECT_FALSE(session.Mount(nullptr));
  EXPECT_FALSE(session.Mount(""));
  ASSERT_TRUE(session.Mount(Path("maps.VXA").c_str()));
  EXPECT_FALSE(session.Mount(Path("maps.VXA").c_str()));  // this session uses it already
  EXPECT_TRUE(ArchiveDllBinding::Get()->IsMounted(Path("maps.VXA")));

  ArchiveFile file;
  EXPECT_TRUE(file.Close());  // closed: nothing to do
  ASSERT_TRUE(file.Open(Path("SUB\\b.txt").c_str(), 0, 1, 2, 2));
  EXPECT_EQ(file.Seek(10, 0), 10u);
  EXPECT_EQ(file.Size(), m_sample.b.size());
  EXPECT_EQ(file.Seek(0, 1), 10u);  // Size left the position where it was
  // ReadWhole starts at the current position, so without this rewind from 10 the first ten bytes
  // would be missing.
  EXPECT_EQ(file.Seek(0, 0), 0u);
  EXPECT_EQ(ReadWhole(file), m_sample.b);
  EXPECT_FALSE(file.Truncate(0));
  // While a file is open the library refuses to unmount; the session keeps its mount point.
  EXPECT_FALSE(session.UnmountAll());
  // The refused unmount must not drop the mount point, or the second UnmountAll would have nothing
  // left to release.
  EXPECT_EQ(session.MountPointCount(), 1u);
  EXPECT_TRUE(file.Close());
  EXPECT_TRUE(session.UnmountAll());
  EXPECT_FALSE(ArchiveDllBinding::Get()->IsMounted(Path("maps.VXA")));
  // The same call succeeded above, so its failure shows that the member was reachable through the
  // mount alone.
  EXPECT_FALSE(file.Open(Path("SUB\\b.txt").c_str(), 0, 1, 2, 2));
}

// Mounts are counted across sessions: the first session's UnmountAll succeeds although the archive
// stays mounted for the second.
TEST_F(ArchiveBinding, ClosingOneUserKeepsArchivesOthersStillRead) {
  ArchiveSession first;
  // Held by pointer so that the test can destroy this session halfway and check that its
  // destructor unmounts.
  auto second = std::make_unique<ArchiveSession>();
  ASSERT_TRUE(first.Mount(Path("maps.VXA").c_str()));
  ASSERT_TRUE(second->Mount(Path("maps.VXA").c_str()));
  EXPECT_TRUE(first.UnmountAll());
  ArchiveFile file;
  ASSERT_TRUE(file.Open(Path("a.txt").c_str(), 0, 1, 2, 2));
  EXPECT_EQ(ReadWhole(file), m_sample.a);
  // The file has to be closed before the last session goes, since an open file makes the library
  // refuse the unmount.
  file.Close();
  second.reset();  // the last user unmounts
  EXPECT_FALSE(file.Open(Path("a.txt").c_str(), 0, 1, 2, 2));
}

TEST_F(ArchiveBinding, DirectMountsFollowTheBindingRules) {
  ArchiveDllBinding& binding = *ArchiveDllBinding::Get();
  // A failed mount is forgotten: once the archive is there, the same path mounts.
  const std::string late = Path("late.VXA");
  // The archive does not exist yet. Mount returns 0 both for a failure and for a path already
  // mounted, so IsMounted has to tell the two apart.
  EXPECT_EQ(binding.Mount(late, m_folder.Path(), GENERIC_READ, FILE_SHARE_READ, 0), 0);
  EXPECT_FALSE(binding.IsMounted(late));
  EXPECT_EQ(binding.Mount(late, m_folder.Path(), GENERIC_READ, FILE_SHARE_READ, 0), 0);
  ASSERT_EQ(m_sample.Write(late, vxa::Method::kLzss), "");
  EXPECT_EQ(binding.Mount(late, m_folder.Path(), GENERIC_READ, FILE_SHARE_READ, 0), 1);
  EXPECT_TRUE(binding.IsMounted(late));
  EXPECT_EQ(binding.Mount(late, m_folder.Path(), GENERIC_READ, FILE_SHARE_READ, 0), 0);  // mounted already
  ArchiveSession session;
  // The same rule one level up: a session refuses a path it already uses, so a failed mount must
  // not leave the path noted as used.
  const std::string repaired = Path("repaired.VXA");
  EXPECT_FALSE(session.Mount(repaired.c_str()));
  ASSERT_EQ(m_sample.Write(repaired, vxa::Method::kLzss), "");
  EXPECT_TRUE(session.Mount(repaired.c_str()));
  ASSERT_EQ(m_sample.Write(Path("more.VXA"), vxa::Method::kLzss), "");
  ASSERT_EQ(binding.Mount(Path("maps.VXA"), m_folder.Path(), GENERIC_READ, FILE_SHARE_READ, 0), 1);
  ASSERT_EQ(binding.Mount(Path("more.VXA"), m_folder.Path(), GENERIC_READ, FILE_SHARE_READ, 0), 1);
  // Nothing is recorded at this folder, so the result is 0 and the archives mounted elsewhere
  // stay.
  EXPECT_EQ(binding.Unmount(Path("elsewhere")), 0);
  // One unmount of the folder takes every archive recorded there.
  EXPECT_EQ(binding.Unmount(m_folder.Path()), 1);
  EXPECT_FALSE(binding.IsMounted(Path("maps.VXA")));
  EXPECT_FALSE(binding.IsMounted(Path("more.VXA")));
  // A name without a separator comes back whole. Otherwise the cut is at the last separator of
  // either kind; cutting at the backslash alone would give "C:".
  EXPECT_EQ(ArchiveDllBinding::FolderPart("plain"), "plain");
  EXPECT_EQ(ArchiveDllBinding::FolderPart("C:\\maps/kwa.vxa"), "C:\\maps");
}

// Reads one table twice, from an archive member and from the plain file it was packed from, and
// expects the same records from both.
TEST_F(ArchiveBinding, FsrTableThroughTheArchivePoolEqualsThePlainRead) {
  std::vector<fsr_test::IdPair> records;
  // Keys rise in steps of 3 and values are derived from the index: record 2999 has key 8997 and
  // value 2999 ^ 0x5A5A = 20973.
  for (uint32_t i = 0; i < 5000; ++i) records.push_back({i * 3, i ^ 0x5A5A});
  ScratchFolder source;
  const std::string plain = source / "Cookie2Plz.fsr";
  ASSERT_TRUE(fsr_test::WriteIdTable(plain, records, 2048, 1));
  vxa::ArchiveWriter writer;
  int root = -1;
  // The root folder goes in first with parent -1; Add stores its index in root, which the file
  // entry then names as its parent.
  writer.Add(vxa_test::Folder("."), -1, &root);
  vxa::ArchiveWriter::Entry entry;
  entry.stored_path = "Cookie2Plz.fsr";
  entry.source = plain;
  // The entry takes its content from a path, so its size is stated here from the finished file.
  entry.size = static_cast<uint32_t>(fsr_test::ReadFileByteVector(plain).size());
  writer.Add(entry, root);
  std::string error;
  ASSERT_TRUE(writer.Write(Path("tables.VXA"), &error)) << error;

  ASSERT_TRUE(ArchivePooledFile::Install());
  ArchiveSession session;
  ASSERT_TRUE(session.Mount(Path("tables.VXA").c_str()));
  // Each table has a pool of its own, so neither can be served from the other's pages. Both are
  // declared after the session and so destroyed before it, while the archive is still mounted.
  FsrFile archived(FilePool::Create(64));
  FsrFile direct(FilePool::Create(64));
  // The member was stored as "Cookie2Plz.fsr"; the lower-case name checks that lookup ignores
  // case.
  ASSERT_TRUE(OpenArchivedFsrTable(archived, Path("cookie2plz.fsr").c_str()));
  ASSERT_TRUE(direct.Open(plain.c_str()));
  ASSERT_EQ(archived.RecordCount(), direct.RecordCount());
  EXPECT_TRUE(archived.IsScrambled());
  // A stride of 37 over 5000 records compares 136 of them, from 0 to 4995, spread over the whole
  // table.
  for (uint32_t i = 0; i < direct.RecordCount(); i += 37) {
    const FsrCursor a = archived.At(static_cast<int32_t>(i));
    const FsrCursor b = direct.At(static_cast<int32_t>(i));
    // Validity is asserted and not just expected, because the comparison below reads through both
    // cursors.
    ASSERT_TRUE(a.IsValid() && b.IsValid()) << i;
    EXPECT_EQ(std::memcmp(a.Record(), b.Record(), direct.RecordSize()), 0) << i;
  }
  const uint32_t key = 2999 * 3;
  const FsrCursor found = archived.Find({&key, sizeof key}, false);
  ASSERT_TRUE(found.IsValid());
  // The value follows the four-byte key, hence the offset of 4.
  EXPECT_EQ(std::memcmp(found.Record() + 4, &records[2999].value, 4), 0);
  EXPECT_FALSE(OpenArchivedFsrTable(archived, Path("absent.fsr").c_str()));
  EXPECT_FALSE(OpenArchivedFsrTable(archived, ""));
  archived.Close();
  direct.Close();
}

// An archive member shorter than one page is one page: the bytes it holds, then zeros. A read-only pooled file has
// no page past its end.
TEST_F(ArchiveBinding, ArchivePooledFileShorterThanAPage) {
  ASSERT_TRUE(ArchivePooledFile::Install());
  ArchiveSession session;
  ASSERT_TRUE(session.Mount(Path("maps.VXA").c_str()));
  FilePoolPtr pool = FilePool::Create(64);
  // Read access, read sharing, OPEN_EXISTING (mode-table indexes); pages of 4096 bytes over 100 bytes.
  PagedFilePtr file = pool->OpenArchived(Path("a.txt"), 2, 0, 1, 4096);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->PageCount(), 1u);
  CachedPagePtr page = file->GetPage(0);
  ASSERT_TRUE(page);
  // The zero check below starts at byte 100, so the sample must have exactly that length: 100 data
  // bytes, then 3996 zeros.
  ASSERT_EQ(m_sample.a.size(), 100u);
  EXPECT_TRUE(std::equal(m_sample.a.begin(), m_sample.a.end(), page->Data()));
  EXPECT_TRUE(std::all_of(page->Data() + 100, page->Data() + 4096, [](uint8_t b) { return b == 0; }));
  EXPECT_FALSE(file->GetPage(1));
}

// An archive made by the tool, read back member by member through both libraries.
TEST_F(ArchiveBinding, ToolArchivesReadBackThroughBothLibraries) {
  const std::string src = Path("src");
  std::filesystem::create_directories(src + "/maps/deep");
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  const char* const names[] = {"top.fsr", "maps/kwa.rid", "maps/deep/big.nam", "maps/deep/empty.dat"};
  // With 32 KB blocks these sizes cover three blocks with a partial last one (65536 + 4464), less
  // than one block, seven blocks (196608 + 3392) and no data.
  const size_t sizes[] = {70000, 123, 200000, 0};
  for (int i = 0; i < 4; ++i) {
    files.push_back({names[i], vxa_test::Bytes(40 + i, sizes[i])});
    vxa_test::PutFile(src + "/" + names[i], std::string(files.back().second.begin(), files.back().second.end()));
  }
  for (const char* method : {"-m0", "-m1", "-m2"}) {
    vxa::ArchiveTool tool;
    tool.SetOutput(nullptr);
    // The source folder is passed as the working folder, while the archive path is absolute and
    // lies outside it, so the recursive search cannot pick up the archive itself.
    ASSERT_TRUE(tool.Run({"c", "-r", method, Path("tool.vxa")}, src)) << method;
    // Both sessions live inside the loop body, so the archive is unmounted before the next pass
    // writes the same file again.
    ArchiveSession session;
    BasicArchiveSession<WCHAR> wide_session;
    // The tool gives its archive the extension ".VXA" whatever case was typed, so the mount must
    // use that spelling where file names are case-sensitive.
    ASSERT_TRUE(session.Mount(Path("tool.VXA").c_str()));
    ASSERT_TRUE(wide_session.Mount(platform::Utf8ToUtf16(Path("tool.VXA")).c_str()));
    for (const auto& [name, bytes] : files) {
      std::string stored = name;
      // The files were created with forward slashes for the host, but members are addressed with
      // backslashes.
      std::replace(stored.begin(), stored.end(), '/', '\\');
      ArchiveFile narrow;
      BasicArchiveFile<WCHAR> wide;
      ASSERT_TRUE(narrow.Open(Path(stored).c_str(), 0, 1, 2, 2)) << name;
      ASSERT_TRUE(wide.OpenPath(platform::Utf8ToUtf16(Path(stored)).c_str(), 0, 1, 2, 2)) << name;
      EXPECT_EQ(ReadWhole(narrow), bytes) << method << " " << name;
      EXPECT_EQ(ReadWhole(wide), bytes) << method << " " << name;
    }
  }
}

// ---- File backends

TEST_F(ArchiveBinding, ArchiveBackendReadsMembersAndReportsStraySeeks) {
  ArchiveSession session;
  ASSERT_TRUE(session.Mount(Path("maps.VXA").c_str()));
  platform::ClearRecordedMessageBoxes();
  auto backend = FileBackend::Create(Path("big.dat").c_str(), 0, true);
  ASSERT_TRUE(backend->IsOpen());
  // The archive backend reports no position: Tell gives -1 even though the member is open.
  EXPECT_EQ(backend->Tell(), -1);
  std::vector<uint8_t> bytes(m_sample.big.size());
  ASSERT_TRUE(backend->Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_EQ(bytes, m_sample.big);
  EXPECT_FALSE(backend->Write(bytes.data(), 1));
  // These three seeks must pass without a message; from the end, both a negative and a positive
  // offset are accepted.
  backend->Seek(-4, 2);
  backend->Seek(8, 2);
  backend->Seek(100, 0);
  EXPECT_TRUE(platform::RecordedMessageBoxes().empty());
  // Ten bytes past the end is the one seek reported: the position reached differs from the one
  // asked for.
  backend->Seek(static_cast<long>(m_sample.big.size()) + 10, 0);  // the library keeps the position in the file
  const auto boxes = platform::RecordedMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Seek error");
  EXPECT_EQ(boxes[0].caption, "MapManager Error");
  EXPECT_FALSE(ArchiveFileBackend().Open(Path("big.dat").c_str(), 1));  // read-only
  EXPECT_TRUE(backend->Close());
}

TEST(FileBackends, OpenModesSeekAndBoundedReads) {
  ScratchFolder scratch;
  const std::string path = scratch / "net.sep";
  // Stdio: modes 2 and 4 create a missing file; 0 does not; unknown modes leave the backend closed.
  for (int mode : {2, 4}) {
    // Scoped to the loop body, so the file is closed and its eight bytes can be read back when
    // "m2" is reopened below.
    StdioFileBackend stdio;
    ASSERT_TRUE(stdio.Open((scratch / ("m" + std::to_string(mode))).c_str(), mode)) << mode;
    EXPECT_TRUE(stdio.Write("abcdefgh", 8));
  }
  StdioFileBackend stdio;
  EXPECT_FALSE(stdio.Open((scratch / "absent").c_str(), 0));
  EXPECT_FALSE(stdio.Open((scratch / "m2").c_str(), 6));
  ASSERT_TRUE(stdio.Open((scratch / "m2").c_str(), 0));
  // Eight bytes are read into nine zeroed ones, which leaves the terminator that the string
  // comparison needs.
  char text[9] = {};
  EXPECT_TRUE(stdio.Read(text, 8));
  EXPECT_STREQ(text, "abcdefgh");
  EXPECT_FALSE(stdio.Read(text, 1));

  // Win32: modes 4 and 5 delete the file when it closes; the end flag rises on an empty read.
  {
    Win32FileBackend win32;
    ASSERT_TRUE(win32.Open(path.c_str(), 4));
    EXPECT_TRUE(win32.Write("0123456789", 10));
    win32.Seek(0, 0);
    char buffer[16];
    // Ten of the sixteen bytes arrive, so the read fails but the end flag stays down. The next
    // read gets nothing and raises it; the seek after that lowers it again.
    EXPECT_FALSE(win32.Read(buffer, 16));
    EXPECT_FALSE(win32.AtEnd());
    EXPECT_FALSE(win32.Read(buffer, 1));
    EXPECT_TRUE(win32.AtEnd());
    win32.Seek(2, 0);
    EXPECT_FALSE(win32.AtEnd());
    EXPECT_EQ(win32.Tell(), 2);
    EXPECT_TRUE(std::filesystem::exists(path));
  }
  EXPECT_FALSE(std::filesystem::exists(path));

  // Memory: the whole file; Seek(4, 2) is 4 before the end; reads never leave the buffer.
  vxa_test::PutFile(path, "0123456789");
  MemoryFileBackend memory;
  EXPECT_FALSE(memory.Open(path.c_str(), 1));
  ASSERT_TRUE(memory.Open(path.c_str(), 0));
  memory.Seek(4, 2);
  // Ten bytes less 4 gives position 6, leaving exactly the four bytes read next.
  EXPECT_EQ(memory.Tell(), 6);
  char four[4];
  EXPECT_TRUE(memory.Read(four, 4));
  EXPECT_EQ(std::string(four, 4), "6789");
  EXPECT_TRUE(memory.IsOpen());  // exactly at the end
  // From the end at 10 back to 7, so a read of four finds three bytes.
  memory.Seek(-3, 1);
  EXPECT_FALSE(memory.Read(four, 4));  // three left: copied, then the read fails
  EXPECT_EQ(std::string(four, 3), "789");
  // Position 10, the end itself, still counted as open; 11 lies beyond it, and the backend then
  // acts as closed.
  memory.Seek(11, 0);
  EXPECT_FALSE(memory.IsOpen());
  EXPECT_FALSE(memory.Read(four, 1));
  EXPECT_FALSE(memory.Write("x", 1));
}

// Runs the UTF-16 variants through the same steps as the 8-bit ones: a member through the archive,
// a whole file in memory, and a file created by mode 2.
TEST_F(ArchiveBinding, HandheldBackendsTakeWidePathsAndCeVxa) {
  const auto wide = [&](const std::string& name) { return platform::Utf8ToUtf16(Path(name)); };
  BasicArchiveSession<WCHAR> session;
  ASSERT_TRUE(session.Mount(wide("maps.VXA").c_str()));
  auto backend = WideFileBackend::Create(wide("SUB\\b.txt").c_str(), 0, true);
  ASSERT_TRUE(backend->IsOpen());
  std::vector<uint8_t> bytes(m_sample.b.size());
  EXPECT_TRUE(backend->Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_EQ(bytes, m_sample.b);
  backend.reset();
  vxa_test::PutFile(Path("plain.dat"), "0123456789");
  WideMemoryFileBackend memory;
  ASSERT_TRUE(memory.Open(wide("plain.dat").c_str(), 0));
  memory.Seek(4, 2);
  char four[4];
  EXPECT_TRUE(memory.Read(four, 4));
  EXPECT_EQ(std::string(four, 4), "6789");
  WideStdioFileBackend stdio;
  EXPECT_TRUE(stdio.Open(wide("created.dat").c_str(), 2));
}

TEST(FileBackends, SearchListFindsTheNamePartElsewhere) {
  ScratchFolder scratch;
  vxa_test::PutFile(scratch / "profile.dat", "p");
  // The list is shared by all backends, so it is cleared again below; the same open then fails,
  // which proves the folder was what found the file.
  FileBackend::AddSearchFolder(scratch.Path());
  auto backend = FileBackend::Create("C:\\nowhere\\profile.dat", 0, false);
  EXPECT_TRUE(backend->IsOpen());
  // A folder part of 300 characters is longer than the classic 260-character path limit; the open
  // has to fail cleanly.
  backend = FileBackend::Create((std::string(300, 'x') + "\\absent.dat").c_str(), 0, false);
  EXPECT_FALSE(backend->IsOpen());
  FileBackend::ClearSearchFolders();
  backend = FileBackend::Create("C:\\nowhere\\profile.dat", 0, false);
  EXPECT_FALSE(backend->IsOpen());
}

}  // namespace

// ---- The file backend contract, for the archive backends

namespace file_backend_contract {
namespace {

// Members of one archive, written when the store is sealed and mounted at the archive's folder through the library
// of the backend's flavour (libVxa32.so for 8-bit paths, libceVxa.so for UTF-16 ones).
template <class Char>
class ArchivedFiles {
 public:
  // Only collects the member, so it cannot fail; nothing is readable until Seal has written and
  // mounted the archive, and members added after that would not be in it.
  bool Add(const std::string& name, const std::vector<uint8_t>& bytes) {
    m_files.emplace_back(name, bytes);
    return true;
  }
  bool Seal() {
    vxa::ArchiveWriter writer;
    int root = -1;
    writer.Add(vxa_test::Folder("."), -1, &root);
    for (const auto& [name, bytes] : m_files) writer.Add(vxa_test::File(name, bytes), root);
    std::string error;
    const std::string archive = m_folder / "members.VXA";
    // The ASSERT macros return without a value and cannot be used in a function returning bool, so
    // the failure is recorded and false returned.
    if (!writer.Write(archive, &error)) {
      ADD_FAILURE() << error;
      return false;
    }
    return m_session.Mount(HostPath<Char>(archive).c_str());
  }
  // The path a member has beside the archive. No such file is on disk, so opening it depends on
  // the mount made by Seal.
  std::basic_string<Char> PathOf(const std::string& name) const { return HostPath<Char>(m_folder / name); }

 private:
  platform::ScopedSetting m_program_folder{"program_folder", VXA_LIBRARY_DIR};
  ScratchFolder m_folder;
  std::vector<std::pair<std::string, std::vector<uint8_t>>> m_files;
  // Declared last, so it is destroyed first: the archive is unmounted before its folder and the
  // library setting go away.
  BasicArchiveSession<Char> m_session;
};

using ArchiveBackends = ::testing::Types<BackendCase<ArchiveFileBackend, ArchivedFiles<char>>,
                                         BackendCase<WideArchiveFileBackend, ArchivedFiles<WCHAR>>>;
INSTANTIATE_TYPED_TEST_SUITE_P(Archive, FileBackendContract, ArchiveBackends);

}  // namespace
}  // namespace file_backend_contract
