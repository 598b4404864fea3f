// netinfo over a small map set written at test time with the record builder: a crossing with three two-way roads,
// one one-way road that only arrives there, a prohibited turn and a vehicle direction rule. Positions come from a
// table engine link that answers each road's two end points.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <numeric>
#include <string>
#include <vector>

#include "foundation/tests/fsr_test_support.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/network_record.h"
#include "routing/network/tests/support/files_engine_link.h"
#include "tools/netinfo/net_info.h"

namespace {

using platform::testing::ReadFileBytes;
using platform::testing::WriteFileBytes;

// The page size goes into record placement, file positions and the "Page Size" entry of the
// description alike, so one change moves all three. The budget test also relies on it: one page
// has to come out as 2 KB.
constexpr uint32_t kPageSize = 2048;
// Direction codes of a link entry.
constexpr uint32_t kForwardOnly = 1;
constexpr uint32_t kBothWays = 2;
// A one-way road needs this code at the crossing where it ends and kForwardOnly at the crossing
// where it starts. The codes go unshifted into the low three bits of the class word.
constexpr uint32_t kBackwardOnly = 3;

// One end of a road as seen from the crossing that owns it. The same id has to appear at both
// ends, because Parts looks it up at the target to work out the reverse index.
struct Link {
  // An index into TestMapSet::crossings, not a position in the file. Parts turns it into an
  // ElementId, so it has to be a valid index.
  int target;
  int32_t id;
  // The record keeps the length in coarser steps, and the tests expect the stored value: 222
  // becomes word 0x002c, which is 44, and reads back as 220 m; 146 reads back as 145 m.
  double metres;
  uint32_t direction;
};

struct Crossing {
  GeoPoint at;
  std::vector<Link> links;
  std::vector<uint8_t> turns;
  std::vector<LinkRuleEntry> list_d;
};

// One level laid out as the optimiser places records, written with its description.
class TestMapSet {
 public:
  // The order matters: a crossing's index is its node number, its place in the file and the value
  // that Link::target refers to.
  std::vector<Crossing> crossings;
  // Filled by Write, in step with crossings. Tests that build expected text from ids or end have
  // to write the set first.
  std::vector<ElementId> ids;
  ElementId end;
  std::string level_name = "level0.kwa";

  bool Write(const std::string& folder, const std::string& extra_description = "") {
    std::vector<std::vector<uint8_t>> records(crossings.size());
    // Parts reads the ids of link targets, which may lie later in the list, so every id needs a
    // placeholder before the first record is built.
    ids.assign(crossings.size(), ElementId{0, 0});
    // Sizes do not depend on targets: the first pass places, the second fills the targets in.
    for (int pass = 0; pass < 2; ++pass) {
      // Each pass starts again from the beginning of the file. As the record sizes are the same in
      // both, the second pass arrives at the same ids that the first one put into the targets.
      ElementId append{0, 0};
      for (size_t c = 0; c < crossings.size(); ++c) {
        const auto built = BuildRecord(Parts(c));
        if (!built) return false;
        records[c] = *built;
        const RecordPlacement placement = PlaceRecord(append, static_cast<uint32_t>(built->size()), kPageSize);
        // The id comes from the placement and not from append, because PlaceRecord decides the
        // position from the record's size and the page size. The next record then continues from
        // where this one really ends.
        ids[c] = placement.at;
        append = Advance(placement.at, static_cast<uint32_t>(built->size()));
      }
      end = append;
    }
    // The file is made of whole pages, with zeros wherever no record lies. With end.page 0 this
    // gives 1 * 2048 bytes, the 2 KB that the budget test counts.
    std::vector<uint8_t> bytes(static_cast<size_t>(end.page + 1) * kPageSize, 0);
    for (size_t c = 0; c < crossings.size(); ++c) {
      std::copy(records[c].begin(), records[c].end(),
                bytes.begin() + static_cast<std::ptrdiff_t>(FilePosition(ids[c], kPageSize)));
    }
    if (!WriteFileBytes(folder + "/" + level_name, std::span<const uint8_t>(bytes))) return false;
    // Id 40 leads to 11 and 12, and the second table leads both back to 40. The record {40, 0}
    // counts towards the 3 records of the summary but does not show up in the chain output.
    if (!fsr_test::WriteIdTable(folder + "/o2s.fsr", {{40, 11}, {40, 12}, {40, 0}})) return false;
    if (!fsr_test::WriteIdTable(folder + "/s2o.fsr", {{11, 40}, {12, 40}})) return false;
    // The description names level0.tree, but Write creates no such file, which is why the summary
    // is expected to say that there is no tree. The extra text comes last so that it can open a
    // section of its own, such as [Cache].
    const std::string description =
        "[General]\nMaps=1\nFormat=0\nO2SFsr=o2s.fsr\nS2OFsr=s2o.fsr\n[Map 0]\nName=" + level_name +
        "\nIndex=level0.tree\nPage Size=" + std::to_string(kPageSize) + "\nLast page=" + std::to_string(end.page) +
        "\nLast offset=" + std::to_string(end.offset) + "\nCrossings=" + std::to_string(crossings.size()) +
        "\nx1=8.4\ny1=49\nx2=8.404\ny2=49.004\nOptimization start=1000\n" + extra_description;
    return WriteFileBytes(folder + "/mapa.rd", description);
  }

