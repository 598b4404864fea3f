// The profile files in this build's path form: the 156-byte binary file taken whole or refused, the ini keys read
// with their missing and unreadable values, what is written and what is not read back, and Save/Load round trips.
#include "routing/network/routing_profile.h"

#include <gtest/gtest.h>

#include <bit>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/tests/support/page_test_support.h"

namespace {

using network_test::ReadBytes;
using network_test::ToNetworkPath;
using network_test::WriteBytes;

// A profile that differs from the defaults in every word the files carry, with integral speeds and costs that
// "%f" writes exactly, and the ferry copies consistent with their source.
RoutingProfile ChangedProfile() {
  RoutingProfile profile;
  // Runs from 11 for class 0 to 56 for class 15. The ini files hold speeds as integers, so a
  // fraction here would not survive the round trip.
  for (int c = 0; c < 16; ++c) profile.SetClassSpeed(c, static_cast<float>(11 + 3 * c));
  // The ini carries one ferry speed, key 0 of its section, and reading it fills classes 16 to 31.
  // Different values here could not come back. The cost weights from 16 on follow the same rule.
  for (int c = 16; c < 32; ++c) profile.SetClassSpeed(c, 7.0f);
  for (int w = 0; w < 16; ++w) profile.SetCostWeight(w, 0.5f * static_cast<float>(w + 1));
  for (int w = 16; w < 32; ++w) profile.SetCostWeight(w, 2.5f);
  profile.SetCrossingWeight(0.25f);
  profile.SetUrbanWeight(1.5f);
  profile.SetRouteType(2);
  profile.SetMixFactor(0.125f);
  profile.SetHighwayPreference(2.0f);
  profile.SetQuality(2);
  for (int a = 0; a < RoutingProfile::kAttributeCount; ++a) {
    // Eighths from 0.25 for attribute 0 to 0.75 for attribute 4, exact both in binary and in six
    // decimals.
    profile.SetAttributeFactor(a, 0.125f * static_cast<float>(a + 2));
  }
  profile.SetTankSize(45);
  profile.SetVehicleType(9);
  profile.SetCostMultiplier(5, 0.75f);
  // The setters leave the speed table alone. Without this call the table would still hold the
  // default speeds, and comparisons with a profile whose table was rebuilt on reading would fail.
  profile.BuildSpeedTable();
  return profile;
}

using platform::testing::ReadFileBytes;

// Binary mode keeps the "\r\n" in the texts as given; a text stream on Windows would turn it into
// "\r\r\n".
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

// Host names a file for the test's own reads and writes, and Path names the same file in the form
// the profile's methods take, so both sides work on one file.
class RoutingProfileFileTest : public ::testing::Test {
 protected:
  std::string Host(const std::string& name) const { return m_folder.Path() + "/" + name; }
  // Returns by value, so a c_str() taken from the result holds only until the end of the full
  // expression; the tests therefore call it inside the argument list.
  NetworkPath Path(const std::string& name) const { return ToNetworkPath(Host(name)); }

