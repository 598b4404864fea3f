// The tools' path conversion and map-folder rule.
#include "tools/common/host_path.h"

#include <filesystem>
#include <system_error>

#include "platform/kernel/codepage.h"
#include "tools/common/command_line.h"

namespace tools {

std::string HostPath(std::string_view code_page_path) { return platform::Cp1252ToUtf8(code_page_path); }

bool CodePagePath(std::string_view host_path, std::string& path, std::string* error) {
  std::string reason;
  if (ToCodePage(host_path, path, &reason)) return true;
  if (error) *error = "the path '" + std::string(host_path) + "' cannot be represented in the 8-bit code page";
  return false;
}

std::u16string WidePath(std::string_view host_path) { return platform::Utf8ToUtf16(host_path); }

std::string FindLevelList(const std::string& folder) {
  for (const char* name : {"/maps/basemap.lvl", "/maps/mapa.lvl"}) {
    std::error_code code;
    if (std::filesystem::is_regular_file(folder + name, code)) return folder + name;
  }
  return std::string();
}

}  // namespace tools
