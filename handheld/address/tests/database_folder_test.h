// What the address-database tests share: a scratch folder with a db/ beside the loaded archive binding, a file pool
// that reports instead of throwing, and writing a text file with its folders.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "archive/tests/archive_fixture.h"
#include "foundation/file_pool.h"
#include "handheld/storage/archive_access.h"
#include "platform/kernel/settings.h"

namespace server_test {

inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

class DatabaseFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    ASSERT_TRUE(server::ArchiveDllBinding::Load());
  }
  std::string Db() const { return m_folder / "db"; }
  vxa_test::ScratchFolder m_folder;
  FilePoolPtr m_pool = FilePool::Create(256, CacheFailurePolicy::kReport);
};

}  // namespace server_test
