// The folder stores a staged copy works through, the local disk and the emulated handheld, held to one contract:
// creations and moves never replace what is there in any case of its name, a tree goes whole, a listing names each
// entry with its kind, a new file is written only under a free name, and a copy reports its bytes and stops at a
// cancel without leaving the file under its name.
#include "platform/kernel/folder_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "desktop/shell/rapi_folder_store.h"
#include "desktop/shell/rapi_session.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Binary mode keeps line ends and zero bytes as they are, so the result can be compared byte for
// byte. A file that can't be opened reads as an empty string.
std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The store's root: a host folder, and the path the store names it by.
struct LocalDiskRoot {
  explicit LocalDiskRoot(const fs::path& host) : m_host(host) {}
  bool Ready() const { return true; }
  platform::FolderStore& Store() { return platform::LocalDisk(); }
  std::string Path(const std::string& relative) const { return m_host.string() + "\\" + relative; }
  fs::path m_host;
};

// The order of the members matters: both settings are in force before the session is built and
// connected, and they are restored only after the store and the session are gone. The destructor
// body disconnects while all of them are still alive.
struct HandheldRoot {
  explicit HandheldRoot(const fs::path& host) : m_setting("rapi.device", host.string()), m_store(m_session) {
    m_connected = m_session.Connect();
  }
  ~HandheldRoot() { m_session.Disconnect(); }
  bool Ready() const { return m_connected; }
  platform::FolderStore& Store() { return m_store; }
  // The device root stands for the host folder, so "\Karte\Moved" on the device is Karte/Moved
  // below the test's temp folder.
  std::string Path(const std::string& relative) const { return "\\" + relative; }
  platform::ScopedSetting m_setting;
  platform::ScopedSetting m_fault{"rapi.fault", "none"};
  RapiSession m_session;
  RapiFolderStore m_store;
  bool m_connected = false;
};

// Records what a copy reports and can ask it to stop. Cancellation depends on the number of
// Advance calls, not on bytes: with cancel_after at 1 the answer turns true after the first
// report, while the default of 1 << 30 is out of reach for these copies.
class Observer final : public platform::CopyObserver {
 public:
  void Begin(uint64_t size) override { sizes.push_back(size); }
  void Advance(uint64_t copied) override {
    last = copied;
    ++advances;
  }
  bool Cancelled() override { return advances >= cancel_after; }
  std::vector<uint64_t> sizes;
  uint64_t last = 0;
  int advances = 0;
  int cancel_after = 1 << 30;
};

// Runs each typed test against one root type. Tests act through Store() with P() paths and check
// the outcome through Host() on the real folder, so a store can't vouch for itself. Members must
// stay in this order, as m_host is taken from m_temp and m_root from m_host.
template <typename Root>
class FolderStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on a root that
    // isn't ready.
    ASSERT_FALSE(m_temp.Path().empty());
    ASSERT_TRUE(m_root.Ready());
  }
  platform::FolderStore& Store() { return m_root.Store(); }
  std::string P(const std::string& relative) const { return m_root.Path(relative); }
  fs::path Host(const std::string& relative) const { return m_host / relative; }

  platform::testing::TempFolder m_temp{"folder_store"};
  fs::path m_host = fs::path(m_temp.Path());
  Root m_root{m_host};
};

using Roots = ::testing::Types<LocalDiskRoot, HandheldRoot>;
TYPED_TEST_SUITE(FolderStoreTest, Roots);

TYPED_TEST(FolderStoreTest, CreatesAndMovesOnlyToFreeNamesInAnyCase) {
  platform::FolderStore& store = this->Store();
  ASSERT_TRUE(store.CreateFolder(this->P("Karte")));
  EXPECT_FALSE(store.CreateFolder(this->P("Karte")));
  EXPECT_FALSE(store.CreateFolder(this->P("KARTE")));
  ASSERT_TRUE(store.CreateFolder(this->P("Other"), platform::NewName::kKnownNew));
  std::ofstream(this->Host("Other/a.txt")) << "a";
  // The target differs from the existing "Karte" only in case, which is enough to refuse the move.
  EXPECT_FALSE(store.MoveToNewName(this->P("Other"), this->P("karte")));
  EXPECT_EQ(Read(this->Host("Other/a.txt")), "a") << "nothing moved";
  // The source is found although it was created as "Other", and the target lies inside an existing
  // folder, so this covers a move to another parent as well as a rename.
  ASSERT_TRUE(store.MoveToNewName(this->P("other"), this->P("Karte\\Moved"), platform::NewName::kKnownNew));
  EXPECT_EQ(Read(this->Host("Karte/Moved/a.txt")), "a");
  EXPECT_EQ(store.KindOf(this->P("karte\\moved")), platform::StoredKind::kFolder);
  EXPECT_EQ(store.KindOf(this->P("Karte\\Moved\\A.TXT")), platform::StoredKind::kFile);
  EXPECT_EQ(store.KindOf(this->P("Karte\\Nirgends")), platform::StoredKind::kNone);
}

