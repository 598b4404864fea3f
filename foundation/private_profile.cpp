// The desktop's ini access: IniFile's 8-bit forms under the names the desktop code uses.
#include "foundation/private_profile.h"

#include "foundation/ini_file.h"

namespace PrivateProfile {

int GetInt(const char* section, const char* key, const char* file, int default_value) {
  return IniFile::ReadInt(section, key, file, default_value);
}

std::string GetString(const char* section, const char* key, const char* file, std::string_view default_value) {
  return IniFile::ReadString(section, key, file, default_value);
}

double GetDouble(const char* section, const char* key, const char* file, double default_value) {
  return IniFile::ReadDouble(section, key, file, default_value);
}

bool WriteInt(const char* section, const char* key, const char* file, int value) {
  return IniFile::WriteInt(section, key, file, value);
}

bool WriteString(const char* section, const char* key, const char* file, std::string_view value) {
  return IniFile::WriteString(section, key, file, value);
}

bool WriteDouble(const char* section, const char* key, const char* file, double value) {
  return IniFile::WriteDouble(section, key, file, value);
}

}  // namespace PrivateProfile
