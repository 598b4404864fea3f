// The handheld test device tree: the folder, the settings pointing into it and the maps archive of a dataset.
#include "handheld/testing/device_tree.h"

#include <cstdint>
#include <fstream>
#include <system_error>
#include <vector>

#include "archive/vxa_writer.h"

namespace handheld::testing {

namespace fs = std::filesystem;

namespace {

// An empty program yields the root itself; joining an empty name would leave a trailing separator.
std::string ProgramPath(const fs::path& root, std::string_view program) {
  return program.empty() ? root.string() : (root / program).string();
}

}  // namespace

// Without a program the program_folder setting is left untouched, whereas an empty program points
// it at the device root.
DeviceSettings::DeviceSettings(const fs::path& root, std::optional<std::string_view> program)
    : m_device_root("device_root", root.string()) {
  if (program) m_program_folder.emplace("program_folder", ProgramPath(root, *program));
}

// m_root is built from m_folder, which must therefore stay declared first. If there is no
// temporary folder m_root stays empty rather than becoming "/device", and the methods that write
// test for that.
DeviceTree::DeviceTree(const std::string& prefix)
    : m_folder(prefix), m_root(m_folder.Path().empty() ? std::string() : m_folder.Path() + "/device") {}

// The path must be relative: joining one that starts with a slash would discard the root.
fs::path DeviceTree::Host(std::string_view device_path) const { return fs::path(m_root) / device_path; }

fs::path DeviceTree::MakeFolder(std::string_view device_path) const {
  const fs::path folder = Host(device_path);
  std::error_code ignored;
  if (!m_root.empty()) fs::create_directories(folder, ignored);
  return folder;
}

bool DeviceTree::WriteFile(std::string_view device_path, std::string_view bytes) const {
  if (m_root.empty()) return false;
  const fs::path path = Host(device_path);
  std::error_code ignored;
  fs::create_directories(path.parent_path(), ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffered bytes, so the check below also catches a late write error. A
  // folder that could not be created shows up here too, as a failed open.
  out.close();
  return !out.fail();
}

bool DeviceTree::CopyDevice(const fs::path& device) const {
  std::error_code code;
  if (m_root.empty() || !fs::is_directory(device, code)) return false;
  // The copy merges into the root: files of the same name are replaced and others stay. A failure
  // midway leaves what was already copied.
  fs::copy(device, Root(), fs::copy_options::recursive | fs::copy_options::overwrite_existing, code);
  return !code;
}

std::string DeviceTree::MkdeviceCommand(const std::string& tool_folder, const std::string& arguments) const {
  return tool_folder + "/mkdevice --out '" + m_root + "' " + arguments;
}

void DeviceTree::Enter(std::optional<std::string_view> program) {
  // The earlier settings end before the new ones are made, so the two sets never overlap.
  m_settings.reset();
  // Without a program the empty path makes the device root itself.
  MakeFolder(program ? *program : std::string_view());
  m_settings.emplace(Root(), program);
}

void DeviceTree::Leave() { m_settings.reset(); }

bool WriteMapsArchive(const fs::path& maps, const std::optional<std::string>& map_info, std::string* error) {
  vxa::ArchiveWriter writer;
  vxa::ArchiveWriter::Entry folder;
  folder.stored_path = ".";
  folder.directory = true;
  int top = -1;
  writer.Add(folder, -1, &top);
  folder.stored_path = "...";
  writer.Add(folder, -1);
  // With no map info the archive holds just the two folder entries, while an empty string still
  // adds an empty mapInfo.txt.
  if (map_info) {
    vxa::ArchiveWriter::Entry file;
    file.stored_path = "mapInfo.txt";
    file.data.assign(map_info->begin(), map_info->end());
    file.method = vxa::Method::kDeflate;
    file.attributes = 0x20;
    // The time depends only on the text's length, so equal input gives an equal stamp: 10 bytes
    // give the base plus 10. Texts of the same length share one.
    file.write_time = 0x01D0000000000000ull + file.data.size();
    writer.Add(file, top);
  }
  return writer.Write((maps / "maps.vxa").string(), error);
}

}  // namespace handheld::testing
