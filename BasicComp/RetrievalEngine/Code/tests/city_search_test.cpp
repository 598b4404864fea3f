// City and postal-code search: the two phases over the city name index files (umlaut spellings, short texts,
// country groups), the records they deliver, corrupt index files, the city table fallback and the postal codes.
#include "BasicComp/RetrievalEngine/Code/city_search.h"

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "BasicComp/RetrievalEngine/Code/tests/city_index_fixtures.h"
#include "archive/tests/archive_fixture.h"
#include "foundation/archive_binding.h"
#include "foundation/archive_pooled_file.h"
#include "foundation/fsr_writer.h"
#include "platform/kernel/settings.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"

namespace {

using platform::testing::WriteFileBytes;

using city_fixture::Place;

// Answers the per-place questions from the fixture's places.
class FakeLookups : public CityPlaceLookups {
 public:
  // Keyed by place id, so of two places with one id the later would win. Ids not among the places
  // make the place questions below answer false.
  explicit FakeLookups(const std::vector<Place>& places) {
    for (const Place& place : places) m_places[place.place_id] = place;
  }
  bool PlacePostalCode(int32_t place_id, PostalCode& code) override {
    if (!m_places.count(place_id)) return false;
    // The code is derived from the id, so a test can compute what to expect: place 112 has 10112.
    code = PostalCode::From(std::to_string(10000 + place_id));
    return true;
  }
  bool PlaceBounds(int32_t place_id, float bounds[4]) override {
    if (!m_places.count(place_id)) return false;
    // Steps of 0.5 differ from the 0.25 steps that IndexPlaces writes into the tree nodes, so a
    // full comparison shows where a record took its bounds from. Place 12 gives 12, 12.5, 13 and
    // 13.5.
    for (int i = 0; i < 4; ++i) bounds[i] = static_cast<float>(place_id) + static_cast<float>(i) * 0.5f;
    return true;
  }
  bool PlaceNames(int32_t place_id, std::string& selected, std::string& first, uint16_t& code) override {
    auto found = m_places.find(place_id);
    if (found == m_places.end()) return false;
    selected = found->second.name;
    // Written in lower case on purpose of the checks: the records are expected to deliver it
    // capitalised, as "Second Of Berg".
    first = "second of " + found->second.name;
    (void)code;
    return true;
  }
  bool PlaceName(int32_t place_id, std::string& text) override {
    auto found = m_places.find(place_id);
    if (found == m_places.end()) return false;
    // A wording of its own, so that a second text built from this answer can be told from one
    // built from PlaceNames.
    text = "district of " + found->second.name;
    return true;
  }
  void AreaBounds(int32_t area_id, float bounds[4]) override {
    // The factor of two keeps area bounds apart from place bounds: area 500 starts at 1000, while
    // a place starts at its plain id. This lookup knows no failure and answers for any area id.
    for (int i = 0; i < 4; ++i) bounds[i] = static_cast<float>(area_id) * 2.0f + static_cast<float>(i);
  }

 private:
  std::map<int32_t, Place> m_places;
};

// The fixture's places in index order (by name, an umlaut after the plain letters).
std::vector<Place> IndexPlaces() {
  // Build writes the index entries in this order and does not sort by name, so a new row must be
  // put at its place in the index order. The literal of the last name is split because b and e are
  // hexadecimal digits and would otherwise be read as part of the \xDC escape.
  const std::vector<std::pair<const char*, uint16_t>> rows = {
      {"Aachen", 1},      {"Aberdeen", 2},    {"Aerzen", 1},        {"Asbach", 1},      {"A\xDFling", 1},
      {"Barby", 1},       {"B\xE4rnau", 1},   {"Barth", 1},         {"Bebra", 1},       {"Berenbostel", 1},
      {"B\xE9r\xE9nice", 2}, {"Berg", 1},     {"Berlin", 1},        {"Bernau", 1},      {"Mainz", 1},
      {"Mueller", 1},     {"Murnau", 1},      {"M\xFChlhausen", 1}, {"M\xFClheim", 1},  {"M\xFCller", 1},
      {"M\xFCnchen", 1},  {"Oberhausen", 1},  {"\xDC" "berlingen", 1}};
  std::vector<Place> places;
  int32_t id = 100;
  for (const auto& [name, country] : rows) {
    Place place;
    place.name = name;
    place.country = country;
    // Ids start at 101 and follow the row order, so the row at index 11 (Berg) is place 112.
    place.place_id = ++id;
    // Berlin alone gets no tree node; its index entry then holds the odd value 2 * 113 + 1 = 227,
    // which names the place itself instead of a tree position.
    place.with_node = place.name != "Berlin";
    // Quarters are exact in a float, so the tests can compare bounds with plain equality. Berg
    // gets 112, 112.25, 112.5 and 112.75.
    for (int i = 0; i < 4; ++i) place.bounds[i] = static_cast<float>(id) + 0.25f * static_cast<float>(i);
    places.push_back(place);
  }
  return places;
}

// Collects the names in the order the iterator delivers them, which the tests compare element by
// element. The raw pointer belongs to the iterator object, which must live until the loop is done.
std::vector<std::string> Names(const CityIteratorPtr& found) {
  std::vector<std::string> names;
  auto* cities = found.Get();
  // The guard ends the loop if an iterator never becomes invalid; the 23 places of IndexPlaces
  // stay well below it.
  for (int guard = 0; cities->IsValid() && guard < 100; ++guard) {
    names.push_back(cities->Current()->Name());
    cities->Next();
  }
  return names;
}

class CitySearchTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return m_folder.Path() + "/" + name; }
  // Writes the tree and both index files together, because the values in the index files are byte
  // positions in this very tree. A test that needs a damaged file overwrites one of them
  // afterwards.
  void WriteIndexFiles(const city_fixture::Files& files) {
    WriteFileBytes(Path("EAreaI.tre"), files.tree);
    WriteFileBytes(Path("AllCitiesByName.idx"), files.by_name);
    WriteFileBytes(Path("AllCitiesByCountry.idx"), files.by_country);
  }

  // GoogleTest builds a new fixture object for each test, so no files are carried over from one
  // test to the next. Members are destroyed in reverse order, so the pool pointer goes before the
  // folder and must stay declared after it.
  platform::testing::TempFolder m_folder{"city_search_test"};
  FilePoolPtr m_pool = FilePool::Create(1024);
};

