// Tests of the sign tables over files written in a temporary "adas" folder: first line wins, lines without TAB,
// long lines, a missing Sign2Enum.txt keeping the previous map, and the UTF-16 form over the same files.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "BasicComp/RetrievalEngine/Code/sign_tables.h"
#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "platform/testing/test_seed.h"

namespace {

using platform::testing::TempFolder;
using platform::testing::WriteFileBytes;

class SignTablesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(m_folder.Path().empty()); }
  void Write(const std::string& name, const std::string& text) {
    ASSERT_TRUE(WriteFileBytes(m_folder.Path() + "/" + name, text));
  }
  void WriteAll() {
    Write("Cookie2Sign.txt", "12\t7\n12\t9\n  40\t65543\nno tab here\n-3\t2\r\n");
    Write("Sign2Enum.txt", "7\t3\n2\t70000\n7\t5\n");
    Write("Enum2Info.txt", "3\tStop sign\r\n4464\tWrapped\n3\tignored\n");
  }

  TempFolder m_folder{"sign_tables_test"};
};

TEST_F(SignTablesTest, FirstLineOfAKeyCounts) {
  WriteAll();
  SignTables tables;
  ASSERT_TRUE(tables.SetFolder(m_folder.Path()));
  EXPECT_EQ(tables.SignCodeForCookie(12), 7);
  EXPECT_EQ(tables.SignCodeForCookie(40), 7);  // low 16 bits of 65543; leading blanks skipped
  EXPECT_EQ(tables.SignCodeForCookie(-3), 2);
  EXPECT_EQ(tables.SignCodeForCookie(99), 0);
  EXPECT_EQ(tables.GetSignInfo(7), "Stop sign");
  EXPECT_EQ(tables.GetSignInfo(2), "Wrapped");   // 70000 & 0xFFFF = 4464
  EXPECT_EQ(tables.GetSignInfo(8), "");
}

TEST_F(SignTablesTest, EmptyFolderChangesNothing) {
  WriteAll();
  SignTables tables;
  ASSERT_TRUE(tables.SetFolder(m_folder.Path()));
  EXPECT_FALSE(tables.SetFolder(""));
  EXPECT_EQ(tables.Folder(), m_folder.Path());
  EXPECT_EQ(tables.SignCodeForCookie(12), 7);
}

TEST_F(SignTablesTest, MissingFilesKeepTheirMaps) {
  WriteAll();
  SignTables tables;
  ASSERT_TRUE(tables.SetFolder(m_folder.Path()));
  ASSERT_EQ(tables.GetSignInfo(7), "Stop sign");
  // Without Sign2Enum.txt the map read before stays in use.
  ASSERT_EQ(std::remove((m_folder.Path() + "/Sign2Enum.txt").c_str()), 0);
  EXPECT_EQ(tables.ReadSign2Enum(), -1);
  EXPECT_EQ(tables.GetSignInfo(7), "Stop sign");
  // A new Sign2Enum.txt is read by the next lookup.
  Write("Sign2Enum.txt", "7\t4464\n");
  EXPECT_EQ(tables.GetSignInfo(7), "Wrapped");
  // Without Enum2Info.txt the folder does not count as loaded, but Cookie2Sign.txt is read.
  ASSERT_EQ(std::remove((m_folder.Path() + "/Enum2Info.txt").c_str()), 0);
  Write("Cookie2Sign.txt", "12\t5\n");
  EXPECT_FALSE(tables.SetFolder(m_folder.Path()));
  EXPECT_EQ(tables.SignCodeForCookie(12), 5);
  EXPECT_EQ(tables.GetSignInfo(7), "Wrapped");
}

TEST_F(SignTablesTest, LongLinesAreCutAndTheirRestDropped) {
  // The line's first 255 characters end before "9\tbogus": its rest must not be read as a record of its own.
  const std::string long_text(SignTables::kMaxLineLength - 2, 'x');
  Write("Enum2Info.txt", "3\t" + long_text + "9\tbogus\n99\tafter\n");
  Write("Cookie2Sign.txt", "");
  SignTables tables;
  ASSERT_TRUE(tables.SetFolder(m_folder.Path()));
  Write("Sign2Enum.txt", "1\t3\n2\t99\n3\t9\n");
  EXPECT_EQ(tables.GetSignInfo(1), std::string(SignTables::kMaxLineLength - 2, 'x'));
  EXPECT_EQ(tables.GetSignInfo(2), "after");
  EXPECT_EQ(tables.GetSignInfo(3), "");
}

TEST_F(SignTablesTest, SortedTablesAnswerAsTheFirstLineOfEachKey) {
  // Keys in random order, many of them repeated with other values: every cookie and sign code must answer what a
  // plain first-line-wins map of the same lines answers, keys absent from the file included.
  std::mt19937 random(platform::testing::TestSeed("SignTablesTest.SortedTables"));
  std::uniform_int_distribution<int32_t> cookie(-500, 500);
  std::uniform_int_distribution<int> code(0, 300);
  std::map<int32_t, int32_t> cookies;
  std::map<int, int> enums;
  std::string cookie_lines;
  std::string enum_lines;
  std::string info_lines;
  for (int i = 0; i < 3000; ++i) {
    const int32_t key = cookie(random);
    const int sign = code(random);
    cookies.emplace(key, sign);
    cookie_lines += std::to_string(key) + "\t" + std::to_string(sign) + "\n";
    const int sign_key = code(random);
    const int value = code(random);
    enums.emplace(sign_key, value);
    enum_lines += std::to_string(sign_key) + "\t" + std::to_string(value) + "\n";
    info_lines += std::to_string(code(random)) + "\tinfo " + std::to_string(i) + "\n";
  }
  Write("Cookie2Sign.txt", cookie_lines);
  Write("Sign2Enum.txt", enum_lines);
  Write("Enum2Info.txt", info_lines);
  std::map<int, std::string> infos;
  for (size_t at = 0, i = 0; at < info_lines.size(); ++i) {
    const size_t tab = info_lines.find('\t', at);
    const size_t end = info_lines.find('\n', tab);
    infos.emplace(std::stoi(info_lines.substr(at, tab - at)), info_lines.substr(tab + 1, end - tab - 1));
    at = end + 1;
  }
  SignTables tables;
  ASSERT_TRUE(tables.SetFolder(m_folder.Path()));
  for (int32_t key = -510; key <= 510; ++key) {
    const auto found = cookies.find(key);
    EXPECT_EQ(tables.SignCodeForCookie(key), found == cookies.end() ? 0 : found->second) << "cookie " << key;
  }
  for (int sign = 0; sign <= 310; ++sign) {
    std::string expected;
    if (const auto value = enums.find(sign); value != enums.end()) {
      if (const auto info = infos.find(value->second); info != infos.end()) expected = info->second;
    }
    EXPECT_EQ(tables.GetSignInfo(static_cast<uint16_t>(sign)), expected) << "sign " << sign;
  }
}

TEST_F(SignTablesTest, Utf16FormReadsTheSameFiles) {
  WriteAll();
  Write("Enum2Info.txt", "3\tStra\xDF" "e gesperrt\r\n");
  WideSignTables tables;
  const std::u16string folder(m_folder.Path().begin(), m_folder.Path().end());
  ASSERT_TRUE(tables.SetFolder(folder));
  EXPECT_EQ(tables.SignCodeForCookie(12), 7);
  EXPECT_EQ(tables.SignCodeForCookie(40), 7);
  EXPECT_EQ(tables.GetSignInfo(7), u"Stra\u00DF" "e gesperrt");
  EXPECT_FALSE(tables.SetFolder(u""));
}

}  // namespace
