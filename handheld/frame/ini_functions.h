// The handheld program's settings files (TX.ini, NavServer.ini, SPGPS.ini, TMC.ini, ...): free functions that read
// or write one typed value with a default given at each call, the short-lived accessor frame::IniFile behind them,
// and MakeProgramPath, which places a bare file name in the program folder.
//
// Every read opens and scans the file anew; every write rewrites the whole file. Line rules:
// - a line whose first character is ';' is a comment (a ';' anywhere else means nothing);
// - a line whose first character is '[' and that holds a ']' later is a section header, its name the text between
//   them trimmed of spaces;
// - any other line holding '=' is a pair: the key before the first '=', the value after it, both trimmed of
//   spaces only (tabs stay); lines without '=' are ignored;
// - section and key names match without regard to case; only the first section of a name is looked at, and in it
//   the first pair of a key.
// Files are UTF-16LE when they start with its byte-order mark, Windows-1252 otherwise, and are written back in the
// encoding they were read in (new files: Windows-1252, CR LF line ends). A write goes to a uniquely named temporary
// file beside the file, is synced and renamed over it, so a failure leaves the old file whole. A read of a
// missing file creates it, empty, when it lies below the device root (as the handheld's own files do).
//
// The file arguments are handheld paths (UTF-16; a leading separator starts at the device root).
#pragma once

#include <optional>
#include <string>
#include <string_view>

// A bare name ("SPGPS.ini": no "\" or "/"; "C:x.ini" counts as bare) in the program folder
// (platform::ProgramFolder(), the executable's folder unless the `program_folder` setting says otherwise), which
// must lie below the device root when one is set. A name with a separator is returned unchanged.
std::u16string MakeProgramPath(std::u16string_view name);

// The value, or the default (empty when the default is null).
void IniReadString(std::u16string& out, std::u16string_view section, std::u16string_view key, std::u16string_view file,
                   const char16_t* default_value);
// The leading integer of the value (spaces, sign, digits; saturated to 32 bits; no digits: 0), or the default when
// the key is missing.
int IniReadInt(std::u16string_view section, std::u16string_view key, std::u16string_view file, int default_value);
// The leading decimal number of the value; the default when the key is missing, empty or does not begin with a
// number.
float IniReadFloat(std::u16string_view section, std::u16string_view key, std::u16string_view file,
                   float default_value);
double IniReadDouble(std::u16string_view section, std::u16string_view key, std::u16string_view file,
                     double default_value);

// Writes replace the first pair of the key in the first section of that name, or add the pair after the last line
// of the section, or the section and the pair at the end of the file. 1 when the file was written; 0 when it was
// not (empty section or key, a file that cannot be read or replaced), the old file then being unchanged.
int IniWriteString(std::u16string_view section, std::u16string_view key, std::u16string_view value,
                   std::u16string_view file);
int IniWriteInt(std::u16string_view section, std::u16string_view key, int value, std::u16string_view file);
// "%f" (six decimals, C locale).
int IniWriteFloat(std::u16string_view section, std::u16string_view key, float value, std::u16string_view file);
int IniWriteDouble(std::u16string_view section, std::u16string_view key, double value, std::u16string_view file);

namespace frame {

// One file and one section, for one call of a free function (or a few reads of one section).
class IniFile {
 public:
  IniFile(std::u16string_view file, std::u16string_view section);
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // An empty name clears the path.
  void SetFile(std::u16string_view file);
  void SetSection(std::u16string_view section);

  // The value of the key in the section, nullopt when the file, section or key is missing.
  std::optional<std::u16string> Find(std::u16string_view key);
  std::u16string ReadString(std::u16string_view key, const char16_t* default_value);
  int ReadInt(std::u16string_view key, int default_value);
  bool WriteString(std::u16string_view key, std::u16string_view value);
  bool WriteInt(std::u16string_view key, int value);
  bool WriteDouble(std::u16string_view key, double value);

  // Reads the file (creating it empty below the device root when missing); true when its text is at hand.
  bool Open();
  void Close();

 private:
  std::u16string m_file;
  std::u16string m_section;
  bool m_open = false;
  bool m_utf16 = false;
  std::u16string m_text;
};

}  // namespace frame