// The texts are Windows-1252 bytes. Scope 0 searches all countries; otherwise the low 16 bits name
// the country, which is why 0x50002 and 2 expect the same cities.
struct PhaseCase {
  const char* typed;
  int32_t scope;
  std::vector<std::string> expected;
};

TEST_F(CitySearchTest, IndexSearchReturnsPrefixMatchesThenInnerMatches) {
  const std::vector<Place> places = IndexPlaces();
  WriteIndexFiles(city_fixture::Build(places));
  CitySearch search(m_pool);
  ASSERT_TRUE(search.Open(m_folder.Path(), false));
  ASSERT_TRUE(search.HasIndexFiles());
  FakeLookups lookups(places);

  const std::vector<PhaseCase> cases = {
      // Prefix matches from the first whose name begins with the text, then keys containing it elsewhere.
      {"Ber", 0,
       {"Berenbostel", "B\xE9r\xE9nice", "Berg", "Berlin", "Bernau", "Aberdeen", "Oberhausen", "\xDC" "berlingen"}},
      // Berenbostel's name does not begin with BÉR: rejected in phase 1, returned in phase 2.
      {"B\xE9r", 0,
       {"B\xE9r\xE9nice", "Berg", "Berlin", "Bernau", "Aberdeen", "Berenbostel", "Oberhausen", "\xDC" "berlingen"}},
      // A short text ending in a letter outside A to Z accepts every prefix match.
      {"B\xE9", 0,
       {"Bebra", "Berenbostel", "B\xE9r\xE9nice", "Berg", "Berlin", "Bernau", "Aberdeen", "Oberhausen",
        "\xDC" "berlingen"}},
      {"B\xE4r", 0, {"B\xE4rnau", "Barth", "Barby"}},
      // ß in a short text accepts every prefix match.
      {"A\xDF", 0, {"Asbach", "A\xDFling"}},
      // Both spellings of one name share the key; the typed spelling comes first.
      {"M\xFCller", 0, {"M\xFCller", "Mueller"}},
      {"Mueller", 0, {"Mueller", "M\xFCller"}},
      // Two letters ending in Ü: MUZ, MUY, ... down to MUR finds Murnau, which is rejected; the Ü names follow.
      {"M\xFC", 0, {"M\xFChlhausen", "M\xFClheim", "M\xFCller", "M\xFCnchen", "Mueller", "Murnau"}},
      // A place without a tree node is tested against its own name.
      {"Berl", 0, {"Berlin", "\xDC" "berlingen"}},
      // Country groups: only the cities of the scope's country; a country without group finds nothing.
      {"Ber", 2, {"Aberdeen", "B\xE9r\xE9nice"}},
      {"Ber", 0x50002, {"Aberdeen", "B\xE9r\xE9nice"}},
      {"Ber", 3, {}},
      {"", 0, {}},
      {"--", 0, {}},
      {"Xyz", 0, {}},
  };
  for (const PhaseCase& c : cases) {
    SCOPED_TRACE(c.typed);
    // The text alone does not identify a case, as "Ber" occurs with four different scopes.
    SCOPED_TRACE(c.scope);
    EXPECT_EQ(Names(search.FindCities(std::string_view(c.typed), c.scope, &lookups)), c.expected);
  }
}

