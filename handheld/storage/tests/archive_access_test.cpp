// Tests of the handheld's archive access over libceVxa.so: UTF-16 paths through the binding, sessions and streams.

#include <gtest/gtest.h>

#include "archive/tests/archive_fixture.h"
#include "handheld/storage/archive_access.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"

namespace {

std::u16string U(const std::string& text) { return platform::Utf8ToUtf16(text); }

// First in the file: once made, the binding stays for the life of the process.
TEST(ArchiveAccess, MissingLibraryLeavesNoBindingAndIsTriedAgain) {
  vxa_test::ScratchFolder empty;
  {
    platform::ScopedSetting program_folder("program_folder", empty.Path());
    EXPECT_FALSE(server::ArchiveDllBinding::Load());
    EXPECT_EQ(server::ArchiveDllBinding::Get(), nullptr);
    server::ArchiveSession session;
    EXPECT_FALSE(session.Mount(U(empty / "maps.VXA").c_str()));
    EXPECT_FALSE(session.IsMounted(u""));
  }
  platform::ScopedSetting program_folder("program_folder", VXA_LIBRARY_DIR);
  EXPECT_TRUE(server::ArchiveDllBinding::Load());
  EXPECT_NE(server::ArchiveDllBinding::Get(), nullptr);
}

TEST(ArchiveAccess, StreamsReadArchivedFilesThroughWidePaths) {
  vxa_test::ScratchFolder folder;
  vxa_test::SampleArchive sample;
  ASSERT_EQ(sample.Write(folder / "maps.VXA", vxa::Method::kLzss), "");
  server::ArchiveStream stream;
  if (server::ArchiveDllBinding::Get() == nullptr) {
    // Before the binding exists a stream does not open (and does not load the library).
    EXPECT_FALSE(stream.Open(U(folder / "a.txt").c_str(), 0, 1, 2, 2));
  }

  platform::ScopedSetting program_folder("program_folder", VXA_LIBRARY_DIR);
  server::ArchiveSession session;
  EXPECT_FALSE(session.IsMounted(u""));
  ASSERT_TRUE(session.Mount(U(folder / "maps.VXA").c_str()));
  EXPECT_TRUE(session.IsMounted(u""));
  EXPECT_TRUE(session.IsMounted(U(folder / "maps.VXA").c_str()));
  EXPECT_FALSE(session.IsMounted(U(folder / "other.VXA").c_str()));

  ASSERT_TRUE(stream.Open(U(folder / "SUB\\B.TXT").c_str(), 0, 1, 2, 2));
  EXPECT_EQ(stream.Size(), sample.b.size());
  std::vector<uint8_t> bytes(sample.b.size() + 5);
  bytes.resize(stream.Read(bytes.data(), static_cast<uint32_t>(bytes.size())));
  EXPECT_EQ(bytes, sample.b);
  EXPECT_EQ(stream.Seek(-10, 2), sample.b.size() - 10);
  EXPECT_FALSE(stream.Truncate(0));
  EXPECT_TRUE(stream.Close());
  EXPECT_TRUE(stream.Close());

  server::ArchiveSession second;
  ASSERT_TRUE(second.Mount(U(folder / "maps.VXA").c_str()));
  EXPECT_TRUE(session.UnmountAll());
  EXPECT_TRUE(stream.Open(U(folder / "a.txt").c_str(), 0, 1, 2, 2));  // still mounted for the second session
  stream.Close();
  EXPECT_TRUE(second.UnmountAll());
  EXPECT_FALSE(server::ArchiveDllBinding::Get()->IsMounted(U(folder / "maps.VXA")));
}

}  // namespace
