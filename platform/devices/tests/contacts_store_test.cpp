/*
 * Checks how tab-separated bytes become contacts and how the contacts file is found on the device.
 * The first test feeds byte strings straight to the parser, so no file or setting takes part. The
 * second writes files below a temporary folder that the device_root setting names, then reads them
 * through ReadContactsStore. Its steps build on each other: each changes the folder or a setting
 * that the next read depends on.
 */
#include "platform/devices/contacts_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"

namespace {

std::vector<platform::ContactTexts> Parse(std::string_view bytes) {
  std::vector<platform::ContactTexts> contacts;
  platform::ParseContactsStore(bytes, contacts);
  return contacts;
}

TEST(ContactsStore, ReadsTextsEscapesCommentsAndDamage) {
  struct Case {
    const char* what;
    std::string bytes;
    size_t count;
    size_t text;            // which text of the first contact to check
    std::u16string value;   // its value
  };
  // One byte more than a line may have, so the row using it must yield only the contact on the
  // following line.
  const std::string long_line(platform::kMaxContactLineBytes + 1, 'x');
  std::string twenty_five;
  // Yields t0 to t24, each followed by a tab; the text at index 19 is the twentieth and last one
  // kept.
  for (int i = 0; i < 25; ++i) twenty_five += "t" + std::to_string(i) + "\t";
  const Case cases[] = {
      {"empty", "", 0, 0, u""},
      {"a comment and blank lines", "# contacts\n\n\r\n", 0, 0, u""},
      {"company and city", "\tBock\t\t\t\t\t\t\t\t\t\t\t\tBindlach\n", 1, 1, u"Bock"},
      {"city after twelve tabs", "\tBock\t\t\t\t\t\t\t\t\t\t\t\tBindlach\r\n", 1, 13, u"Bindlach"},
      {"escapes", "\ta\\tb\\nc\\rd\\\\e\\x\n", 1, 1, u"a\tb\nc\rd\\e\\x"},
      {"an escape at the end", "\tend\\\n", 1, 1, u"end\\"},
      {"only tabs", "\t\t\t\t\n", 1, 4, u""},
      {"texts beyond twenty ignored", twenty_five, 1, 19, u"t19"},
      {"invalid UTF-8", "\t\xff\xfe\n", 1, 1, u"\uFFFD\uFFFD"},
      {"umlaut", "\tM\xC3\xBCnchen\n", 1, 1, u"M\u00FCnchen"},
      {"a line over 64 KB skipped", long_line + "\n\tnext\n", 1, 1, u"next"},
      {"no final line end", "\tlast", 1, 1, u"last"},
  };
  for (const Case& c : cases) {
    const auto contacts = Parse(c.bytes);
    // Stops here on a wrong count, as contacts[0] below would otherwise read from an empty vector.
    ASSERT_EQ(contacts.size(), c.count) << c.what;
    if (c.count > 0) {
      EXPECT_EQ(contacts[0][c.text], c.value) << c.what;
    }
  }
}

TEST(ContactsStore, ReadsTheDeviceFileAndRefusesWhatIsNoFile) {
  platform::testing::TempFolder folder("contacts_store_test");
  ASSERT_FALSE(folder.Path().empty());
  const std::filesystem::path root = folder.Path();
  std::filesystem::create_directories(root / "Windows");
  platform::SetSetting("device_root", root.string());
  std::vector<platform::ContactTexts> contacts;
  EXPECT_FALSE(platform::ReadContactsStore(contacts));  // missing

  std::filesystem::create_directories(root / "Windows" / "Contacts.tsv");
  EXPECT_FALSE(platform::ReadContactsStore(contacts));  // a folder
  // The folder has to go before a file of the same name can be created.
  std::filesystem::remove(root / "Windows" / "Contacts.tsv");

  // The unnamed stream closes at the end of the statement, so the text is on disk before the read.
  std::ofstream(root / "Windows" / "Contacts.tsv") << "\tBock\n\tZum Bahnhof\n";
  ASSERT_TRUE(platform::ReadContactsStore(contacts));
  ASSERT_EQ(contacts.size(), 2u);
  EXPECT_EQ(contacts[1][1], u"Zum Bahnhof");

  std::ofstream(root / "other.tsv") << "\tElsewhere\n";
  platform::SetSetting("contacts.file", "\\other.tsv");
  // Emptied so that at(0) can only be the contact from other.tsv.
  contacts.clear();
  ASSERT_TRUE(platform::ReadContactsStore(contacts));
  EXPECT_EQ(contacts.at(0)[1], u"Elsewhere");
  platform::ResetSettings();
}

}  // namespace