TEST_F(CitySearchTest, IndexRecordsComeFromTheNodeOrFromThePlace) {
  const std::vector<Place> places = IndexPlaces();
  const city_fixture::Files files = city_fixture::Build(places);
  WriteIndexFiles(files);
  CitySearch search(m_pool);
  ASSERT_TRUE(search.Open(m_folder.Path(), false));
  FakeLookups lookups(places);

  // Berg has a tree node, so its name, area and bounds can be taken from there, while the second
  // text and the postal code come from the lookups.
  CityIteratorPtr found = search.FindCities(std::string_view("Berg"), 0, &lookups);
  auto* cities = found.Get();
  ASSERT_TRUE(cities->IsValid());
  const CityRecordPtr berg = cities->Current();
  // Index into the rows of IndexPlaces. The assertion below stops the test if a row added before
  // Berg shifts it.
  const size_t berg_index = 11;
  ASSERT_EQ(places[berg_index].name, "Berg");
  EXPECT_EQ(berg->Name(), "Berg");
  EXPECT_EQ(berg->SecondText(), "Second Of Berg");
  EXPECT_EQ(berg->PlaceId(), places[berg_index].place_id);
  EXPECT_EQ(berg->ObjectId(), places[berg_index].place_id);
  // The area id of an indexed city is the byte position of its node in EAreaI.tre, the same number
  // that Build stored doubled in the index entry.
  EXPECT_EQ(berg->AreaId(), static_cast<int32_t>(files.node_positions[berg_index]));
  EXPECT_TRUE(berg->HasArea());
  EXPECT_EQ(berg->CountryCode(), 1);
  EXPECT_EQ(std::string(berg->PostalCodeText()), std::to_string(10000 + places[berg_index].place_id));
  float bounds[4];
  berg->GetBounds(bounds);
  // All four values are compared because the first is 112 in both sources; from the second on, the
  // node has 112.25 where the lookup would give 112.5.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(bounds[i], places[berg_index].bounds[i]);

  found = search.FindCities(std::string_view("Berlin"), 0, &lookups);
  // The assignment above put another iterator into the holder, so the raw pointer has to be
  // fetched again before it is used.
  cities = found.Get();
  ASSERT_TRUE(cities->IsValid());
  const CityRecordPtr berlin = cities->Current();
  EXPECT_EQ(berlin->Name(), "Berlin");
  // Without a node there is no position to hand out, so the area id is -1 and the bounds are asked
  // from PlaceBounds, which starts at the place id 113.
  EXPECT_EQ(berlin->AreaId(), -1);
  EXPECT_FALSE(berlin->HasArea());
  berlin->GetBounds(bounds);
  EXPECT_EQ(bounds[0], static_cast<float>(berlin->PlaceId()));
  // UBERLINGEN holds the key BERLIN after its start.
  EXPECT_TRUE(cities->Next());
  EXPECT_EQ(cities->Current()->Name(), "\xDC" "berlingen");
  EXPECT_FALSE(cities->Next());
  EXPECT_FALSE(cities->IsValid());
  // Past the last city the iterator hands out an empty record pointer, not the last record again.
  EXPECT_TRUE(cities->Current().IsEmpty());
}

TEST_F(CitySearchTest, HandheldTextsAreConvertedBothWays) {
  const std::vector<Place> places = IndexPlaces();
  WriteIndexFiles(city_fixture::Build(places));
  CitySearch search(m_pool);
  ASSERT_TRUE(search.Open(m_folder.Path(), false));
  FakeLookups lookups(places);
  // U+00FC is the single byte 0xFC in Windows-1252, so the converted text equals the fixture's
  // spelling. Mueller shares the search key, but the typed spelling is delivered first.
  CityIteratorPtr found = search.FindCities(std::u16string_view(u"M\u00FCller"), 0, &lookups);
  auto* cities = found.Get();
  ASSERT_TRUE(cities->IsValid());
  EXPECT_EQ(cities->Current()->WideName(), u"M\u00FCller");
  // A character the 8-bit code page lacks finds nothing.
  EXPECT_TRUE(Names(search.FindCities(std::u16string_view(u"M\u4E2D"), 0, &lookups)).empty());
}

TEST_F(CitySearchTest, LongTextsAreCutToTheSearchBuffer) {
  std::vector<Place> places(1);
  // The name is longer than the 63 characters kept of a typed text, yet shorter than the 200 typed
  // below. Without the cut the typed text could not be a beginning of the name and nothing would
  // be found.
  places[0].name = std::string(70, 'a');
  places[0].place_id = 7;
  WriteIndexFiles(city_fixture::Build(places));
  CitySearch search(m_pool);
  ASSERT_TRUE(search.Open(m_folder.Path(), false));
  FakeLookups lookups(places);
  // The typed text is cut to 63 characters, which the 70-character name still begins with.
  EXPECT_EQ(Names(search.FindCities(std::string(200, 'A'), 0, &lookups)).size(), 1u);
}

