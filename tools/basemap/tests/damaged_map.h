// Damaged copies of a good base map for the tests of what the tools say about them: a copy of the map's folder with
// one file cut, emptied, removed or with one byte changed. Used by the mapinfo --check and maprender tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/file_bytes.h"
#include "platform/testing/temp_folder.h"
#include "tools/basemap/base_map_builder.h"
#include "tools/basemap/tests/small_town.h"

namespace damaged_map {

enum class Harm {
  kCutOneByte,   // the last byte removed
  kEmpty,        // zero length
  kRemove,       // the file is missing
  kFlipNearEnd,  // one byte 40 bytes before the end inverted
};

struct Damage {
  const char* file;  // in the map folder
  Harm harm;
  const char* reason;  // a part of the line the tool prints
};

using platform::testing::ReadFileByteVector;
using platform::testing::WriteFileBytes;
// Replaces `copy` by a copy of the folder `good`, then harms one file of it. False when the copy fails or the
// file to harm is not there.
inline bool MakeDamagedCopy(const std::string& good, const std::string& copy, const Damage& damage) {
  namespace fs = std::filesystem;
  std::error_code code;
  fs::remove_all(copy, code);
  fs::copy(good, copy, fs::copy_options::recursive, code);
  if (code) return false;
  const std::string path = copy + "/" + damage.file;
  if (!fs::exists(path, code)) return false;
  std::vector<uint8_t> bytes = ReadFileByteVector(path);
  switch (damage.harm) {
    case Harm::kCutOneByte:
      if (bytes.empty()) return false;
      bytes.pop_back();
      break;
    case Harm::kEmpty:
      bytes.clear();
      break;
    case Harm::kRemove:
      return fs::remove(path, code);
    case Harm::kFlipNearEnd:
      if (bytes.size() < 40) return false;
      bytes[bytes.size() - 40] ^= 0xFF;
      break;
  }
  return WriteFileBytes(path, bytes);
}

// A suite over one good base map, built once: a small town with signposts and driver-assistance records, so that
// every kind of table is there to damage. `Tag` names the suite's temporary folder.
template <const char* Tag>
class GoodMapTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_folder = std::make_unique<platform::testing::TempFolder>(Tag);
    ASSERT_FALSE(s_folder->Path().empty());
    basemap::TownParameters parameters = basemap::SmallTown();
    parameters.guidance = true;
    const basemap::TownModel model(parameters);
    basemap::BaseMapResult result;
    std::string error;
    ASSERT_TRUE(basemap::BuildBaseMap(model, s_folder->Path() + "/good", result, &error)) << error;
  }
  static void TearDownTestSuite() { s_folder.reset(); }
  static std::string Folder() { return s_folder->Path(); }
  static std::string GoodMaps() { return s_folder->Path() + "/good/maps"; }
  static std::string CopyMaps() { return s_folder->Path() + "/copy"; }

  // Runs a shell command; its exit status, what it printed on stdout and stderr in `output`.
  static int RunCommand(const std::string& command, std::string& output) {
    const std::string log = s_folder->Path() + "/command.log";
    const int status = std::system((command + " > \"" + log + "\" 2>&1").c_str());
    output = platform::testing::ReadFileBytes(log);
    return status;
  }

  static inline std::unique_ptr<platform::testing::TempFolder> s_folder;
};

}  // namespace damaged_map
