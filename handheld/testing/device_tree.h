// A handheld's device tree in a temporary folder, for the tests that run handheld code or the handheld's tools on
// files: the device root with the program folder "\Travonix" (NavServer.ini, SPGPS.ini), the map datasets under
// "\Storage Card\Maps" and "\Windows" for the GPS logs, and the settings that make device paths resolve inside it.
//
//   handheld::testing::DeviceTree tree("onboard_server_test");
//   ASSERT_TRUE(tree.CopyDevice(SERVER_GRID_DEVICE));
//   tree.Enter();  // "\Travonix\NavServer.ini" is now tree.Host("Travonix/NavServer.ini")
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/kernel/settings.h"
#include "platform/testing/temp_folder.h"

namespace handheld::testing {

// Folders of a device as mkdevice lays it out, as paths below the root with '/' separators.
inline constexpr char kProgramFolder[] = "Travonix";
inline constexpr char kMapsFolder[] = "Storage Card/Maps";

// Points the "device_root" setting at `root` and, unless `program` is absent, "program_folder" at the folder
// `program` below it (the root itself for ""), for the scope.
class DeviceSettings {
 public:
  explicit DeviceSettings(const std::filesystem::path& root,
                          std::optional<std::string_view> program = std::string_view(kProgramFolder));
  DeviceSettings(const DeviceSettings&) = delete;
  DeviceSettings& operator=(const DeviceSettings&) = delete;

 private:
  platform::ScopedSetting m_device_root;
  std::optional<platform::ScopedSetting> m_program_folder;
};

// A device root below a fresh temporary folder, removed with it. The root itself is made by Enter, by the first
// file or folder laid out in it, or by the copy of a whole device; until then it does not exist, so that mkdevice
// (which refuses an existing root) can lay the tree out there. When the temporary folder could not be made nothing
// is laid out anywhere.
class DeviceTree {
 public:
  explicit DeviceTree(const std::string& prefix);
  DeviceTree(const DeviceTree&) = delete;
  DeviceTree& operator=(const DeviceTree&) = delete;

  // The temporary folder around the root, for the test's own files (program output, drives, pseudo-terminals),
  // under its real host path; empty when it could not be made, which tests assert on.
  const std::string& Folder() const { return m_folder.Path(); }
  // The device root: Folder() + "/device" (empty with Folder()).
  const std::string& Root() const { return m_root; }
  // The host path of a device path given below the root with '/' separators ("Travonix/NavServer.ini").
  std::filesystem::path Host(std::string_view device_path) const;

  // Makes the folder at `device_path` with its parents; its host path.
  std::filesystem::path MakeFolder(std::string_view device_path) const;
  // Writes `bytes` as the whole file at `device_path`, making its folders; false when it cannot be written.
  bool WriteFile(std::string_view device_path, std::string_view bytes) const;
  // Copies a whole device tree (one made by mkdevice for the run) into the root, over what is there; false when
  // `device` is no folder or the copy fails.
  bool CopyDevice(const std::filesystem::path& device) const;
  // The command that runs mkdevice from `tool_folder` to lay out a device at the root, with `arguments` (the
  // datasets and options) after --out.
  std::string MkdeviceCommand(const std::string& tool_folder, const std::string& arguments) const;

  // Makes the root (and the program folder) and points the settings into the tree, as DeviceSettings does, until
  // Leave or the end of the tree.
  void Enter(std::optional<std::string_view> program = std::string_view(kProgramFolder));
  void Leave();

 private:
  platform::testing::RealTempFolder m_folder;
  std::string m_root;
  std::optional<DeviceSettings> m_settings;
};

// Replaces `maps`/maps.vxa by an archive holding only mapInfo.txt with `map_info` (just its folders when absent), as
// the description of a dataset's maps. False with `error` set when it cannot be written.
bool WriteMapsArchive(const std::filesystem::path& maps, const std::optional<std::string>& map_info,
                      std::string* error);

}  // namespace handheld::testing