  // GoogleTest builds a new fixture object for each test, so this member is constructed afresh
  // every time.
  platform::testing::TempFolder m_folder{"routing_profile_test"};
};

TEST_F(RoutingProfileFileTest, BinaryFileHoldsTheFirst39WordsAndReadsBack) {
  // With an empty folder path Host would give "/car.cnf", a file at the root of the file system,
  // so the test stops before it writes anything.
  ASSERT_FALSE(m_folder.Path().empty());
  RoutingProfile written = ChangedProfile();
  written.MutableRecord().version = 7;  // WriteBinary always writes its own version
  ASSERT_TRUE(written.WriteBinary(Path("car.cnf").c_str()));
  // WriteBinary puts its version into the object as well as into the file, which is why it cannot
  // be called on a const profile.
  EXPECT_EQ(written.Version(), RoutingProfile::kVersion);

  const std::vector<uint8_t> bytes = ReadBytes(Host("car.cnf"));
  // Words 0 to 38 at 4 bytes each: 39 x 4 = 156.
  ASSERT_EQ(bytes.size(), 156u);
  EXPECT_EQ(LoadU32(bytes.data()), 0x15061999u);
  EXPECT_EQ(LoadF32(bytes.data() + 4), 11.0f);          // class 0
  // Word w starts at byte 4 * w, so the route type, word 35, is at byte 140. It is stored as an
  // integer, unlike the speeds.
  EXPECT_EQ(LoadI32(bytes.data() + 4 * 35), 2);         // type
  EXPECT_EQ(LoadF32(bytes.data() + 4 * 37), 2.0f);      // highway preference

  RoutingProfile read;
  ASSERT_TRUE(read.ReadBinary(Path("car.cnf").c_str()));
  const RoutingProfile defaults;
  for (int w = 0; w < RoutingProfile::kWordCount; ++w) {
    // The words from 39 on include the speed table, which therefore keeps its defaults: after
    // ReadBinary class 0 has speed 11 while its table entry is still 120. Whoever needs the table
    // must call BuildSpeedTable afterwards.
    EXPECT_EQ(read.Word(w), w <= 38 ? written.Word(w) : defaults.Word(w)) << "word " << w;
  }
}

TEST_F(RoutingProfileFileTest, ShortOrForeignBinaryFilesAreRefusedWhole) {
  ASSERT_FALSE(m_folder.Path().empty());
  std::vector<uint8_t> good(156, 0);
  StoreU32(good.data(), 0x15061999u);
  // Fills the integer words 35 and 38 with float bits too. Only the version and the size decide
  // whether a file is accepted, not the values in it.
  for (int w = 1; w <= 38; ++w) StoreF32(good.data() + 4 * w, 33.0f);
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    bool accepted;
  };
  std::vector<uint8_t> other_version = good;
  StoreU32(other_version.data(), 0x15061998u);
  std::vector<uint8_t> zero_version = good;
  StoreU32(zero_version.data(), 0);
  std::vector<uint8_t> longer = good;
  // Adds 44 bytes of 0xEE. If reading ran past word 38, they would show up in word 39, which is
  // checked below.
  longer.resize(200, 0xEE);
  const std::vector<Case> cases = {
      {"empty", {}, false},
      {"version only", std::vector<uint8_t>(good.begin(), good.begin() + 4), false},
      {"one byte short", std::vector<uint8_t>(good.begin(), good.end() - 1), false},
      {"other version", other_version, false},
      {"version 0", zero_version, false},
      {"whole", good, true},
      {"longer: the first 156 bytes", longer, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteBytes(Host("case.cnf"), c.bytes);
    // Starts from changed values, so a refused file that reset the profile to its defaults would
    // be noticed as well as one that was partly copied.
    RoutingProfile profile = ChangedProfile();
    const RoutingProfile before = profile;
    EXPECT_EQ(profile.ReadBinary(Path("case.cnf").c_str()), c.accepted);
    if (c.accepted) {
      EXPECT_EQ(profile.ClassSpeed(0), 33.0f);
      // Compares bits, because word 38 is the integer quality and the file's word arrives there
      // without conversion.
      EXPECT_EQ(profile.Word(38), std::bit_cast<uint32_t>(33.0f));
      EXPECT_EQ(profile.Word(39), before.Word(39));
    } else {
      // Equality covers the whole record byte for byte, so even one word taken from the 155-byte
      // file would fail here.
      EXPECT_TRUE(profile == before);
    }
  }
  RoutingProfile profile = ChangedProfile();
  const RoutingProfile before = profile;
  EXPECT_FALSE(profile.ReadBinary(Path("missing.cnf").c_str()));
  EXPECT_FALSE(profile.ReadBinary(NetworkPath().c_str()));
  EXPECT_FALSE(profile.ReadBinary(nullptr));
  EXPECT_FALSE(profile.ReadBinary(ToNetworkPath(m_folder.Path()).c_str()));  // a folder
  EXPECT_TRUE(profile == before);
}

TEST_F(RoutingProfileFileTest, IniKeysMissingUnreadableAndCopied) {
  ASSERT_FALSE(m_folder.Path().empty());
  struct Case {
    const char* what;
    std::string ini;
    // A plain function pointer is enough because the lambdas capture nothing; what they need comes
    // in as the profile after reading and the one before.
    void (*expect)(const RoutingProfile& read, const RoutingProfile& before);
  };
  const std::vector<Case> cases = {
      {"ferry speed to classes 16 to 31, rebuilt table", "[Speed Ferry]\r\n0=5\r\n",
       [](const RoutingProfile& read, const RoutingProfile&) {
         for (int c = 16; c < 32; ++c) EXPECT_EQ(read.ClassSpeed(c), 5.0f) << c;
         EXPECT_EQ(read.SpeedTableEntry(16), 5);
         EXPECT_EQ(read.SpeedTableEntry(31), 5);
       }},
      {"ferry cost to weights 16 to 31", "[Cost Ferry]\r\n0=2.75\r\n",
       [](const RoutingProfile& read, const RoutingProfile&) {
         for (int w = 16; w < 32; ++w) EXPECT_EQ(read.CostWeight(w), 2.75f) << w;
       }},
      {"missing keys keep values, vehicle type 1", "[Costs]\r\nTank size=45\r\n",
       [](const RoutingProfile& read, const RoutingProfile& before) {
         EXPECT_EQ(read.TankSize(), 45);
         // The vehicle type is the exception among the missing keys: it was 9 before and becomes 1
         // instead of being kept.
         EXPECT_EQ(read.VehicleType(), 1);
         RoutingProfile expected = before;
         expected.SetTankSize(45);
         expected.SetVehicleType(1);
         EXPECT_TRUE(read == expected);
       }},
      {"unreadable numbers read as 0",
       "[Speed Country]\r\n0=fast\r\n[Cost City]\r\n3=abc\r\n[Algorithm]\r\nType=x\r\nQuality=\r\n"
       "FastOrQuality=??\r\nVehicle Type=car\r\n[Speed Ferry]\r\n0=slow\r\n",
       [](const RoutingProfile& read, const RoutingProfile&) {
         EXPECT_EQ(read.ClassSpeed(0), 0.0f);
         EXPECT_EQ(read.SpeedTableEntry(0), 0);
         // Entry 64 is class 0 with the first attribute. Its speed 0 is raised to 1, since only
         // plain entries such as entry 0 may be 0.
         EXPECT_EQ(read.SpeedTableEntry(64), 1);
         EXPECT_EQ(read.CostWeight(3), 0.0f);
         EXPECT_EQ(read.RouteType(), 0);
         EXPECT_EQ(read.Quality(), 0);
         EXPECT_EQ(read.CostMultiplier(5), 0.0f);
         // A key that is present but unreadable gives 0, whereas a missing one gives 1.
         EXPECT_EQ(read.VehicleType(), 0);
         EXPECT_EQ(read.ClassSpeed(20), 0.0f);
       }},
      {"integers, decimals, low 16 bits of quality, keys without regard to case",
       "[speed city]\r\n0=50\r\n[SPEED COUNTRY]\r\n7=33.9\r\n[algorithm]\r\nquality=65538\r\ntype=2\r\n"
       "vehicle type=12\r\nfastorquality=0.125\r\n[cost country]\r\n0=1.5\r\n",
       [](const RoutingProfile& read, const RoutingProfile&) {
         EXPECT_EQ(read.ClassSpeed(8), 50.0f);
         EXPECT_EQ(read.ClassSpeed(7), 33.0f);  // speeds are integers
         // 65538 is 0x10002, and its low 16 bits are 2.
         EXPECT_EQ(read.Quality(), 2);
         EXPECT_EQ(read.RouteType(), 2);
         EXPECT_EQ(read.VehicleType(), 12);
         EXPECT_EQ(read.CostMultiplier(5), 0.125f);
         // Speeds and costs order their sections differently. Country speeds start at class 0 and
         // city speeds at class 8, but city costs start at weight 0 and country costs at weight 8.
         EXPECT_EQ(read.CostWeight(8), 1.5f);
         EXPECT_EQ(read.SpeedTableEntry(8), 50);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteText(Host("case.ini"), c.ini);
    RoutingProfile profile = ChangedProfile();
    const RoutingProfile before = profile;
    ASSERT_TRUE(profile.ReadIni(Path("case.ini").c_str()));
    c.expect(profile, before);
  }
  // No file: nothing to read, nothing changed (not even the vehicle type).
  RoutingProfile profile = ChangedProfile();
  const RoutingProfile before = profile;
  EXPECT_FALSE(profile.ReadIni(Path("missing.ini").c_str()));
  EXPECT_FALSE(profile.ReadOptions(Path("missing.ini").c_str()));
  EXPECT_FALSE(profile.ReadIni(nullptr));
  EXPECT_TRUE(profile == before);
}

TEST_F(RoutingProfileFileTest, OptionsReadAttributesTypeAttributesAndAvoidingButNotHighwayPreference) {
  ASSERT_FALSE(m_folder.Path().empty());
  WriteText(Host("options.ini"),
            "[Attributes]\r\nparking=0.5\r\nSlip=oops\r\n[Type Attributes]\r\n0=3\r\n17=4\r\n16=x\r\n"
            "[Optimal]\r\nPrefer highway=3.0\r\nCrossings avoiding=0.2\r\nUrban avoiding=1.25\r\n");
  RoutingProfile profile;
  ASSERT_TRUE(profile.ReadOptions(Path("options.ini").c_str()));
  EXPECT_EQ(profile.AttributeFactor(2), 0.5f);
  EXPECT_EQ(profile.AttributeFactor(4), 0.0f);
  EXPECT_EQ(profile.AttributeFactor(0), 0.75f);  // missing: kept
  EXPECT_EQ(profile.TypeAttribute(0), 3);
  // Key 17 of the section fills this slot, the only one given the value 4.
  EXPECT_EQ(profile.TypeAttribute(RoutingProfile::kSecondGroupSlot), 4);
  EXPECT_EQ(profile.TypeAttribute(RoutingProfile::kHighClassSlot), 0);
  EXPECT_EQ(profile.TypeAttribute(1), 0);
  // The file says 3.0, but ReadOptions passes over that key and the default remains.
  EXPECT_EQ(profile.HighwayPreference(), 1.0f);
  EXPECT_EQ(profile.CrossingWeight(), 0.2f);
  EXPECT_EQ(profile.UrbanWeight(), 1.25f);
  // The table follows: parking (256) halves, slip (1024) now gives the minimum 1.
  EXPECT_EQ(profile.SpeedTableEntry(256), 60);
  EXPECT_EQ(profile.SpeedTableEntry(5 + 1024), 1);
}

TEST_F(RoutingProfileFileTest, WrittenIniReadsBackExceptWhatIsNotWritten) {
  ASSERT_FALSE(m_folder.Path().empty());
  RoutingProfile written = ChangedProfile();
  written.SetClassSpeed(3, 44.7f);  // written truncated
  written.SetTypeAttribute(5, 2);   // not written
  ASSERT_TRUE(written.WriteIni(Path("car.ini").c_str()));
  // Goes into the file WriteIni has just written and must keep its keys; the checks below find
  // entries of both in one text.
  ASSERT_TRUE(written.WriteOptions(Path("car.ini").c_str()));

  const std::string text = ReadFileBytes(Host("car.ini"));
  EXPECT_NE(text.find("parking=0.500000"), std::string::npos) << text;
  EXPECT_EQ(text.find("Parking="), std::string::npos);
  EXPECT_NE(text.find("Prefer highway=2.000000"), std::string::npos);
  EXPECT_NE(text.find("FastOrQuality=0.750000"), std::string::npos);
  EXPECT_NE(text.find("3=44\r\n"), std::string::npos);
  EXPECT_EQ(text.find("[Type Attributes]"), std::string::npos);

  RoutingProfile read;
  ASSERT_TRUE(read.ReadIni(Path("car.ini").c_str()));
  ASSERT_TRUE(read.ReadOptions(Path("car.ini").c_str()));
  RoutingProfile expected = written;
  expected.SetClassSpeed(3, 44.0f);
  expected.SetTypeAttribute(5, 0);
  expected.SetHighwayPreference(1.0f);          // written, not read
  expected.SetMixFactor(0.3f);                  // only the binary file carries it
  expected.MutableRecord().version = read.Version();
  // SetClassSpeed changed class 3 after the table was built, so the copied table is out of date,
  // while reading the ini rebuilds it from 44.
  expected.BuildSpeedTable();
  for (int w = 0; w < RoutingProfile::kWordCount; ++w) {
    EXPECT_EQ(read.Word(w), expected.Word(w)) << "word " << w;
  }
}

TEST_F(RoutingProfileFileTest, SaveAndLoadRoundTripBesideTheGivenPath) {
  ASSERT_FALSE(m_folder.Path().empty());
  // The ending after the last dot is replaced, so "my.route.profile" keeps "my.route"; a name
  // without a dot gets the ending appended.
  struct Case {
    const char* given;  // the path handed to Save and Load
    const char* cnf;    // the files that appear
    const char* ini;
  };
  const Case cases[] = {
      {"car.xyz", "car.CNF", "car.ini"},
      {"car.", "car.CNF", "car.ini"},
      {"lorry", "lorry.CNF", "lorry.ini"},
      {"my.route.profile", "my.route.CNF", "my.route.ini"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.given);
    const RoutingProfile saved = ChangedProfile();
    // Save works on a copy because writing may set the version word; the comparison below uses the
    // untouched profile.
    RoutingProfile saving = saved;
    ASSERT_TRUE(saving.Save(Path(c.given).c_str()));
    EXPECT_EQ(ReadBytes(Host(c.cnf)).size(), 156u);
    EXPECT_FALSE(ReadFileBytes(Host(c.ini)).empty());
    RoutingProfile loaded;
    ASSERT_TRUE(loaded.Load(Path(c.given).c_str()));
    // Full equality needs both files: the binary one brings the mix factor and highway preference,
    // the ini the tank size, vehicle type and attribute factors. The table matches only if it is
    // rebuilt from the loaded speeds.
    EXPECT_TRUE(loaded == saved);
  }
  RoutingProfile profile;
  const RoutingProfile before = profile;
  // A null or empty path is an error, but a usable path with no files behind it is not: Load then
  // returns true, so its result does not tell whether anything was read.
  EXPECT_FALSE(profile.Load(nullptr));
  EXPECT_FALSE(profile.Load(NetworkPath().c_str()));
  EXPECT_FALSE(profile.Save(NetworkPath().c_str()));
  EXPECT_FALSE(profile.Save(nullptr));
  // Neither file: the profile stays as it was.
  EXPECT_TRUE(profile.Load(Path("nothing.here").c_str()));
  EXPECT_TRUE(profile == before);
}

}  // namespace
