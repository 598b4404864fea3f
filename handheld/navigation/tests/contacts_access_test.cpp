#include "handheld/navigation/contacts_access.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "handheld/navigation/block_pool.h"
#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"

namespace {

class ContactsAccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(m_folder.Path().empty());
    std::filesystem::create_directories(m_root / "Windows");
    platform::SetSetting("device_root", m_root.string());
  }
  void TearDown() override {
    ContactsAccess::ReleaseProcessReference();
    platform::ResetSettings();
  }
  void WriteStore(const std::string& text) { std::ofstream(m_root / "Windows" / "Contacts.tsv") << text; }

  // A folder of its own: the suite's tests run in parallel processes.
  platform::testing::TempFolder m_folder{"contacts_access_test"};
  const std::filesystem::path m_root = m_folder.Path();
};

// Twenty texts in the store; the record keeps 1 and 9 to 19.
std::string Line(const char* company, const char* second_city, const char* first_city) {
  std::string texts[20];
  texts[0] = "zero";
  texts[1] = company;
  texts[2] = "two";
  texts[5] = "five";
  texts[13] = first_city;
  texts[16] = second_city;
  std::string line;
  for (int i = 0; i < 20; ++i) line += texts[i] + (i < 19 ? "\t" : "\n");
  return line;
}

TEST_F(ContactsAccessTest, RecordsTakeTheConnectionsTextsAndFollowTheStore) {
  WriteStore(Line("Bock", "", "Bindlach"));
  ContactsReference contacts = ContactsAccess::Open();
  ASSERT_TRUE(contacts);
  EXPECT_TRUE(contacts->IsOpen());
  EXPECT_EQ(contacts->Count(), 1);
  std::vector<ContactRecord> records;
  ASSERT_TRUE(contacts->ReadAll(records));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].texts[1], u"Bock");
  EXPECT_EQ(records[0].texts[13], u"Bindlach");
  for (int unused : {0, 2, 5}) EXPECT_EQ(records[0].texts[static_cast<size_t>(unused)], u"") << unused;

  // A contact with only a second address; read as the store is now, past the count of the opening.
  WriteStore(Line("Bock", "", "Bindlach") + Line("Zweite", "Bayreuth", ""));
  records.clear();
  ASSERT_TRUE(contacts->ReadAll(records));
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[1].texts[16], u"Bayreuth");
  for (int empty : {11, 12, 13, 17, 18, 19}) EXPECT_EQ(records[1].texts[static_cast<size_t>(empty)], u"") << empty;

  std::filesystem::remove(m_root / "Windows" / "Contacts.tsv");
  records.clear();
  EXPECT_FALSE(contacts->ReadAll(records));
  EXPECT_TRUE(records.empty());
}

TEST_F(ContactsAccessTest, AStoreThatCannotBeOpenedGivesNoContacts) {
  std::filesystem::create_directories(m_root / "Windows" / "Contacts.tsv");  // a folder
  ContactsReference contacts = ContactsAccess::Open();
  EXPECT_FALSE(contacts->IsOpen());
  EXPECT_EQ(contacts->Count(), 0);
  std::vector<ContactRecord> records;
  EXPECT_TRUE(contacts->ReadAll(records));
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(RegisterContactsStore(), E_FAIL);
}

TEST_F(ContactsAccessTest, OneConnectionUntilTheProcessLetsGo) {
  WriteStore("");
  const int32_t blocks_before = ContactsAccess::Pool().BlocksInUse();
  ContactsReference first = ContactsAccess::Open();
  ContactsReference second = ContactsAccess::Open();
  EXPECT_EQ(first.Get(), second.Get());
  EXPECT_EQ(ContactsAccess::Pool().BlocksInUse(), blocks_before + 1);
  ContactsAccess::Release(first);
  ContactsAccess::Release(second);
  EXPECT_FALSE(first);
  // The process still holds it: the same connection comes back.
  ContactsReference again = ContactsAccess::Open();
  ASSERT_TRUE(again);
  again.Reset();
  ContactsAccess::ReleaseProcessReference();
  EXPECT_EQ(ContactsAccess::Pool().BlocksInUse(), blocks_before);  // the count block went back
}

// The connection opened on two threads at once and read by both while each copies and drops references (run under
// ThreadSanitizer too): one connection, every read whole, the count block back in the pool at the end.
TEST_F(ContactsAccessTest, TwoThreadsOpenOneConnectionAndReadIt) {
  std::string store;
  for (int i = 0; i < 50; ++i) store += Line("Firma", "", "Bindlach");
  WriteStore(store);
  const int32_t blocks_before = ContactsAccess::Pool().BlocksInUse();
  ContactsConnection* seen[2] = {nullptr, nullptr};
  size_t read[2] = {0, 0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&seen, &read, t] {
      ContactsReference reference = ContactsAccess::Open();
      seen[t] = reference.Get();
      for (int round = 0; round < 20; ++round) {
        ContactsReference copy = reference;
        std::vector<ContactRecord> records;
        if (copy->ReadAll(records)) read[t] += records.size();
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(seen[0], seen[1]);
  EXPECT_EQ(read[0], 20u * 50u);
  EXPECT_EQ(read[1], 20u * 50u);
  ContactsAccess::ReleaseProcessReference();
  EXPECT_EQ(ContactsAccess::Pool().BlocksInUse(), blocks_before);
}

}  // namespace
