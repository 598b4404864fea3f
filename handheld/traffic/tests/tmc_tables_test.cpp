// Tests of the TMC table set: opening (plain, archived, layouts, languages), the location and event readers,
// chains and element references, and bounded reads of tables that misbehave.

#include <gtest/gtest.h>

#include <filesystem>

#include "archive/tests/archive_fixture.h"
#include "handheld/traffic/tests/tmc_fixture.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/settings.h"
#include "routing/network/element_reference.h"

namespace {

using tmc_fixture::Id;
using traffic::TmcTableSet;

std::u16string U(const std::string& text) { return platform::Utf8ToUtf16(text); }

// Each test gets its own folders and file pool. Members are initialised in declaration order, so
// m_folder must stay above m_mount and m_data, which are built from it, and the setting above them
// is in force before the pool is created.
class TmcTablesTest : public ::testing::Test {
 protected:
  // The writers and Open work in these two folders; create_directories also makes the parents
  // "map" and "program".
  void SetUp() override {
    std::filesystem::create_directories(m_mount);
    std::filesystem::create_directories(m_data);
  }
  // Writes the complete fixture content as loose files. Tests pass layouts only when they need
  // record layouts other than the default ones.
  bool WriteLoose(const tmc_tools::TableLayouts& layouts = {}) {
    return tmc_fixture::WriteLoose(tmc_fixture::Content(), m_mount, m_data, layouts);
  }
  // Returns the set even when opening fails, so a test can inspect a set that stayed closed. The
  // outcome goes to m_opened, which each call overwrites: check it before calling Open again.
  traffic::TmcTableSetPtr Open(int language = 2) {
    traffic::TmcTableSetPtr set = traffic::CreateTmcTableSet(m_pool);
    m_opened = set->Open(U(m_mount), U(m_data), language);
    return set;
  }

