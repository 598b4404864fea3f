// Fuzz target of the server configuration: arbitrary NavServer.ini text, .rd text and mapInfo.txt bytes in a small
// device tree, then the dataset search, the path getters, the guidance location and a dataset switch. Nothing may
// crash, hang or leave the device root (every host path the platform maps is recorded and checked).
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "handheld/frame/data_folders.h"
#include "handheld/frame/dataset_location.h"
#include "handheld/onboard/server_configuration.h"
#include "handheld/storage/archive_access.h"
#include "handheld/testing/device_tree.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/settings.h"

namespace {

namespace fs = std::filesystem;

handheld::testing::DeviceTree& Tree() {
  static handheld::testing::DeviceTree tree("server_configuration_fuzz");
  return tree;
}

std::string_view Text(const std::vector<uint8_t>& bytes) {
  return std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The input: two length bytes, then the settings text, the .rd text and the mapInfo.txt bytes.
struct Parts {
  std::vector<uint8_t> ini, rd, info;
};

Parts Split(const uint8_t* data, size_t size) {
  Parts parts;
  if (size < 2) return parts;
  const size_t ini = std::min<size_t>(data[0] * 16u, size - 2);
  const size_t rd = std::min<size_t>(data[1] * 4u, size - 2 - ini);
  parts.ini.assign(data + 2, data + 2 + ini);
  parts.rd.assign(data + 2 + ini, data + 2 + ini + rd);
  parts.info.assign(data + 2 + ini + rd, data + size);
  return parts;
}

// What a page asks of the configuration, and a switch to each dataset.
void Exercise(server::ServerConfiguration& configuration) {
  (void)configuration.GetNetworkPath();
  (void)configuration.GetMapPath();
  std::u16string db;
  std::u16string section;
  configuration.GetAddressDatabaseArgs(db, section);
  (void)configuration.GetTmcFolder();
  (void)configuration.GetConfigFilesDir(true);
  (void)configuration.GetConfigFilesDir(false);
  (void)configuration.GetAutoLog();
  for (const auto& dataset : *configuration.GetDatasetList()) {
    (void)dataset->GetExtent();
    (void)dataset->Select();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 18)) return 0;
  {
    platform::ScopedSetting libraries("program_folder", VXA_LIBRARY_DIR);
    if (!server::ArchiveDllBinding::Load()) return 0;
  }
  handheld::testing::DeviceTree& tree = Tree();
  std::error_code ignored;
  fs::remove_all(tree.Host("Storage Card"), ignored);
  const Parts parts = Split(data, size);
  tree.WriteFile("Travonix/NavServer.ini", Text(parts.ini));
  for (const std::string name : {"A", "B"}) {
    const std::string dataset = "Storage Card/Maps/" + name;
    tree.WriteFile(dataset + "/kwa/x.rd", Text(parts.rd));
    tree.MakeFolder(dataset + "/db");
    tree.WriteFile(dataset + "/maps/basemap.lvl", "");
    handheld::testing::WriteMapsArchive(tree.Host(dataset) / "maps", std::string(Text(parts.info)), nullptr);
  }
  const handheld::testing::DeviceSettings device(tree.Root());
  const platform::HostPathRecorder recorder;
  {
    server::ServerConfiguration configuration(CreateDatasetLocation(NavServerIniPath()));
    Exercise(configuration);
  }
  // Every file the configuration looked at lies on the device.
  const std::string inside = tree.Root() + "/";
  for (const std::string& path : recorder.Paths()) {
    if (path != tree.Root() && path.compare(0, inside.size(), inside) != 0) __builtin_trap();
  }
  return 0;
}

size_t FuzzSeedCount() { return 3; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  using namespace std::string_literals;
  const std::string inis[] = {
      "[Properties]\nLanguage=1\nDBVersion=v4.0\nConfigFilesDir=\\CONFIGFILES\\ADVISOR.VXA\n"
      "Last used database directory=\\Storage Card\\Maps/B\n[Vantok]\nDB=\\Storage Card\\Maps\n",
      "[Vantok]\nDB=\\Storage Card\\Maps\\\n[Properties]\nLanguage=99999999999\n",
      // Fuzz finding: the folder name cut by a NUL made the dataset walk find "\Storage Card" below itself for ever.
      "[Vantok]\nDB=\\Storage Card\0]=0\n"s,
  };
  const std::string& ini = inis[index % 3];
  const std::string rd = "[Map 0]\nx1=11.0\ny1=49.5\nx2=11.2\ny2=49.7\n";
  const std::string info = index == 0 ? "v4.0|2026-01-02" : "v4.0";
  std::vector<uint8_t> seed;
  std::string padded_ini = ini;
  padded_ini.resize((ini.size() + 15) / 16 * 16, '\n');
  std::string padded_rd = rd;
  padded_rd.resize((rd.size() + 3) / 4 * 4, '\n');
  seed.push_back(static_cast<uint8_t>(padded_ini.size() / 16));
  seed.push_back(static_cast<uint8_t>(padded_rd.size() / 4));
  seed.insert(seed.end(), padded_ini.begin(), padded_ini.end());
  seed.insert(seed.end(), padded_rd.begin(), padded_rd.end());
  seed.insert(seed.end(), info.begin(), info.end());
  return seed;
}
