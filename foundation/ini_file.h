// Typed reads and writes of ini files (integers, texts, decimal numbers) over the platform's private-profile
// functions. Section and key names match without regard to case, as those functions do. The handheld reads its
// map-set descriptions and profile files with UTF-16 names; the desktop's PrivateProfile front end passes 8-bit
// names through the same functions here, so both parse and format numbers one way.
#pragma once

#include <string>
#include <string_view>

class IniFile {
 public:
  // The integer value of the key (decimal, or hex after "0x"; a leading sign allowed); the default when the file,
  // section or key is missing or the value is empty.
  static int ReadInt(const char* section, const char* key, const char* file, int default_value);
  static int ReadInt(const char16_t* section, const char16_t* key, const char16_t* file, int default_value);

  // The value of the key, whatever its length; the default when it is missing.
  static std::string ReadString(const char* section, const char* key, const char* file,
                                std::string_view default_value);
  static std::u16string ReadString(const char16_t* section, const char16_t* key, const char16_t* file,
                                   std::u16string_view default_value);

  // The value parsed as a decimal number in the C locale (leading blanks skipped, up to the first character that
  // does not belong to a number); the default when the key is missing, its value does not begin with a number, or
  // the number is not finite ("inf", "nan", "1e999").
  static double ReadDouble(const char* section, const char* key, const char* file, double default_value);
  static double ReadDouble(const char16_t* section, const char16_t* key, const char16_t* file,
                           double default_value);

  // Writes replace the file atomically (the platform's rule); false when the write was refused or failed.
  static bool WriteString(const char* section, const char* key, const char* file, std::string_view value);
  static bool WriteString(const char16_t* section, const char16_t* key, const char16_t* file,
                          std::u16string_view value);
  // "%d".
  static bool WriteInt(const char* section, const char* key, const char* file, int value);
  static bool WriteInt(const char16_t* section, const char16_t* key, const char16_t* file, int value);
  // "%f" (six decimals, C locale); a value that is not finite is refused (false).
  static bool WriteDouble(const char* section, const char* key, const char* file, double value);
  static bool WriteDouble(const char16_t* section, const char16_t* key, const char16_t* file, double value);
};
