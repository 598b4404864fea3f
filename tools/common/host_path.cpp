// The tools' path conversion and map-folder rule.
#include "tools/common/host_path.h"

#include <filesystem>
#include <system_error>

#include "platform/kernel/codepage.h"
#include "tools/common/command_line.h"

namespace tools {

std::string HostPath(std::string_view code_page_path) { return platform::Cp1252ToUtf8(code_page_path); }

bool CodePagePath(std::string_view host_path, std::string& path, std::string* error) {
  // ToCodePage words its reason for an argument, so it is dropped and the message below speaks of
  // a path. `error` may be null.
  std::string reason;
  if (ToCodePage(host_path, path, &reason)) return true;
  if (error) *error = "the path '" + std::string(host_path) + "' cannot be represented in the 8-bit code page";
  return false;
}

std::u16string WidePath(std::string_view host_path) { return platform::Utf8ToUtf16(host_path); }

std::string FindLevelList(const std::string& folder) {
  // The order decides: when a folder holds both lists, basemap.lvl is returned.
  for (const char* name : {"/maps/basemap.lvl", "/maps/mapa.lvl"}) {
    std::error_code code;
    if (std::filesystem::is_regular_file(folder + name, code)) return folder + name;
  }
  return std::string();
}

namespace {

// Whether `folder` holds a file whose name ends in `.lvl` or `.vxa`, in any case.
bool HoldsMapFile(const std::filesystem::path& folder) {
  // A folder that is missing or cannot be listed sets `code`, which skips the loop and gives false
  // instead of throwing.
  std::error_code code;
  for (std::filesystem::directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
    std::string extension = it->path().extension().string();
    // Lowers only A to Z, independent of the locale, so ".LVL" matches too.
    for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    // Kept apart from `code`, which the loop tests: one entry whose type cannot be read must not
    // end the search.
    std::error_code file_code;
    if ((extension == ".lvl" || extension == ".vxa") && it->is_regular_file(file_code)) return true;
  }
  return false;
}

}  // namespace

// The folder itself is tried before its maps folder, so it wins when both hold a map. `map_folder`
// stays unchanged on failure.
bool FindMapFolder(const std::string& folder, std::string& map_folder, std::string* error) {
  if (HoldsMapFile(folder)) {
    map_folder = folder;
    return true;
  }
  const std::string maps = (std::filesystem::path(folder) / "maps").string();
  if (HoldsMapFile(maps)) {
    map_folder = maps;
    return true;
  }
  if (error) {
    *error = folder + " is not a map: no level list (*.lvl) and no archived map (*.vxa) in it or in its maps folder";
  }
  return false;
}

}  // namespace tools
