// The desktop's ini access: IniFile's 8-bit forms under the names the desktop code uses.
#include "foundation/private_profile.h"

#include "foundation/ini_file.h"

namespace PrivateProfile {
namespace {

// No file name is no file: the system's private-profile functions would take the Windows folder's win.ini.
bool NoFile(const char* file) { return file == nullptr || *file == '\0'; }

}  // namespace

int GetInt(const char* section, const char* key, const char* file, int default_value) {
  return NoFile(file) ? default_value : IniFile::ReadInt(section, key, file, default_value);
}

std::string GetString(const char* section, const char* key, const char* file, std::string_view default_value) {
  return NoFile(file) ? std::string(default_value) : IniFile::ReadString(section, key, file, default_value);
}

double GetDouble(const char* section, const char* key, const char* file, double default_value) {
  return NoFile(file) ? default_value : IniFile::ReadDouble(section, key, file, default_value);
}

bool WriteInt(const char* section, const char* key, const char* file, int value) {
  return !NoFile(file) && IniFile::WriteInt(section, key, file, value);
}

bool WriteString(const char* section, const char* key, const char* file, std::string_view value) {
  return !NoFile(file) && IniFile::WriteString(section, key, file, value);
}

bool WriteDouble(const char* section, const char* key, const char* file, double value) {
  return !NoFile(file) && IniFile::WriteDouble(section, key, file, value);
}

}  // namespace PrivateProfile
