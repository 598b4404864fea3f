// The contacts store osm2base makes: which points of interest become contacts and in which order, the second and
// third addresses of every third contact, the store's text as the handheld's reader reads it, the option, and the
// contacts of the real extract.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/devices/contacts_store.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "tools/osm2base/command_line.h"
#include "tools/osm2base/osm_contacts.h"
#include "tools/osm2base/osm_reader.h"
#include "tools/osm2base/testing/osm_text.h"

namespace osm2base {
namespace {

// Turns small OpenStreetMap texts into contacts and checks them text by text. The helpers make tag
// lists, which OsmText numbers and writes out; Read passes that text through a temporary file into
// OsmData, and BuildContacts picks and orders the contacts that AddressText then flattens for
// comparison. Two further tests take the store's text through the handheld's parser, once in
// memory and once as written by the osm2base program itself. The last test runs on the real
// extract and is skipped where that file is absent.
OsmData Read(const std::string& text) {
  platform::testing::TempFolder folder("osm2base_contacts");
  const std::string path = folder.Path() + "/input.osm";
  std::ofstream(path, std::ios::binary) << text;
  OsmData data;
  std::string error;
  EXPECT_TRUE(ReadOsmFile(path, data, &error)) << error;
  return data;
}

Tags Address(const std::string& street, const std::string& number, const std::string& postcode,
             const std::string& city) {
  // A part given as empty leaves its tag out altogether instead of writing an empty value, so the
  // tests can make addresses without a number, postal code or city.
  Tags tags;
  if (!street.empty()) tags.emplace_back("addr:street", street);
  if (!number.empty()) tags.emplace_back("addr:housenumber", number);
  if (!postcode.empty()) tags.emplace_back("addr:postcode", postcode);
  if (!city.empty()) tags.emplace_back("addr:city", city);
  return tags;
}

Tags Join(Tags tags, const Tags& more) {
  // Appends without looking for equal keys, so a key present in both lists would stand twice.
  tags.insert(tags.end(), more.begin(), more.end());
  return tags;
}

Tags Poi(const std::string& name, Tags tags) {
  // The amenity tag makes the object a point of interest and the name makes it eligible as a
  // contact; whether it becomes one then depends on the address tags passed in.
  tags.emplace_back("amenity", "restaurant");
  tags.emplace_back("name", name);
  return tags;
}

// Street, postal code and city of address `which` (0 to 2) of a contact, joined by "|".
std::string AddressText(const OsmContact& contact, size_t which) {
  // The three parts lie side by side from the address's first text on, so an address that is not
  // set reads as "||".
  const size_t first = kContactAddresses[which];
  return contact[first] + "|" + contact[first + 1] + "|" + contact[first + 2];
}

TEST(OsmContacts, NamedPointsWithAddressInIdOrderEveryThirdWithThreeAddresses) {
  OsmText osm;
  osm.Node(1150000, 4990000, Poi("Bock", Address("Hauptstraße", "9", "95463", "Bindlach")));      // node 1
  osm.Node(1150010, 4990000, Poi("Ohne Adresse", {}));                                            // left out
  osm.Node(1150020, 4990000, Poi("Ohne Ort", Address("Hauptstraße", "3", "95463", "")));          // left out
  // It has an address and an amenity but no name: no contact comes of it, yet its house number
  // still puts it among the addresses that third addresses are drawn from. Nodes 6 and 7 serve the
  // same purpose.
  osm.Node(1150030, 4990000, Join(Address("Hauptstraße", "4", "95463", "Bindlach"), {{"amenity", "restaurant"}}));
  osm.Node(1150040, 4990000, Poi("Zum Bahnhof", Address("Bahnhofstraße", "20", "95463", "Bindlach")));  // node 5
  osm.Node(1150050, 4990000, Address("cottenbach", "25", "95500", "Heinersreuth-Cottenbach"));    // node 6
  osm.Node(1150060, 4990000, Address("Am Anger", "1", "", "Altdorf"));                             // node 7
  // Without a house number this is still a contact, but it is not in the pool for third addresses.
  // It turns up as the second address of "Zum Bahnhof" because it is the contact that follows.
  osm.Node(1150070, 4990000, Poi("Café Sonne", Address("Erlenstraße", "", "95463", "Bindlach")));  // node 8
  osm.Node(1150080, 4990000, Poi("Eiche", Address("Ring", "2", "", "Heinersreuth")));              // node 9
  osm.Node(1150090, 4990000, Poi("Linde", Address("Ring", "4", "", "Heinersreuth")));              // node 10
  // A way of id 1: between node 1 and node 5 in id order, though the file has it after every node.
  const int64_t corner = osm.Node(1150100, 4990100);
  // The braces evaluate from left to right, so the two new corners get their node ids in the order
  // written, and repeating the first corner closes the ring.
  osm.Way({corner, osm.Node(1150110, 4990100), osm.Node(1150110, 4990110), corner},
          Join(Address("Ringstraße", "2", "95463", "Bindlach"), {{"shop", "bakery"}, {"name", "Bäckerei"}}));
  const std::vector<OsmContact> contacts = BuildContacts(Read(osm.Text()));

  struct Expected {
    const char* name;
    const char* first;
    const char* second;  // empty: none
    const char* third;
  };
  // The house-number addresses by city in byte order: Altdorf, Bindlach (nodes 1, 4, 5, way 1),
  // Heinersreuth (nodes 9, 10), Heinersreuth-Cottenbach; the third contact takes Altdorf's first, the sixth
  // Bindlach's first.
  const Expected expected[] = {
      {"Bock", "Hauptstraße 9|95463|Bindlach", "", ""},
      {"Bäckerei", "Ringstraße 2|95463|Bindlach", "", ""},
      {"Zum Bahnhof", "Bahnhofstraße 20|95463|Bindlach", "Erlenstraße|95463|Bindlach", "Am Anger 1||Altdorf"},
      {"Café Sonne", "Erlenstraße|95463|Bindlach", "", ""},
      {"Eiche", "Ring 2||Heinersreuth", "", ""},
      {"Linde", "Ring 4||Heinersreuth", "Hauptstraße 9|95463|Bindlach", "Hauptstraße 9|95463|Bindlach"},
  };
  // Has to stop the test on a mismatch, since the loop below indexes expected by the contact's
  // position.
  ASSERT_EQ(contacts.size(), std::size(expected));
  for (size_t i = 0; i < contacts.size(); ++i) {
    SCOPED_TRACE(expected[i].name);
    const OsmContact& contact = contacts[i];
    EXPECT_EQ(contact[kContactCompany], expected[i].name);
    EXPECT_EQ(contact[kContactLastName], expected[i].name);
    EXPECT_EQ(contact[kContactFirstName], "");
    EXPECT_EQ(AddressText(contact, 0), expected[i].first);
    // An empty expected string stands for no address, which AddressText gives as "||". Linde is
    // the last of six contacts, so its second address wraps round to Bock's.
    EXPECT_EQ(AddressText(contact, 1), *expected[i].second ? expected[i].second : "||");
    EXPECT_EQ(AddressText(contact, 2), *expected[i].third ? expected[i].third : "||");
    for (size_t text = 0; text < contact.size(); ++text) {
      // Everything from the first address on counts as used, and the address checks above cover
      // it. The remaining texts must stay empty, so a value written to a wrong index shows up
      // here.
      const bool used = text == kContactCompany || text == kContactLastName || text >= kContactAddresses[0];
      if (!used) {
        EXPECT_EQ(contact[text], "") << text;
      }
    }
  }
}

TEST(OsmContacts, ThirdAddressesTakeEveryCityInTurn) {
  OsmText osm;
  for (int i = 0; i < 9; ++i) {
    const std::string number = std::to_string(i + 1);
    osm.Node(1150000 + 10 * i, 4990000, Poi("P" + std::to_string(i), Address("Weg", number, "", "Bindlach")));
  }
  // These two have no name, so they add a second city to the pool without adding contacts. Number
  // 25 comes before 11 on purpose: within a city the addresses keep id order and are not sorted by
  // number.
  osm.Node(1150000, 4990100, Address("cottenbach", "25", "95500", "Heinersreuth-Cottenbach"));
  osm.Node(1150000, 4990110, Address("cottenbach", "11", "95500", "Heinersreuth-Cottenbach"));
  const std::vector<OsmContact> contacts = BuildContacts(Read(osm.Text()));
  ASSERT_EQ(contacts.size(), 9u);
  // Cities Bindlach (the nine points), Heinersreuth-Cottenbach (two): in turn, each city's next address.
  EXPECT_EQ(AddressText(contacts[2], 2), "Weg 1||Bindlach");
  // Contacts 2, 5 and 8 are the first, second and third to draw. With two cities the draws go
  // Bindlach, Heinersreuth-Cottenbach, then Bindlach again, where the next unused address is Weg
  // 2.
  EXPECT_EQ(AddressText(contacts[5], 2), "cottenbach 25|95500|Heinersreuth-Cottenbach");
  EXPECT_EQ(AddressText(contacts[8], 2), "Weg 2||Bindlach");
  EXPECT_EQ(AddressText(contacts[8], 1), "Weg 1||Bindlach");  // the first's: the last has no next
  EXPECT_EQ(AddressText(contacts[2], 1), "Weg 4||Bindlach");
}

TEST(OsmContacts, StoreTextReadsBackAsWritten) {
  OsmContact awkward;
  // Holds the characters that would break a line-based, tab-separated text, and at the end a
  // literal backslash followed by t, which must not come back as a tab.
  awkward[kContactCompany] = "Tab\there, line\nbreak, return\r, back\\slash \\t";
  awkward[kContactLastName] = "Ümlaut|Pipe";
  awkward[19] = "Ort";
  OsmContact plain;
  plain[kContactCompany] = "Bock";
  const std::string text = FormatContactsStore({awkward, plain});
  // The line break inside the company text must be escaped: written raw, it would make a fourth
  // line and split the contact in two.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3) << "a comment and one line per contact";
  std::vector<platform::ContactTexts> read;
  platform::ParseContactsStore(text, read);
  ASSERT_EQ(read.size(), 2u);
  for (size_t i = 0; i < platform::kContactTextCount; ++i) {
    // The handheld's reader gives UTF-16 while the contact holds UTF-8, so the written side is
    // converted before comparing. The loop covers the empty texts as well.
    EXPECT_EQ(read[0][i], platform::Utf8ToUtf16(awkward[i])) << i;
    EXPECT_EQ(read[1][i], platform::Utf8ToUtf16(plain[i])) << i;
  }
}

TEST(OsmContacts, OptionWritesTheStoreWithTheMap) {
  Osm2baseOptions options;
  EXPECT_TRUE(ParseOsm2baseArguments({"in.osm", "--out", "dir", "--contacts", "c.tsv"}, options, nullptr));
  EXPECT_EQ(options.contacts, "c.tsv");
  // The same options object is parsed into again, so the check after it also proves that a path
  // from an earlier parse does not linger.
  EXPECT_TRUE(ParseOsm2baseArguments({"in.osm", "--out", "dir"}, options, nullptr));
  EXPECT_EQ(options.contacts, "");
  std::string error;
  // Three refusals: the option without a value, with an empty value, and given twice.
  for (const std::vector<std::string>& bad :
       {std::vector<std::string>{"in.osm", "--out", "dir", "--contacts"},
        std::vector<std::string>{"in.osm", "--out", "dir", "--contacts", ""},
        std::vector<std::string>{"in.osm", "--out", "dir", "--contacts", "a", "--contacts", "b"}}) {
    EXPECT_FALSE(ParseOsm2baseArguments(bad, options, &error)) << bad.size();
  }

  OsmText osm;
  const int64_t a = osm.Node(1150000, 4990000), b = osm.Node(1150100, 4990000);
  osm.Way({a, b}, {{"highway", "residential"}, {"name", "Hauptstraße"}});
  osm.Node(1150050, 4990010, Poi("Bock", Address("Hauptstraße", "9", "95463", "Bindlach")));
  platform::testing::TempFolder folder("osm2base_contacts_program");
  const std::string input = folder.Path() + "/small.osm";
  // The temporary stream closes at the end of this statement, so the whole file is on disk before
  // the program starts.
  std::ofstream(input, std::ios::binary) << osm.Text();
  const std::string store = folder.Path() + "/Contacts.tsv";
  const std::string log = folder.Path() + "/osm2base.log";
  auto run = [&](const std::string& arguments) {
    // Both output streams go to the log, and each run overwrites it, so the log holds only the
    // latest run when it is read.
    return std::system((std::string(OSM2BASE_COMMAND) + " " + arguments + " > \"" + log + "\" 2>&1").c_str());
  };
  ASSERT_EQ(run(input + " --out " + folder.Path() + "/map --levels 1 --contacts " + store), 0)
      << platform::testing::ReadFileBytes(log);
  EXPECT_NE(platform::testing::ReadFileBytes(log).find("contacts: 1 in"), std::string::npos);
  std::vector<platform::ContactTexts> read;
  platform::ParseContactsStore(platform::testing::ReadFileBytes(store), read);
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0][kContactCompany], u"Bock");
  EXPECT_EQ(read[0][kContactAddresses[0]], u"Hauptstraße 9");

