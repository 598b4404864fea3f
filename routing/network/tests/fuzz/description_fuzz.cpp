// Fuzz target of the ".rd" reader: the input is the description text, read in a temporary folder that holds one
// small valid level ("0.map" with its ".sep" part and "0.tree"), so that fuzzed descriptions reach the opening of
// levels. Any description opens or is refused; an opened store's records are walked to the end of every level.
// Inputs that name files outside the folder (a path separator) are skipped.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_order.h"
#include "platform/testing/file_bytes.h"
#include "routing/network/map_set.h"
#include "routing/network/network_file.h"
#include "routing/network/network_record.h"

namespace {

constexpr uint32_t kPageSize = 64;

// Two crossings joined by one link each way, on page 0; a separated part of two records.
std::vector<uint8_t> LevelPage() {
  std::vector<uint8_t> page(kPageSize, 0);
  RecordParts parts;
  PackedNetworkRecord link;
  link.length_word = 20;
  link.class_word = 3 << 7;
  parts.links = {link};
  parts.link_ids = {10};
  for (uint32_t r = 0; r < 2; ++r) {
    parts.node_number = r;
    parts.links[0].target = ElementId{0, static_cast<uint16_t>(16 * (1 - r))};
    const std::vector<uint8_t> record = *BuildRecord(parts);
    std::copy(record.begin(), record.end(), page.begin() + 16 * r);
  }
  return page;
}

// The folder, made once per process and removed at exit.
class LevelFolder {
 public:
  LevelFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "network_description_fuzz_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return;
    m_path = pattern;
    const std::vector<uint8_t> page = LevelPage();
    platform::testing::WriteFileBytes(m_path + "/0.map", std::span<const uint8_t>(page));
    std::vector<uint8_t> separated(24, 0);
    StoreU32(separated.data() + 8, 1000);
    StoreU32(separated.data() + 20, 1001);
    platform::testing::WriteFileBytes(m_path + "/0.sep", std::span<const uint8_t>(separated));
    const uint8_t tree[] = {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00};
    platform::testing::WriteFileBytes(m_path + "/0.tree", std::span<const uint8_t>(tree));
  }
  ~LevelFolder() {
    std::error_code ignored;
    if (!m_path.empty()) std::filesystem::remove_all(m_path, ignored);
  }
  const std::string& Path() const { return m_path; }

 private:
  std::string m_path;
};

const LevelFolder& Folder() {
  static const LevelFolder folder;
  return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4096 || Folder().Path().empty()) return 0;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (text.find_first_of("/\\") != std::string_view::npos) return 0;
  const std::string path = Folder().Path() + "/set.rd";
  platform::testing::WriteFileBytes(path, text);
  const NetworkStorePtr store = MapSet::Current().Open(path, EngineLinkPtr());
  if (!store) return 0;
  for (uint16_t part = 0; part < store->GetPartCount(); ++part) {
    NetworkFile* file = store->PartAt(part);
    if (file == nullptr) __builtin_trap();
    // Walk the records to the level's end; every step moves forward, so the walk ends.
    ElementId id{0, 0};
    for (int steps = 0; steps < 100000 && id <= file->EndId(); ++steps) {
      const ElementId before = id;
      if (file->RecordAddress(id) != nullptr) {
        (void)file->HasClass0Or8Link(file->RecordAddress(id), file->PageSize() - id.offset);
        (void)file->Position(id);
      }
      file->NextRecord(id);
      if (!(before < id)) __builtin_trap();
    }
    (void)file->SeparatedValue(0);
    (void)file->SeparatedValue(0xFFFFFF);
  }
  return 0;
}

size_t FuzzSeedCount() { return 4; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  std::string text =
      "[General]\r\nMaps=1\r\nFormat=0\r\n"
      "[Map 0]\r\nName=0.map\r\nIndex=0.tree\r\nPage Size=64\r\nCrossings=2\r\nSeparated=1\r\n"
      "Last page=0\r\nLast offset=16\r\nx1=8\r\ny1=49\r\nx2=9\r\ny2=50\r\nOptimization start=100\r\n";
  if (index == 1) text += "[Cache]\r\nRead 0=0\r\n";
  if (index == 2) text = "[General]\r\nMaps=2\r\nFormat=0\r\nDeFrag=1\r\n[Map 0]\r\nName=0.map\r\nPage Size=64\r\n";
  if (index == 3) text.replace(text.find("Last page=0"), 11, "Last page=7");
  return std::vector<uint8_t>(text.begin(), text.end());
}
