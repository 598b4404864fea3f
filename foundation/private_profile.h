// The desktop's ini access with 8-bit names: map-set descriptions, job files and the optimiser's settings.
// A front end of IniFile, so the desktop and the handheld read and write numbers the same way.
#pragma once

#include <string>
#include <string_view>

// An empty file name reads the defaults and writes nothing (false).
namespace PrivateProfile {

int GetInt(const char* section, const char* key, const char* file, int default_value);
std::string GetString(const char* section, const char* key, const char* file, std::string_view default_value);
double GetDouble(const char* section, const char* key, const char* file, double default_value);

// "%d".
bool WriteInt(const char* section, const char* key, const char* file, int value);
bool WriteString(const char* section, const char* key, const char* file, std::string_view value);
// "%lf", the same text as "%f"; a value that is not finite is refused (false).
bool WriteDouble(const char* section, const char* key, const char* file, double value);

}  // namespace PrivateProfile