  // A map that cannot be built leaves no store; the usage text names the option.
  const std::string empty = folder.Path() + "/empty.osm";
  std::ofstream(empty, std::ios::binary) << OsmText().Text();
  const std::string other = folder.Path() + "/other.tsv";
  // An input without objects makes the program fail, and the check after it shows that the store
  // is not written ahead of a successful map.
  EXPECT_NE(run(empty + " --out " + folder.Path() + "/empty --contacts " + other), 0);
  EXPECT_FALSE(std::filesystem::exists(other));
  run("--help");
  EXPECT_NE(platform::testing::ReadFileBytes(log).find("--contacts FILE"), std::string::npos);
}

// The real extract's contacts: about thirty, most of them in Bindlach, the known ones with their addresses, and
// third addresses that name the hyphenated town the map knows by its first part.
TEST(OsmContacts, RealExtractContacts) {
  const std::string path = std::string(OSM_EXTRACT_FOLDER) + "/north-bayreuth.osm.gz";
  if (!std::filesystem::exists(path)) GTEST_SKIP() << "the real extract is not there";
  OsmData data;
  std::string error;
  ASSERT_TRUE(ReadOsmFile(path, data, &error)) << error;
  const std::vector<OsmContact> contacts = BuildContacts(data);
  EXPECT_GE(contacts.size(), 25u);
  EXPECT_LE(contacts.size(), 40u);
  size_t bindlach = 0;
  size_t cottenbach = 0;
  for (size_t i = 0; i < contacts.size(); ++i) {
    // Adds the comparison's result, 0 or 1. The city is the third text of an address, hence the
    // offset of 2.
    bindlach += contacts[i][kContactAddresses[0] + 2] == "Bindlach";
    cottenbach += contacts[i][kContactAddresses[2] + 2] == "Heinersreuth-Cottenbach";
    // Holds in both directions: contacts 2, 5, 8 and so on must have a street in their third
    // address, and the others must have none.
    EXPECT_EQ(!contacts[i][kContactAddresses[2]].empty(), i % 3 == 2) << contacts[i][kContactCompany];
  }
  EXPECT_GE(bindlach, 15u);
  EXPECT_GE(cottenbach, 1u);
  struct Known {
    const char* name;
    const char* address;
  };
  for (const Known& known : {Known{"Bock", "Hauptstraße 9|95463|Bindlach"},
                             Known{"Zum Bahnhof", "Bahnhofstraße 20|95463|Bindlach"},
                             Known{"Cafeteria Sonngard", "St.-Georgen-Straße 16|95463|Bindlach"}}) {
    const auto found = std::find_if(contacts.begin(), contacts.end(),
                                    [&](const OsmContact& contact) { return contact[kContactCompany] == known.name; });
    // Stops before the iterator is dereferenced below when a known name is missing.
    ASSERT_NE(found, contacts.end()) << known.name;
    EXPECT_EQ(AddressText(*found, 0), known.address);
  }
}

}  // namespace
}  // namespace osm2base