  platform::ScopedSetting m_program_folder{"program_folder", VXA_LIBRARY_DIR};
  vxa_test::ScratchFolder m_folder;
  std::string m_mount = m_folder / "map/tmc";
  std::string m_data = m_folder / "program/tmc";
  FilePoolPtr m_pool = FilePool::Create(512);
  bool m_opened = false;
};

TEST_F(TmcTablesTest, ReadersAnswerFromTheLooseTables) {
  ASSERT_TRUE(WriteLoose());
  auto set = Open();
  ASSERT_TRUE(m_opened);
  EXPECT_TRUE(set->IsOpen());
  EXPECT_EQ(set->GetText(3), "");

  auto a9 = set->GetLocation(Id(tmc_fixture::kA9));
  ASSERT_TRUE(a9);
  EXPECT_EQ(a9->RoadNumber(), "A9");
  EXPECT_EQ(a9->FirstName(), "Berlin");
  // Texts come back in a single-byte code page, not UTF-8: the u with umlaut is the one byte FC.
  // The escape ends at "n" because that is no hex digit; a letter from a to f there would be taken
  // into it.
  EXPECT_EQ(a9->SecondName(), "M\xFCnchen");
  EXPECT_EQ(a9->RoadName(), "");
  EXPECT_EQ(a9->Area(), Id(tmc_fixture::kBavaria));
  EXPECT_EQ(a9->AreaName(), "Bayern");
  // Starts at a value other than the expected 1, so the check below proves that Class wrote it.
  uint8_t value = 9;
  ASSERT_TRUE(a9->Class(value));
  EXPECT_EQ(value, 1);
  EXPECT_FALSE(set->GetLocation(Id(999)));

  // Texts that fill their field come back whole and no longer.
  auto long_name = set->GetLocation(Id(tmc_fixture::kLongName));
  ASSERT_TRUE(long_name);
  EXPECT_EQ(long_name->FirstName(), std::string(64, 'X'));
  EXPECT_EQ(long_name->RoadNumber(), "ABCDEFGH");
  auto long_event = set->GetEvent(500);
  ASSERT_TRUE(long_event);
  EXPECT_EQ(long_event->Text(), std::string(128, 'E'));

  auto jam = set->GetEvent(101);
  ASSERT_TRUE(jam);
  EXPECT_EQ(jam->Text(), "Stau");
  EXPECT_EQ(jam->UpdateClass(), 1);
  EXPECT_EQ(jam->UpdateClassName(), "Verkehrslage");
  EXPECT_EQ(jam->DurationType(), 1);
  EXPECT_EQ(jam->Directionality(), 1);
  EXPECT_FALSE(jam->Cancels());
  EXPECT_EQ(jam->A7(), 3);
  EXPECT_TRUE(set->GetEvent(2047)->Cancels());
  EXPECT_FALSE(set->GetEvent(999));
  // Built directly, because GetEvent gives nothing for an unknown code. A reader without a record
  // answers with defaults: empty texts and zeros, but 16 for A7.
  traffic::TmcEvent missing(set, 999);
  EXPECT_EQ(missing.Text(), "");
  EXPECT_EQ(missing.UpdateClass(), 0);
  EXPECT_EQ(missing.DurationType(), 0);
  EXPECT_EQ(missing.A7(), 16);
  EXPECT_EQ(missing.UpdateClassName(), "");
}

TEST_F(TmcTablesTest, IdentifiersSplitIntoCountryTableAndCode) {
  // The identifier is 105012345. Its last five digits are the code 12345; the 1050 before them
  // splits into country 10 and table 50. No table set is needed for this arithmetic.
  traffic::TmcLocation location(traffic::TmcTableSetPtr(), (10 * 100 + 50) * 100000 + 12345);
  EXPECT_EQ(location.CountryCode(), 10);
  EXPECT_EQ(location.TableNumber(), 50);
  EXPECT_EQ(location.LocationCode(), 12345);
  // The largest 16-bit code still fits in the five digits, so it cannot carry into the table
  // number: 1301 * 100000 + 65535 = 130165535.
  EXPECT_EQ(traffic::MakeLocationId(13, 1, 65535), 130100000u + 65535u);
}

TEST_F(TmcTablesTest, ChainsAndElementReferences) {
  ASSERT_TRUE(WriteLoose());
  auto set = Open();
  ASSERT_TRUE(m_opened);
  struct ChainCase {
    uint32_t from;
    bool positive;
    uint32_t count;
    std::vector<uint32_t> expected;
  };
  // The count is the number of steps after the starting location, not the length of the result:
  // one step from kTriangle gives two identifiers, and four steps round the cycle give five.
  const ChainCase chains[] = {
      {tmc_fixture::kNorth, true, 3, {Id(20), Id(21), Id(22)}},
      {tmc_fixture::kTriangle, true, 3, {Id(21), Id(22)}},  // the road ends after one neighbour
      {tmc_fixture::kTriangle, false, 1, {Id(21), Id(20)}},
      {tmc_fixture::kCycleChainA, true, 4, {Id(50), Id(51), Id(50), Id(51), Id(50)}},  // bounded by the count
      {tmc_fixture::kA9, true, 2, {}},  // no chain record
  };
  for (const auto& c : chains) {
    std::vector<uint32_t> out;
    auto location = set->GetLocation(Id(c.from));
    ASSERT_TRUE(location);
    // Chain must return true exactly when it delivers something, so the expected result follows
    // from the list and needs no column of its own.
    EXPECT_EQ(location->Chain(c.positive, c.count, out), !c.expected.empty()) << c.from;
    EXPECT_EQ(out, c.expected) << c.from;
  }

  using element_reference::Located;
  using element_reference::Link;
  struct ElementCase {
    uint32_t from;
    bool direction;
    uint32_t extent;
    bool any;
    bool links;
    std::vector<uint32_t> expected;
  };
  // Extent 0 means the location alone. The two kTriangle rows differ only in their flags: links
  // yields a single Link, while any yields references with r of 2, 1, 0 and 3 together, so there r
  // no longer selects.
  const ElementCase elements[] = {
      // extent 2 forward: r = 0 at the first, 0 or 2 inside, 2 at the last
      {tmc_fixture::kNorth, true, 2, false, false,
       {Located(1001, 0, 1), Located(1001, 2, 1), Located(1003, 0, 1), Located(1003, 2, 1)}},
      // alone, against the direction: the last location's rule, r = 3
      {tmc_fixture::kNorth, false, 0, false, false, {Located(1002, 3, 3)}},
      {tmc_fixture::kTriangle, false, 0, false, true, {Link(1004)}},
      {tmc_fixture::kTriangle, false, 0, true, false,
       {Located(1001, 2, 1), Located(1002, 1, 3), Located(1003, 0, 1), Located(1004, 3, 2)}},
      {tmc_fixture::kSouth, true, 1, false, false, {}},  // the chain has one location only
      {tmc_fixture::kNoCookies, true, 0, false, false, {}},
  };
  for (const auto& c : elements) {
    std::vector<uint32_t> out;
    auto location = set->GetLocation(Id(c.from));
    ASSERT_TRUE(location);
    // The last two arguments are both bool, any before links; swapping them would still compile.
    EXPECT_EQ(location->NetworkElements(c.direction, c.extent, out, c.any, c.links), !c.expected.empty()) << c.from;
    EXPECT_EQ(out, c.expected) << c.from << " extent " << c.extent;
  }
}

TEST_F(TmcTablesTest, LayoutsAndRefusedTables) {
  ASSERT_TRUE(WriteLoose({1, 1}));
  {
    // The inner block releases this set before Loc2Type.fsr is replaced below.
    auto set = Open();
    ASSERT_TRUE(m_opened);
    EXPECT_EQ(set->Layout(TmcTableSet::kType), 1u);
    EXPECT_EQ(set->Layout(TmcTableSet::kCookie), 1u);
    std::vector<uint32_t> out;
    // Recognising the layout is not enough; the elements must also be readable through it.
    EXPECT_TRUE(set->GetLocation(Id(tmc_fixture::kNorth))->NetworkElements(true, 1, out, false, false));
  }
  // "Loc2Type.fsr" with the fields 5, 1: no accepted layout, the open fails and the set stays closed.
  std::string error;
  // Replaces only this table. The others from WriteLoose stay valid, so a failed open can be put
  // down to this file.
  ASSERT_TRUE(tmc_tools::WriteRawTable(m_data + "/Loc2Type.fsr", {5, 1}, 5, {1, 0, 0, 0, 0}, &error));
  auto refused = Open();
  EXPECT_FALSE(m_opened);
  EXPECT_FALSE(refused->IsOpen());
  EXPECT_TRUE(refused->IsTableOpen(TmcTableSet::kLine));  // opened before the refused one; left open
  EXPECT_FALSE(refused->IsTableOpen(TmcTableSet::kType));

  // A missing table fails the open too.
  std::filesystem::remove(m_data + "/Loc2Type.fsr");
  EXPECT_FALSE(Open()->IsOpen());
}

TEST_F(TmcTablesTest, ArchivesByLanguageAndLooseFilesFirst) {
  // The mapping is not one to one: 0 and 7 both give the English archive.
  EXPECT_EQ(std::u16string(TmcTableSet::EventArchiveName(4)), u"Events_Spa.VXA");
  EXPECT_EQ(std::u16string(TmcTableSet::EventArchiveName(0)), u"Events_Eng.VXA");
  EXPECT_EQ(std::u16string(TmcTableSet::EventArchiveName(7)), u"Events_Eng.VXA");
  EXPECT_EQ(std::u16string(TmcTableSet::EventArchiveName(2)), u"Events_Ger.VXA");

  // Static tables in "tmcstatic.VXA", events in the Spanish archive, the cookies in an archive of the map folder.
  vxa_test::ScratchFolder staging;
  const auto content = tmc_fixture::Content();
  std::vector<std::string> locations, events;
  std::string cookie, error;
  // The tables are written to a staging folder and only the archives go into the opened folders.
  // Loose copies there would win over the archives, and the archives would go untested.
  ASSERT_TRUE(tmc_tools::WriteLocationTables(content, staging.Path(), {}, &locations, &error));
  ASSERT_TRUE(tmc_tools::WriteEventTables(content, staging.Path(), &events, &error));
  ASSERT_TRUE(tmc_tools::WriteCookieTable(content, staging.Path(), {}, &cookie, &error));
  ASSERT_TRUE(tmc_tools::PackFiles(locations, m_data + "/tmcstatic.VXA", &error)) << error;
  ASSERT_TRUE(tmc_tools::PackFiles(events, m_data + "/Events_Spa.VXA", &error)) << error;
  ASSERT_TRUE(tmc_tools::PackFiles({cookie}, m_mount + "/cookies.vxa", &error)) << error;

  // The static tables and cookies are already in place, so only the events can fail this open; the
  // Spanish archive does not stand in for the German one.
  EXPECT_FALSE(Open(2)->IsOpen());  // no German events
  {
    auto set = Open(4);
    ASSERT_TRUE(m_opened);
    EXPECT_TRUE(set->Archives().MountPointCount() >= 2u);
    EXPECT_EQ(set->GetLocation(Id(tmc_fixture::kA9))->FirstName(), "Berlin");
  }

  // A loose table beside the archive wins.
  auto changed = content;
  for (auto& location : changed.locations) {
    if (location.id == Id(tmc_fixture::kA9)) location.first_name = "Hof";
  }
  // Only the location tables become loose; events and cookies still come from their archives, so
  // one set mixes both sources. No list of paths is needed, as nothing gets packed.
  ASSERT_TRUE(tmc_tools::WriteLocationTables(changed, m_data, {}, nullptr, &error));
  auto set = Open(4);
  ASSERT_TRUE(m_opened);
  // "Berlin" here would mean that the archived table had been read.
  EXPECT_EQ(set->GetLocation(Id(tmc_fixture::kA9))->FirstName(), "Hof");
}

TEST_F(TmcTablesTest, ReadersKeepTheirTableSet) {
  ASSERT_TRUE(WriteLoose());
  // Declared outside the block so that they outlive the local set pointer. The readers must keep
  // the set alive themselves, since the texts are fetched only after the block ends.
  traffic::TmcLocationPtr location;
  traffic::TmcEventPtr event;
  {
    auto set = Open();
    ASSERT_TRUE(m_opened);
    location = set->GetLocation(Id(tmc_fixture::kA9));
    event = set->GetEvent(101);
  }
  ASSERT_TRUE(location);
  EXPECT_EQ(location->RoadNumber(), "A9");
  EXPECT_EQ(event->Text(), "Stau");
}

}  // namespace