// Corrupt index files: refused whole (no size, no end mark) or passed over entry by entry (tree positions).
TEST_F(CitySearchTest, CorruptIndexFilesAreRefusedOrPassedOver) {
  const std::vector<Place> places = IndexPlaces();
  const city_fixture::Files good = city_fixture::Build(places);
  FakeLookups lookups(places);
  struct Case {
    const char* what;
    std::vector<uint8_t> by_name;
    bool usable;
    size_t found;  // cities found for "Ber" when usable
  };
  std::vector<uint8_t> no_end_mark = good.by_name;
  // Replaces the closing 0x00 and leaves all other bytes alone, so the refusal can depend on the
  // end mark only.
  no_end_mark.back() = 0x85;
  std::vector<uint8_t> cut = good.by_name;
  cut.resize(cut.size() / 2);
  // The end mark is put back, so the file is accepted and the search itself has to cope with
  // entries that stop in the middle.
  cut.push_back(0x00);
  // Berg's value points past the one-page tree, Bernau's into the middle of a node, Bebra's at the root.
  std::vector<uint8_t> bad_positions{0x80};
  // An even value is twice a tree position, an odd one is twice a place id plus one. So 2 * 9000
  // lies past the 8192 bytes of the tree, 2 * 5 points into the root node, which takes up bytes 0
  // to 30, and BERLIN's 7 names place 3 without touching the tree.
  for (const auto& [name, value] : std::vector<std::pair<std::string, uint32_t>>{
           {"BERG", 2 * 9000}, {"BERNAU", 2 * 5}, {"BEBRA", 0}, {"BERLIN", 2 * 3 + 1}}) {
    bad_positions.insert(bad_positions.end(), name.begin(), name.end());
    AppendVarInt(bad_positions, value);
  }
  bad_positions.push_back(0x00);
  // The key runs straight into the end mark, so the reader meets the end of the data where the
  // entry's value should begin.
  std::vector<uint8_t> no_values = {0x80, 'B', 'E', 'R', 'G', 0x00};
  // Eight number bytes stand where one value is expected, and the country mark '@' is followed by
  // the end mark instead of a country number.
  std::vector<uint8_t> long_number = {0x80, 'B', 'E', 'R', 'G', 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, '@', 0x00};
  const std::vector<Case> cases = {
      {"empty file", {}, false, 0},
      {"end mark missing", no_end_mark, false, 0},
      {"only the end mark", {0x00}, true, 0},
      {"cut in half", cut, true, 0},
      {"positions out of range", bad_positions, true, 1},
      {"entry without value", no_values, true, 0},
      {"overlong number and code mark at the end", long_number, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Restores a matching set before one file is replaced, so each case differs from a good folder
    // in AllCitiesByName.idx alone.
    WriteIndexFiles(good);
    WriteFileBytes(Path("AllCitiesByName.idx"), c.by_name);
    // The same path holds other bytes in each pass, so each case gets a pool of its own instead of
    // the fixture's shared one.
    FilePoolPtr pool = FilePool::Create(1024);
    CitySearch search(pool);
    search.Open(m_folder.Path(), false);
    // One refused file is enough to lose the index search: AllCitiesByCountry.idx is intact in
    // each case.
    EXPECT_EQ(search.HasIndexFiles(), c.usable);
    // The search also runs when the index files were refused; there the point is that it returns
    // at all, and its result is not compared.
    const std::vector<std::string> names = Names(search.FindCities(std::string_view("Ber"), 0, &lookups));
    // Where the cut falls depends on the fixture's names, so the number of cities left in the half
    // file is not fixed here.
    if (c.usable && std::string(c.what) != "cut in half") {
      EXPECT_EQ(names.size(), c.found) << ::testing::PrintToString(names);
    }
  }
}

// Tree nodes: a whole node is read with its ids (its fields alone without them); a node that is not whole inside its
// page is no node to either read.
TEST_F(CitySearchTest, TreeNodesAreReadOnlyWhenWholeInsideTheirPage) {
  std::vector<uint8_t> tree(2 * 8192, 0);
  // Writes a node with a length the caller chooses freely, so that it can contradict the contents.
  // A consistent node has 31 + name + 4 * ids bytes: 30 fixed ones, the name, its zero byte and
  // the ids. The zero byte is not written, as the tree starts zeroed.
  const auto put_node = [&](uint32_t offset, uint16_t length, const std::string& name, std::vector<uint32_t> ids) {
    std::memcpy(tree.data() + offset, &length, 2);
    const int32_t level = 3, parent = 77, place = 55;
    std::memcpy(tree.data() + offset + 2, &level, 4);
    std::memcpy(tree.data() + offset + 6, &parent, 4);
    std::memcpy(tree.data() + offset + 10, &place, 4);
    std::memcpy(tree.data() + offset + 30, name.data(), name.size());
    for (size_t i = 0; i < ids.size(); ++i) std::memcpy(tree.data() + offset + 31 + name.size() + 4 * i, &ids[i], 4);
  };
  // A consistent node of 43 bytes: 31 fixed bytes, four letters and two ids of four bytes.
  put_node(100, 31 + 4 + 8, "Kiel", {5, 6});
  // A length of 20 does not even cover the fixed part of a node.
  put_node(200, 20, "Short", {});
  // Starts at 8152 and claims 60 bytes, so it would end 20 bytes into the second page.
  put_node(8192 - 40, 60, "Across", {});
  // With a length of 33 only the first three letters lie inside the node, and no zero byte ends
  // the name there.
  put_node(300, 33, "NoTerminator", {});
  // Lies in the second page, to show that positions count from the start of the file and not of a
  // page.
  put_node(8192 + 8, 31 + 3, "Ulm", {});
  WriteFileBytes(Path("EAreaI.tre"), tree);
  PagedFilePtr file = m_pool->Open(Path("EAreaI.tre"), 2, 0, 1, 8192);
  ASSERT_TRUE(file);
  AreaTreeNode node;
  ASSERT_TRUE(ReadAreaTreeNode(file, 100, node));
  EXPECT_EQ(node.name, "Kiel");
  EXPECT_EQ(node.level, 3);
  EXPECT_EQ(node.parent, 77);
  EXPECT_EQ(node.place, 55);
  EXPECT_EQ(node.ids, (std::vector<uint32_t>{5, 6}));
  // Uses the same node object again on purpose: its two ids from the full read must be gone
  // afterwards, or a caller would take them for this node's.
  ASSERT_TRUE(ReadAreaTreeNodeFields(file, 100, node));
  EXPECT_EQ(node.name, "Kiel");
  EXPECT_EQ(node.level, 3);
  EXPECT_EQ(node.parent, 77);
  EXPECT_EQ(node.place, 55);
  EXPECT_TRUE(node.ids.empty());
  ASSERT_TRUE(ReadAreaTreeNode(file, 8192 + 8, node));
  EXPECT_EQ(node.name, "Ulm");
  // Positions 0 and 400 hold zero bytes and so a length of 0; 200, 8152 and 300 are the three bad
  // nodes above; at 8191 the two length bytes would straddle the page end; the other two lie past
  // the 16384 bytes of the file.
  for (const uint32_t position : {0u, 0xFFFFFFFFu, 200u, 8192u - 40u, 300u, 400u, 8191u, 3u * 8192u + 8u}) {
    SCOPED_TRACE(position);
    EXPECT_FALSE(ReadAreaTreeNode(file, position, node));
    EXPECT_FALSE(ReadAreaTreeNodeFields(file, position, node));
  }
}

// A map whose index files and tree lie only in its archive: found there in archive mode; an empty index file in
// the archive is refused like one on disk.
TEST_F(CitySearchTest, IndexFilesComeFromTheArchivesInArchiveMode) {
  platform::ScopedSetting program_folder{"program_folder", VXA_LIBRARY_DIR};
  ASSERT_TRUE(ArchiveDllBinding::Load());
  ASSERT_TRUE(ArchivePooledFile::Install());
  const std::vector<Place> places = IndexPlaces();
  const city_fixture::Files files = city_fixture::Build(places);
  FakeLookups lookups(places);
  // The second pass differs in the empty country file alone.
  for (const bool empty_by_country : {false, true}) {
    SCOPED_TRACE(empty_by_country);
    vxa_test::ScratchFolder folder;
    vxa::ArchiveWriter writer;
    int root = -1;
    // The folder must be added first, because its index, returned through root, is the parent of
    // the three files.
    writer.Add(vxa_test::Folder("."), -1, &root);
    writer.Add(vxa_test::File("EAreaI.tre", files.tree), root);
    writer.Add(vxa_test::File("AllCitiesByName.idx", files.by_name), root);
    writer.Add(vxa_test::File("AllCitiesByCountry.idx", empty_by_country ? std::vector<uint8_t>() : files.by_country),
               root);
    std::string error;
    ASSERT_TRUE(writer.Write(folder / "maps.vxa", &error)) << error;
    ASSERT_TRUE(ArchiveDllBinding::Get()->Acquire(folder / "maps.vxa"));
    {
      // The inner block destroys the search and its pool before the archive is released below, so
      // nothing still reads from it then.
      FilePoolPtr pool = FilePool::Create(1024);
      CitySearch search(pool);
      // The folder on disk holds nothing but the archive, so opening without archive mode fails.
      // The same object must then still open with it.
      EXPECT_FALSE(search.Open(folder.Path(), false));
      ASSERT_TRUE(search.Open(folder.Path(), true));
      // Checked in both passes: a refused index file does not take the tree away.
      EXPECT_TRUE(search.AreaTree());
      EXPECT_EQ(search.HasIndexFiles(), !empty_by_country);
      if (!empty_by_country) {
        EXPECT_EQ(Names(search.FindCities(std::string_view("Berg"), 0, &lookups)),
                  (std::vector<std::string>{"Berg"}));
      }
    }
    EXPECT_TRUE(ArchiveDllBinding::Get()->Release(folder / "maps.vxa"));
  }
}

#pragma pack(push, 1)
// The rows are packed so that the members follow each other without gaps, as the column lists
// passed to the writer describe them. ByNameRow has 74 bytes this way; natural alignment would pad
// it to 76.
struct ByNameRow {
  char name[64];
  int32_t area_id;
  int32_t place_id;
  uint16_t country;
};
struct ByCountryRow {
  uint16_t country;
  char name[64];
  int32_t area_id;
  int32_t place_id;
  uint16_t code;
};
struct PostalText {
  char text[16];
};
// The four bounds count as four columns, so this row needs a list of five types and PostalCountry
// one of six.
struct PostalTextBounds {
  char text[16];
  float bounds[4];
};
struct PostalCountry {
  uint16_t country;
  char text[16];
  float bounds[4];
};
#pragma pack(pop)

TEST_F(CitySearchTest, CityTablesAnswerWithoutIndexFiles) {
  struct Row {
    const char* name;
    uint16_t country;
    int32_t area_id;
    int32_t place_id;
  };
  // The rows are not in name order, while the answers below are expected in it. Bern's area id
  // equals its place id, the case of a place that is its own area.
  const std::vector<Row> rows = {{"Berlin", 1, 500, 11}, {"Bern", 2, 12, 12}, {"Bergen", 3, 501, 13},
                                 {"Aachen", 1, 502, 14}};
  std::vector<ByNameRow> by_name;
  std::vector<ByCountryRow> by_country;
  std::vector<Place> places;
  for (const Row& row : rows) {
    ByNameRow a{};
    // Copies at most 63 characters into a zeroed row, so the name always keeps a terminating zero.
    std::strncpy(a.name, row.name, sizeof a.name - 1);
    a.area_id = row.area_id;
    a.place_id = row.place_id;
    a.country = row.country;
    by_name.push_back(a);
    ByCountryRow b{};
    b.country = row.country;
    std::strncpy(b.name, row.name, sizeof b.name - 1);
    b.area_id = row.area_id;
    b.place_id = row.place_id;
    b.code = row.country;
    by_country.push_back(b);
    Place place;
    place.name = row.name;
    place.place_id = row.place_id;
    places.push_back(place);
  }
  // One entry per row member in member order; the count passed to the writer must match the list's
  // length.
  const int32_t by_name_types[] = {11, 4, 4, 3};
  const int32_t by_country_types[] = {3, 11, 4, 4, 3};
  ASSERT_TRUE(FsrWriter<ByNameRow>::Write(Path("AllCitiesByName.fsr").c_str(), "", 1024, 3, 0, by_name_types, 4, 1,
                                          by_name.begin(), by_name.end()));
  ASSERT_TRUE(FsrWriter<ByCountryRow>::Write(Path("AllCitiesByCountry.fsr").c_str(), "", 1024, 3, 0,
                                             by_country_types, 5, 2, by_country.begin(), by_country.end()));
  CitySearch search(m_pool);
  ASSERT_TRUE(search.Open(m_folder.Path(), false));
  EXPECT_FALSE(search.HasIndexFiles());
  ASSERT_TRUE(search.HasCityTables());
  FakeLookups lookups(places);

  // The lower-case text finds the capitalised names, so case does not count in the table search
  // either.
  EXPECT_EQ(Names(search.FindCities(std::string_view("ber"), 0, &lookups)),
            (std::vector<std::string>{"Bergen", "Berlin", "Bern"}));
  EXPECT_EQ(Names(search.FindCities(std::string_view("Ber"), 2, &lookups)), (std::vector<std::string>{"Bern"}));
  EXPECT_TRUE(Names(search.FindCities(std::string_view("Ber"), 4, &lookups)).empty());

  // A place that is its own area: no area, its object's bounds; otherwise the area's bounds.
  CityIteratorPtr found = search.FindCities(std::string_view("Bern"), 0, &lookups);
  auto* cities = found.Get();
  ASSERT_TRUE(cities->IsValid());
  CityRecordPtr bern = cities->Current();
  EXPECT_EQ(bern->Name(), "Bern");
  EXPECT_EQ(bern->AreaId(), -1);
  EXPECT_EQ(bern->CountryCode(), 2);
  // Without index files the second text comes from PlaceName, capitalised, and not from PlaceNames
  // as in the index search.
  EXPECT_EQ(bern->SecondText(), "District Of Bern");
  float bounds[4];
  bern->GetBounds(bounds);
  // PlaceBounds of place 12 starts at 12; asking AreaBounds with the same id would have given 24.
  EXPECT_EQ(bounds[0], 12.0f);
  found = search.FindCities(std::string_view("Berlin"), 0, &lookups);
  cities = found.Get();
  ASSERT_TRUE(cities->IsValid());
  CityRecordPtr berlin = cities->Current();
  EXPECT_EQ(berlin->AreaId(), 500);
  berlin->GetBounds(bounds);
  // AreaBounds gives 500 * 2 = 1000, whereas the place's own bounds would start at 11.
  EXPECT_EQ(bounds[0], 1000.0f);
  EXPECT_EQ(std::string(berlin->PostalCodeText()), "10011");
}

TEST_F(CitySearchTest, TheTreeStandsInForTheCityTables) {
  std::vector<ByNameRow> by_name(1);
  // The whole field may be given as the limit because the name is much shorter: strncpy fills the
  // rest with zeros.
  std::strncpy(by_name[0].name, "Berlin", sizeof by_name[0].name);
  const int32_t types[] = {11, 4, 4, 3};
  ASSERT_TRUE(FsrWriter<ByNameRow>::Write(Path("AllCitiesByName.fsr").c_str(), "", 1024, 3, 0, types, 4, 1,
                                          by_name.begin(), by_name.end()));
  // A single page of zeros is enough for the tree to open; no node is read from it here.
  WriteFileBytes(Path("EAreaI.tre"), std::vector<uint8_t>(8192, 0));
  CitySearch search(m_pool);
  ASSERT_TRUE(search.Open(m_folder.Path(), false));
  EXPECT_TRUE(search.AreaTree());
  EXPECT_FALSE(search.HasCityTables());
  // After closing, the tree must be gone too, not just the open state.
  search.Close();
  EXPECT_FALSE(search.IsOpen());
  EXPECT_FALSE(search.AreaTree());
}

// The bounds are those of the first code found; the list stays empty when no code matches.
struct PostalNames {
  std::vector<std::string> codes;
  std::vector<float> first_bounds;
};

// Runs the postal search to its end, with the same kind of guard against an endless iterator as
// Names.
PostalNames FindPostal(CitySearch& search, std::string_view text, int32_t scope) {
  PostalNames result;
  NameIteratorPtr found = search.FindNames(text, scope);
  auto* codes = found.Get();
  for (int guard = 0; codes->IsValid() && guard < 100; ++guard) {
    const PostalCodeRecordPtr record = codes->Current();
    result.codes.push_back(record->Text());
    if (result.first_bounds.empty()) {
      float bounds[4];
      record->GetBounds(bounds);
      result.first_bounds.assign(bounds, bounds + 4);
    }
    codes->Next();
  }
  return result;
}

TEST_F(CitySearchTest, PostalCodesOfEveryLayout) {
  // Ascending, and chosen so that "123" matches two codes, "124" one and "1" three. The countries
  // below belong to the codes by index.
  const char* codes[] = {"12345", "12399", "12400", "20095"};
  const uint16_t countries[] = {1, 2, 1, 1};
  {
    SCOPED_TRACE("text only: no bounds, the scope's country does not count");
    std::vector<PostalText> rows;
    for (const char* code : codes) {
      PostalText row{};
      std::strncpy(row.text, code, sizeof row.text - 1);
      rows.push_back(row);
    }
    const int32_t types[] = {9};
    ASSERT_TRUE(FsrWriter<PostalText>::Write(Path("PLZes.fsr").c_str(), "", 1024, 3, 0, types, 1, 1, rows.begin(),
                                             rows.end()));
    CitySearch search(m_pool);
    ASSERT_TRUE(search.Open(m_folder.Path(), false));
    EXPECT_EQ(search.PostalTableLayout(), CitySearch::PostalLayout::kText);
    // No row belongs to country 7, yet both codes are found, because this layout has no country
    // column to compare.
    const PostalNames found = FindPostal(search, "123", 7);
    EXPECT_EQ(found.codes, (std::vector<std::string>{"12345", "12399"}));
    EXPECT_EQ(found.first_bounds, (std::vector<float>{0, 0, 0, 0}));
  }
  {
    SCOPED_TRACE("text and bounds");
    std::vector<PostalTextBounds> rows;
    float base = 1;
    for (const char* code : codes) {
      PostalTextBounds row{};
      std::strncpy(row.text, code, sizeof row.text - 1);
      // The base grows by 10 per row: 12400, the third, gets 21 to 24 and 20095 gets 31 to 34.
      for (int i = 0; i < 4; ++i) row.bounds[i] = base + static_cast<float>(i);
      base += 10;
      rows.push_back(row);
    }
    const int32_t types[] = {9, 6, 6, 6, 6};
    ASSERT_TRUE(FsrWriter<PostalTextBounds>::Write(Path("PLZes.fsr").c_str(), "", 1024, 3, 0, types, 5, 1,
                                                   rows.begin(), rows.end()));
    // PLZes.fsr was just rewritten in another layout under the same path, so a new pool is used
    // instead of the one that served the previous block.
    FilePoolPtr pool = FilePool::Create(1024);
    CitySearch search(pool);
    ASSERT_TRUE(search.Open(m_folder.Path(), false));
    EXPECT_EQ(search.PostalTableLayout(), CitySearch::PostalLayout::kTextBounds);
    const PostalNames found = FindPostal(search, "124", 0);
    EXPECT_EQ(found.codes, (std::vector<std::string>{"12400"}));
    EXPECT_EQ(found.first_bounds, (std::vector<float>{21, 22, 23, 24}));
    float bounds[4];
    search.GetBoundsByName("20095", 0, bounds);
    EXPECT_EQ(bounds[3], 34.0f);
    // The bounds lookup wants the whole code, unlike the search, which takes a beginning. The 34
    // left in the array by the call before shows that a miss writes zeros.
    search.GetBoundsByName("2009", 0, bounds);
    EXPECT_EQ(bounds[3], 0.0f);
  }
  {
    SCOPED_TRACE("country, text and bounds: the scope's country counts");
    std::vector<PostalCountry> rows;
    for (size_t i = 0; i < std::size(codes); ++i) {
      PostalCountry row{};
      row.country = countries[i];
      std::strncpy(row.text, codes[i], sizeof row.text - 1);
      // The row's index serves as its first bound, so 12400 is recognised by 2 below.
      row.bounds[0] = static_cast<float>(i);
      rows.push_back(row);
    }
    const int32_t types[] = {3, 9, 6, 6, 6, 6};
    ASSERT_TRUE(FsrWriter<PostalCountry>::Write(Path("PLZes.fsr").c_str(), "", 1024, 3, 0, types, 6, 2,
                                                rows.begin(), rows.end()));
    FilePoolPtr pool = FilePool::Create(1024);
    CitySearch search(pool);
    ASSERT_TRUE(search.Open(m_folder.Path(), false));
    EXPECT_EQ(search.PostalTableLayout(), CitySearch::PostalLayout::kCountryTextBounds);
    EXPECT_EQ(FindPostal(search, "123", 1).codes, (std::vector<std::string>{"12345"}));
    EXPECT_EQ(FindPostal(search, "123", 2).codes, (std::vector<std::string>{"12399"}));
    // The low 16 bits of 0x10001 are country 1. That leaves out 12399, which belongs to country 2,
    // and 20095 does not begin with 1.
    EXPECT_EQ(FindPostal(search, "1", 0x10001).codes, (std::vector<std::string>{"12345", "12400"}));
    EXPECT_TRUE(FindPostal(search, "123", 3).codes.empty());
    float bounds[4];
    search.GetBoundsByName("12400", 1, bounds);
    EXPECT_EQ(bounds[0], 2.0f);
    const NameIteratorPtr wide = search.FindNames(std::u16string_view(u"200"), 1);
    auto* iterator = wide.Get();
    ASSERT_TRUE(iterator->IsValid());
    EXPECT_EQ(iterator->Current()->WideText(), u"20095");
  }
}

TEST_F(CitySearchTest, NothingOpenFindsNothing) {
  CitySearch search(m_pool);
  // Opening an empty folder fails, but the object stays usable: the searches below hand out
  // iterators that are invalid from the start, not null ones.
  EXPECT_FALSE(search.Open(m_folder.Path(), false));
  FakeLookups lookups({});
  EXPECT_TRUE(Names(search.FindCities(std::string_view("Ber"), 0, &lookups)).empty());
  EXPECT_TRUE(FindPostal(search, "1", 0).codes.empty());
  // Starts at 1 so that the zero expected below proves the call writes the bounds even with no
  // table open.
  float bounds[4] = {1, 1, 1, 1};
  search.GetBoundsByName("1", 0, bounds);
  EXPECT_EQ(bounds[0], 0.0f);
}

}  // namespace