  // Each road's geometry: its two end crossings, from the crossing whose link goes forward (or either).
  void FillGeometry(network_test::TableEngineLink& link) const {
    for (const Crossing& crossing : crossings) {
      for (const Link& l : crossing.links) {
        // A road that only arrives here is entered from its other end, so the points of road 104
        // run from south to centre. A two-way road is met twice and the later crossing's order
        // stays: road 101 ends up running from west to centre.
        if (l.direction == kBackwardOnly) continue;
        const GeoPoint to = crossings[static_cast<size_t>(l.target)].at;
        link.geometries[l.id] = {{crossing.at.x, crossing.at.y}, {to.x, to.y}};
      }
    }
  }

 private:
  // Builds the input for one record from the current ids. Write calls it in both passes, so the
  // targets are final only in the second; the number of links, turns and rules does not change in
  // between.
  RecordParts Parts(size_t c) const {
    RecordParts parts;
    parts.node_number = static_cast<uint32_t>(c);
    for (const Link& link : crossings[c].links) {
      // The reverse index: where the same road leaves the target back towards this crossing.
      const auto& back = crossings[static_cast<size_t>(link.target)].links;
      // Stays 0 if the target has no link with this id back to this crossing. For the west
      // crossing's road 101 the centre's link 0 matches; for the south crossing's road 104 it is
      // link 3.
      uint32_t reverse = 0;
      for (uint32_t i = 0; i < back.size(); ++i) {
        if (back[i].id == link.id && back[i].target == static_cast<int>(c)) reverse = i;
      }
      PackedNetworkRecord entry;
      entry.target = ids[static_cast<size_t>(link.target)];
      entry.SetLength(link.metres);
      // Direction sits in bits 0 to 2, the reverse index from bit 3 and road class 3 from bit 7,
      // so a reverse index above 15 would run into the class. The centre's link to the south gives
      // 3 | 0 << 3 | 3 << 7 = 0x0183, the word the dump test expects.
      entry.class_word = static_cast<uint16_t>(link.direction | (reverse << 3) | (3u << 7));
      parts.links.push_back(entry);
      parts.link_ids.push_back(link.id);
    }
    parts.turns = crossings[c].turns;
    parts.list_d = crossings[c].list_d;
    return parts;
  }
};

// The centre crossing 0 and its four neighbours 0.002 degrees west, east, north and south. Roads 101 (west),
// 102 (east) and 103 (north) are two-way; road 104 runs one way from the south into the centre. Entering the centre
// from the west, the turn north is prohibited. At the east crossing, vehicle type 2 may use road 102 only forwards.
TestMapSet Plus() {
  TestMapSet set;
  // The centre's link order is part of the expectations: 0 west, 1 east, 2 north, 3 south. The
  // turn byte (0, 2) therefore means arriving by the west road and leaving by the north one.
  // Reordering links or crossings changes turns, reverse indexes and expected node numbers.
  set.crossings = {
      {GeoPoint{8.402f, 49.002f},
       {{1, 101, 146.0, kBothWays}, {2, 102, 146.0, kBothWays}, {3, 103, 222.0, kBothWays},
        {4, 104, 222.0, kBackwardOnly}},
       {MakeTurnByte(0, 2)},
       {}},
      {GeoPoint{8.400f, 49.002f}, {{0, 101, 146.0, kBothWays}}, {}, {}},
      {GeoPoint{8.404f, 49.002f}, {{0, 102, 146.0, kBothWays}}, {}, {LinkRuleEntry::Make(0, kForwardOnly, 2, 0)}},
      {GeoPoint{8.402f, 49.004f}, {{0, 103, 222.0, kBothWays}}, {}, {}},
      {GeoPoint{8.402f, 49.000f}, {{0, 104, 222.0, kForwardOnly}}, {}, {}},
  };
  return set;
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The PAGE:OFFSET form serves both ways: netinfo prints it for crossings and accepts it after
// --node.
std::string NodeText(ElementId id) { return std::to_string(id.page) + ":" + std::to_string(id.offset); }

// Each test gets its own folder and a fresh copy of the Plus set. A test may change m_set before
// writing it; Open then writes the files, fills the road geometry and opens the store that Run
// queries in-process.
class NetinfoTest : public ::testing::Test {
 protected:
  // Returns void because the ASSERT macros need that. Write has to come first, as it creates the
  // files that OpenMapSet reads and fills the ids that tests use afterwards.
  void Open(const std::string& extra_description = "") {
    ASSERT_TRUE(m_set.Write(m_folder.Path(), extra_description));
    m_set.FillGeometry(*m_link.link);
    std::string error;
    m_store = netinfo::OpenMapSet(Rd(), m_link.ptr, &error);
    ASSERT_TRUE(m_store) << error;
    m_source.store = m_store.Get();
    m_source.description = Rd();
    m_source.engine_name = "the test's geometry";
  }
  std::string Rd() const { return m_folder.Path() + "/mapa.rd"; }

  // Runs a command line (without the program name) in-process; the output, or "error: ..." when it failed.
  std::string Run(const std::vector<std::string>& args) {
    netinfo::Options options;
    std::string error;
    // Parsing failures get a prefix of their own, so a test can tell a rejected command line from
    // a command that was accepted and then failed with "error: ".
    if (!netinfo::ParseArguments(args, options, &error)) return "usage: " + error;
    std::string out;
    return netinfo::Run(m_source, options, out, &error) ? out : "error: " + error;
  }

  // Members are destroyed in reverse order, so the store goes before the link it was opened with
  // and before the folder that holds its files.
  platform::testing::TempFolder m_folder{"netinfo_test"};
  TestMapSet m_set = Plus();
  network_test::TableLinkHandle m_link;
  NetworkStorePtr m_store;
  netinfo::Source m_source;
};

TEST(NetinfoArguments, CommandLines) {
  struct Case {
    std::vector<std::string> args;
    bool valid;
    const char* reason;  // part of the error text
  };
  // The minus in -49.0039 and -41 has to be read as part of a number, not as the start of an
  // option. Several rejected values are out of range and not malformed: offset 70000, entry 32 and
  // level 8. An option of another command is refused too, such as --map with chain.
  const Case cases[] = {
      {{"a.rd"}, true, ""},
      {{"a.rd", "--map", "m.lvl"}, true, ""},
      {{"snap", "a.rd", "8.4041", "-49.0039", "--radius", "400", "--link", "7", "--level", "1"}, true, ""},
      {{"links", "a.rd", "--node", "0:120", "--entry", "3", "--backward", "--vehicle", "12", "--all"}, true, ""},
      {{"dump", "a.rd", "--level", "2"}, true, ""},
      {{"chain", "a.rd", "-41"}, true, ""},
      {{}, false, "no map set"},
      {{"snap", "a.rd", "8.4"}, false, "missing"},
      {{"snap", "a.rd", "8.4", "north"}, false, "position"},
      {{"links", "a.rd"}, false, "--node"},
      {{"links", "a.rd", "--node", "12"}, false, "PAGE:OFFSET"},
      {{"links", "a.rd", "--node", "0:70000"}, false, "PAGE:OFFSET"},
      {{"links", "a.rd", "--node", "0:4", "--entry", "32"}, false, "--entry"},
      {{"dump", "a.rd"}, false, "--level"},
      {{"dump", "a.rd", "--level", "8"}, false, "--level"},
      {{"chain", "a.rd", "5", "--map", "m.lvl"}, false, "does not belong"},
      {{"a.rd", "--all"}, false, "does not belong"},
      {{"a.rd", "b.rd"}, false, "unexpected argument b.rd"},
      {{"a.rd", "--colour", "red"}, false, "--colour"},
  };
  for (const Case& c : cases) {
    netinfo::Options options;
    std::string error;
    const std::string joined = std::accumulate(c.args.begin(), c.args.end(), std::string(),
                                               [](std::string a, const std::string& b) { return a + " " + b; });
    EXPECT_EQ(netinfo::ParseArguments(c.args, options, &error), c.valid) << joined;
    if (!c.valid) {
      EXPECT_TRUE(Contains(error, c.reason)) << joined << ": " << error;
    }
  }
  netinfo::Options options;
  // The error pointer may be null when the caller does not want the text. Options left out of the
  // command line have to show their defaults: entry 31, vehicle type 1 and a forward search.
  ASSERT_TRUE(netinfo::ParseArguments({"links", "a.rd", "--node", "3:120"}, options, nullptr));
  EXPECT_EQ(options.node, (ElementId{3, 120}));
  EXPECT_EQ(options.entry, 31);
  EXPECT_EQ(options.vehicle, 1);
  EXPECT_FALSE(options.backward);
  ASSERT_TRUE(netinfo::ParseArguments({"snap", "a.rd", "1", "2"}, options, nullptr));
  EXPECT_EQ(options.radius, 1500.0f);
  EXPECT_EQ(options.level, 0);
}

TEST(NetinfoBaseMap, FirstLevelListOfTheMapsFolderBesideTheDescriptionsFolder) {
  platform::testing::TempFolder folder{"netinfo_base"};
  const std::string root = folder.Path();
  std::filesystem::create_directories(root + "/kwa");
  std::filesystem::create_directories(root + "/maps");
  ASSERT_TRUE(WriteFileBytes(root + "/kwa/mapa.rd", std::string_view("[General]\n")));
  // The maps folder exists but is still empty, and the answer is then an empty string.
  EXPECT_EQ(netinfo::FindBaseMap(root + "/kwa/mapa.rd"), "");
  // mapa.lvl is written before basemap.lvl, yet basemap.lvl is the expected answer, so the choice
  // must follow the names and not the order of creation. The .rid file must not be taken for a
  // level list.
  ASSERT_TRUE(WriteFileBytes(root + "/maps/mapa.lvl", std::string_view("x")));
  ASSERT_TRUE(WriteFileBytes(root + "/maps/basemap.lvl", std::string_view("x")));
  ASSERT_TRUE(WriteFileBytes(root + "/maps/basemap.rid", std::string_view("x")));
  EXPECT_EQ(netinfo::FindBaseMap(root + "/kwa/mapa.rd"), root + "/maps/basemap.lvl");
}

TEST_F(NetinfoTest, SummaryNamesTheDescriptionTheTablesAndTheLevel) {
  Open();
  const std::string out = Run({Rd()});
  // The upper bound 49.004 is expected as 49.004002 because it passes through a float, whose
  // nearest value prints that way with six decimals.
  for (const char* line : {"[General] Maps 1, Format 0, Vxa 0, DeFrag 0, Additional street attributes 0",
                           "optimised-to-source table: o2s.fsr, 3 records",
                           "source-to-optimised table: s2o.fsr, 2 records", "engine: the test's geometry",
                           "crossings: 5", "page size: 2048", "pages: plain", "separated part: no",
                           "tree: none (the level is scanned whole)", "optimization start: 1000",
                           "bounds: 8.400000 49.000000 8.404000 49.004002"}) {
    EXPECT_TRUE(Contains(out, line)) << line << "\n" << out;
  }
  EXPECT_TRUE(Contains(out, "last page: 0, last offset: " + std::to_string(m_set.end.offset))) << out;
}

TEST_F(NetinfoTest, SummaryShowsTheKindTheBudgetChose) {
  // One 2048-byte page is 2 KB: equal to the budget reads the level whole, one KB less pages it.
  struct Case {
    const char* cache;
    const char* kind;
    const char* budget;
  };
  const Case cases[] = {
      {"", "kind: whole (2 KB of pages within the budget of 1536 KB)", "budget: 1536 KB, main pages 0"},
      {"[Cache]\nRead 0=2\n", "kind: whole (2 KB of pages within the budget of 2 KB)", "budget: 2 KB"},
      {"[Cache]\nRead 0=1\n", "kind: paged (2 KB of pages above the budget of 1 KB)",
       "budget: 1 KB, main pages 1, separated pages 0"},
  };
  for (const Case& c : cases) {
    // Releases the store before Open rewrites the files it was opened on. Until Open has set
    // m_source again, the source still refers to the old store, so nothing may be run between
    // these two lines.
    m_store = NetworkStorePtr();
    Open(c.cache);
    const std::string out = Run({Rd()});
    EXPECT_TRUE(Contains(out, c.kind)) << c.cache << "\n" << out;
    EXPECT_TRUE(Contains(out, c.budget)) << c.cache << "\n" << out;
  }
}

TEST_F(NetinfoTest, SnapWidensItsRadiusUntilACrossingIsFound) {
  Open();
  struct Case {
    std::vector<std::string> args;
    const char* radii;
    std::string found;
  };
  const std::string centre = "crossing " + NodeText(m_set.ids[0]) + " node 0 at 8.40200043 49.0019989, 0.00 m away";
  // The radius starts at 500 m and grows by 1000 m up to the limit, which is 1500 without
  // --radius. A limit below 500 is tried by itself, shown as 499 for 499.9. For the far west
  // point, 500 + 25 * 1000 = 25500 is the 26th radius, the first to cover the roughly 24.8 km. In
  // the road 104 case the north crossing is nearer but has no link of that road, so the centre
  // wins.
  const Case cases[] = {
      {{"snap", Rd(), "8.402", "49.002"}, "radii tried: 500\n", centre},
      // About 800 m east of the east crossing: the first radius finds nothing.
      {{"snap", Rd(), "8.415", "49.002"}, "radii tried: 500 1500\n", "crossing " + NodeText(m_set.ids[2]) + " node 2"},
      {{"snap", Rd(), "8.415", "49.002", "--radius", "499.9"}, "radii tried: 499\n", "no crossing found"},
      {{"snap", Rd(), "8.6", "49.002"}, "radii tried: 500 1500\n", "no crossing found"},
      // About 25 km west: the 25th radius finds the west crossing.
      {{"snap", Rd(), "8.06", "49.002", "--radius", "100000"}, "radii tried: 500 1500 2500 3500 ... (26 radii) 25500\n",
       "crossing " + NodeText(m_set.ids[1]) + " node 1"},
      // Only crossings with a link of road 104: the centre and the south one.
      {{"snap", Rd(), "8.4025", "49.0045", "--link", "104"}, "radii tried: 500\n",
       "crossing " + NodeText(m_set.ids[0]) + " node 0 at 8.40200043 49.0019989, 280.48 m away"},
  };
  for (const Case& c : cases) {
    const std::string out = Run(c.args);
    EXPECT_TRUE(Contains(out, c.radii)) << out;
    EXPECT_TRUE(Contains(out, c.found)) << c.found << "\n" << out;
  }
}

TEST_F(NetinfoTest, SnapWithoutPositionsFails) {
  Open();
  // Switched off after Open, so the store itself is good and just the positions are missing.
  // Snapping cannot work without them, while listing links goes on and prints "unknown" for the
  // position.
  m_link.link->available = false;
  const std::string out = Run({"snap", Rd(), "8.402", "49.002"});
  EXPECT_TRUE(Contains(out, "error: snap needs crossing positions from the base map")) << out;
  EXPECT_TRUE(Contains(Run({"links", Rd(), "--node", NodeText(m_set.ids[0])}), " at unknown, 4 links"));
}

TEST_F(NetinfoTest, LinksFollowTheDirectionCodesAndTurns) {
  Open();
  const std::string node = NodeText(m_set.ids[0]);
  struct Case {
    std::vector<std::string> extra;
    std::vector<int> ids;  // the roads listed, in order
  };
  const Case cases[] = {
      // The one-way road 104 only arrives at the centre.
      {{}, {101, 102, 103}},
      // A backward search walks the links from the last.
      {{"--backward"}, {104, 103, 102, 101}},
      // Entered from the west: no U-turn and no turn north.
      {{"--entry", "0"}, {102}},
      // The unrestricted vehicle type ignores turns and directions.
      {{"--entry", "0", "--vehicle", "12"}, {101, 102, 103, 104}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"links", Rd(), "--node", node};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const std::string out = Run(args);
    std::vector<int> listed;
    // Reads the road ids out of the text: the marker ": id " is five characters long, and atoi
    // stops at the blank after the number. Comparing vectors checks the order too, which the
    // backward case needs.
    for (size_t at = out.find(": id "); at != std::string::npos; at = out.find(": id ", at + 1)) {
      listed.push_back(std::atoi(out.c_str() + at + 5));
    }
    EXPECT_EQ(listed, c.ids) << out;
  }
}

TEST_F(NetinfoTest, LinksDecodeEachLinkAndMarkTheHiddenOnes) {
  Open();
  const std::string out = Run({"links", Rd(), "--node", NodeText(m_set.ids[0]), "--entry", "0", "--all"});
  const std::string east = NodeText(m_set.ids[2]);
  const std::string south = NodeText(m_set.ids[4]);
  // With --all the links a search would skip are listed with a leading dash. Entering by link 0,
  // that is link 0 (U-turn), link 2 (prohibited turn) and link 3 (one-way towards the centre);
  // link 1 alone stays unmarked. The text of link 1 is checked in two pieces that leave out the
  // attribute value.
  for (const std::string& line : std::vector<std::string>{
           "crossing " + NodeText(m_set.ids[0]) + " node 0 at 8.40200043 49.0019989, 4 links",
        "forward cursor, entry link 0, vehicle type 1",
        "- link 0: id 101 -> " + NodeText(m_set.ids[1]) + " node 1, 145 m, direction 2 (effective 2)",
        "  link 1: id 102 -> " + east + " node 2, 145 m, direction 2 (effective 2), class 3, attributes 0x",
        ", kind 0, flag 0, reverse 0, optimised no",
        "- link 2: id 103 ->", "- link 3: id 104 -> " + south + " node 4, 220 m, direction 3 (effective 3)"}) {
    EXPECT_TRUE(Contains(out, line)) << line << "\n" << out;
  }
}

TEST_F(NetinfoTest, DumpDecodesEveryRecordInFileOrder) {
  Open();
  const std::string out = Run({"dump", Rd(), "--level", "0"});
  size_t last = 0;
  for (size_t c = 0; c < m_set.crossings.size(); ++c) {
    // Each search starts at the beginning of the output, so a record printed too early gives a
    // smaller position and fails the order check. The blank after the node number keeps node 1
    // from matching node 10 in a larger set.
    const size_t at = out.find("record " + NodeText(m_set.ids[c]) + " node " + std::to_string(c) + " ");
    ASSERT_NE(at, std::string::npos) << c << "\n" << out;
    EXPECT_GE(at, last) << "file order";
    last = at;
  }
  // The flags differ with what a record holds: T at the centre, which has a prohibited turn, and R
  // at the east crossing, which has a vehicle direction rule.
  for (const std::string& line : std::vector<std::string>{
           std::string("links 4 flags -T-- position 8.40200043 49.0019989"),
        "  link 3: -> " + NodeText(m_set.ids[4]) + ", 220 m (word 0x002c), class word 0x0183: direction 3, flag 0, "
        "reverse 0, road class 3, additional 0, attribute code 0, id 104",
        std::string("  turns (arriving > leaving): 0>2"), std::string("links 1 flags ---R position 8.40400028 49.0019989"),
        std::string("  list D (vehicle directions): [link 0 direction 1 type 2]"),
        std::string("  list A (mandatory): none"), std::string("5 records")}) {
    EXPECT_TRUE(Contains(out, line)) << line << "\n" << out;
  }
  // Level 1 is within the range the parser accepts, so the failure comes from running the command
  // against a set with one level, hence "error: " and not "usage: ".
  EXPECT_EQ(Run({"dump", Rd(), "--level", "1"}), "error: the map set " + Rd() + " has no level 1 (it has 1)");
}

TEST_F(NetinfoTest, ChainReadsBothDirectionsAndTheContainingIds) {
  Open();
  struct Case {
    const char* id;
    std::vector<std::string> lines;
  };
  // Either id of the pair 40 and 41 prints both chains, the odd one in reverse order. Id 12 is a
  // source id: it has no chain of its own but is found inside that of 40.
  const Case cases[] = {
      {"40", {"chain of 40: 11 12\n", "chain of 41: 12 11\n", "optimised ids containing 40: none\n"}},
      {"41", {"chain of 40: 11 12\n", "chain of 41: 12 11\n"}},
      {"12", {"chain of 12: none\n", "chain of 13: none\n", "optimised ids containing 12: 40\n"}},
  };
  for (const Case& c : cases) {
    const std::string out = Run({"chain", Rd(), c.id});
    for (const std::string& line : c.lines) EXPECT_TRUE(Contains(out, line)) << line << "\n" << out;
  }
}

#ifdef NETINFO_COMMAND
// The program: without a base map beside the map set, positions are unknown and snapping fails with a message.
TEST_F(NetinfoTest, ProgramWithoutABaseMap) {
  Open();
  const std::string log = m_folder.Path() + "/log.txt";
  const auto run = [&](const std::string& args, std::string& output) {
    // Both output streams go to the log, which each run overwrites, so messages and results can be
    // checked alike. The tests compare the status with zero and nothing finer, since the meaning
    // of other values depends on the platform.
    const int status = std::system((std::string(NETINFO_COMMAND) + " " + args + " > \"" + log + "\" 2>&1").c_str());
    output = ReadFileBytes(log);
    return status;
  };
  std::string output;
  EXPECT_EQ(run("\"" + Rd() + "\"", output), 0);
  EXPECT_TRUE(Contains(output, "engine: none (positions unknown)")) << output;
  EXPECT_TRUE(Contains(output, "crossings: 5")) << output;
  EXPECT_NE(run("snap \"" + Rd() + "\" 8.402 49.002", output), 0);
  EXPECT_TRUE(Contains(output, "netinfo: snap needs crossing positions from the base map")) << output;
  EXPECT_EQ(run("dump \"" + Rd() + "\" --level 0", output), 0);
  EXPECT_TRUE(Contains(output, "position unknown")) << output;
  EXPECT_NE(run("\"" + m_folder.Path() + "/missing.rd\"", output), 0);
  EXPECT_TRUE(Contains(output, "netinfo: cannot read the map set description")) << output;
  // The level file exists and can be read but is no description, so the program gets past reading
  // and fails on opening the set, with a different message from the missing file above.
  EXPECT_NE(run("\"" + m_folder.Path() + "/level0.kwa\"", output), 0);
  EXPECT_TRUE(Contains(output, "netinfo: cannot open the map set")) << output;
}
#endif

#if defined(NETINFO_COMMAND) && defined(VXA32_COMMAND)
// The same map set packed into an archive beside its description ("Vxa" = 1): the records read the same.
TEST_F(NetinfoTest, ArchivedMapSetDumpsTheSameRecords) {
  // Has to be set before Write, which uses the name both for the file and for the Name entry. Open
  // is not needed here, because the separate program does all the reading.
  m_set.level_name = "level0.map";
  ASSERT_TRUE(m_set.Write(m_folder.Path()));
  const std::string log = m_folder.Path() + "/log.txt";
  const auto run = [&](const std::string& command, std::string& output) {
    // Input comes from /dev/null, so a command that asks a question meets the end of input and
    // does not wait for an answer.
    const int status = std::system((command + " > \"" + log + "\" 2>&1 </dev/null").c_str());
    output = ReadFileBytes(log);
    return status;
  };
  const std::string dump = std::string(NETINFO_COMMAND) + " dump \"" + Rd() + "\" --level 0";
  std::string plain;
  ASSERT_EQ(run(dump, plain), 0) << plain;
  ASSERT_TRUE(Contains(plain, "5 records")) << plain;

  std::string output;
  // Changing into the folder first lets the files be named without a path. VXA32_COMMAND is joined
  // to its neighbours as a literal, so the macro has to expand to a quoted string.
  ASSERT_EQ(run("cd \"" + m_folder.Path() + "\" && " VXA32_COMMAND " c kwa.VXA level0.map o2s.fsr s2o.fsr", output), 0)
      << output;
  // With the loose files gone, the second dump can get its records from nowhere but the archive.
  for (const char* name : {"level0.map", "o2s.fsr", "s2o.fsr"}) std::filesystem::remove(m_folder.Path() + "/" + name);
  std::string description = ReadFileBytes(Rd());
  // 10 is the length of "[General]\n", which Write puts at the start of the description. The new
  // entry has to land inside that section.
  description.replace(description.find("[General]\n"), 10, "[General]\nVxa=1\n");
  ASSERT_TRUE(WriteFileBytes(Rd(), description));

  std::string archived;
  ASSERT_EQ(run(dump, archived), 0) << archived;
  // The whole output has to match, error stream included, so even an extra warning for the
  // archived set would fail the test.
  EXPECT_EQ(archived, plain);
  ASSERT_EQ(run(std::string(NETINFO_COMMAND) + " \"" + Rd() + "\"", output), 0) << output;
  EXPECT_TRUE(Contains(output, "Vxa 1")) << output;
  EXPECT_TRUE(Contains(output, "optimised-to-source table: o2s.fsr, 3 records")) << output;
}
#endif

}  // namespace