TYPED_TEST(FolderStoreTest, ListsNamesWithKindsAndRemovesATreeWhole) {
  platform::FolderStore& store = this->Store();
  fs::create_directories(this->Host("Tree/sub/deeper"));
  std::ofstream(this->Host("Tree/file.bin")) << "x";
  std::ofstream(this->Host("Tree/sub/deeper/inner.bin")) << "y";
  std::vector<platform::ListedEntry> entries;
  ASSERT_TRUE(store.List(this->P("Tree"), &entries));
  // A directory listing has no promised order, so the entries are sorted before they are compared
  // by index.
  std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  // Two entries means the listing stays at one level: "deeper" and "inner.bin" must not appear.
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name, "file.bin");
  EXPECT_FALSE(entries[0].is_folder);
  EXPECT_EQ(entries[1].name, "sub");
  EXPECT_TRUE(entries[1].is_folder);
  EXPECT_FALSE(store.List(this->P("Nirgends"), &entries));
  EXPECT_TRUE(store.RemoveTree(this->P("TREE")));
  EXPECT_FALSE(fs::exists(this->Host("Tree")));
  // Removing a tree that isn't there counts as success, so callers can repeat a removal.
  EXPECT_TRUE(store.RemoveTree(this->P("Tree"))) << "nothing left there";
}

TYPED_TEST(FolderStoreTest, WritesANewFileOnlyUnderAFreeName) {
  platform::FolderStore& store = this->Store();
  std::unique_ptr<platform::StoredFile> file = store.OpenNew(this->P("record.txt"));
  ASSERT_TRUE(file);
  const std::string text(10000, 'r');
  EXPECT_TRUE(file->Write(text.data(), text.size()));
  // Closed before the read back, so that the whole text has reached the disk; the result is
  // checked because a write may fail as late as this.
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(Read(this->Host("record.txt")), text);
  // A taken name gives a null file, in whatever case it is spelled.
  EXPECT_FALSE(store.OpenNew(this->P("RECORD.TXT")));
  EXPECT_EQ(Read(this->Host("record.txt")), text) << "the file there stays";
}

TYPED_TEST(FolderStoreTest, CopiesInReportingTheBytesAndStopsAtACancel) {
  platform::FolderStore& store = this->Store();
  platform::testing::TempFolder desktop("folder_store_desktop");
  const std::string source = desktop.Path() + "/source.bin";
  std::string bytes(3 << 20, '\0');
  // As 13 is odd, each run of 256 bytes holds every byte value once, line ends and zero included,
  // so a copy that translated text or stopped at a zero would show up in the comparison.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 13);
  std::ofstream(source, std::ios::binary) << bytes;
  Observer observer;
  ASSERT_EQ(store.CopyIn(source, this->P("copy.bin"), &observer, platform::NewName::kKnownNew),
            platform::CopyOutcome::kCopied);
  EXPECT_EQ(Read(this->Host("copy.bin")), bytes);
  // Begin comes exactly once, with the full size of the source.
  EXPECT_EQ(observer.sizes, std::vector<uint64_t>{bytes.size()});
  EXPECT_EQ(observer.last, bytes.size());
  // The observer is optional: a null one is passed here and for the missing source below.
  EXPECT_EQ(store.CopyIn(source, this->P("COPY.BIN"), nullptr), platform::CopyOutcome::kFailed)
      << "a name that is there is never replaced";

  Observer cancelling;
  cancelling.cancel_after = 1;
  // A cancel has its own outcome, distinct from a failure.
  EXPECT_EQ(store.CopyIn(source, this->P("cancelled.bin"), &cancelling), platform::CopyOutcome::kCancelled);
  EXPECT_FALSE(fs::exists(this->Host("cancelled.bin")));
  EXPECT_EQ(store.CopyIn(desktop.Path() + "/missing", this->P("missing.bin"), nullptr),
            platform::CopyOutcome::kFailed);
}

// The file protocol over either store: an older file is replaced only by a complete new one, a discarded or failed
// write keeps it, a folder under the name is never replaced, and no partial file stays.
TYPED_TEST(FolderStoreTest, AStoredFileReplacesTheOlderOnlyWhenComplete) {
  platform::FolderStore& store = this->Store();
  std::ofstream(this->Host("target.txt")) << "old";
  // Counts leftovers anywhere below the root, recognised by ".partial" in the entry's name.
  const auto partials = [this] {
    int found = 0;
    for (const auto& entry : fs::recursive_directory_iterator(this->m_host)) {
      found += entry.path().filename().string().find(".partial") != std::string::npos;
    }
    return found;
  };
  {
    // The block ends this output's life without a Commit, and its destruction must drop the
    // half-written data before the checks that follow.
    platform::StoredFileOutput output(store);
    ASSERT_TRUE(output.Open(this->P("target.txt")));
    ASSERT_TRUE(output.Write("half", 4));
  }
  EXPECT_EQ(Read(this->Host("target.txt")), "old") << "dropped without a commit";
  EXPECT_EQ(partials(), 0);
  platform::StoredFileOutput output(store);
  ASSERT_TRUE(output.Open(this->P("target.txt")));
  ASSERT_TRUE(output.Write("new", 3));
  ASSERT_TRUE(output.Commit());
  EXPECT_EQ(Read(this->Host("target.txt")), "new");
  fs::create_directories(this->Host("folder/inside"));
  // The same output is opened again after its commit. Opening under a folder's name succeeds; the
  // refusal comes only from Commit.
  ASSERT_TRUE(output.Open(this->P("folder")));
  EXPECT_FALSE(output.Commit());
  EXPECT_TRUE(fs::is_directory(this->Host("folder/inside")));
  // The output is still alive at this point, so the failed Commit itself must have removed the
  // partial file, not the destructor.
  EXPECT_EQ(partials(), 0);
}

}  // namespace
