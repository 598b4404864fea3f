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
// Files are UTF-16LE when they start with its byte-order mark, Windows-1252 otherwise (files written before the
// handheld wrote UTF-16), and are written back in the encoding they were read in, except that an 8-bit file given a
// character Windows-1252 lacks becomes UTF-16LE rather than lose it; a file the functions create, or one that is
// empty, becomes UTF-16LE with its mark and CR LF line ends. A write goes to a uniquely named
// temporary file beside the file, is synced and renamed over it, so a failure leaves the old file whole. A read of
// a missing settings file ("*.ini") creates it, empty (the mark alone), when it lies below the device root (as the
// handheld's own files do; a missing screen description stays missing); no write creates a file outside the device
// root either.
//
// The process-wide ini cache holds whole files (only the screen description, read hundreds of times while pages
// are laid out). A cached file answers every read through these functions and frame::IniFile: a missing key reads
// as empty, 0, or (for the decimal readers, which need a number) the default. Writes go to the file and leave the
// cache as it was loaded.
//
// The file arguments are handheld paths (UTF-16; a leading separator starts at the device root).
#pragma once

#include <map>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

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

// Several keys set in one rewrite of the file: each entry as IniWriteString would set it, in order, every other
// line kept. 1 when written; 0, with the file unchanged, when any entry has an empty section or key or the file
// cannot be read or replaced. A kill while it runs leaves the old file or the new one.
struct IniEntry {
  std::u16string section;
  std::u16string key;
  std::u16string value;
};
int IniWriteKeys(std::u16string_view file, const std::vector<IniEntry>& entries);

// Makes the first section of that name hold exactly `pairs` (key, value), in order, in one rewrite: its header
// stays where it is and its old lines (pairs, comments and blank lines) go; a missing section is added at the end.
// Other sections are kept. 0 (file unchanged) for an empty section or key, or when the file cannot be read or
// replaced.
int IniReplaceSection(std::u16string_view file, std::u16string_view section,
                      const std::vector<std::pair<std::u16string, std::u16string>>& pairs);

// The pairs (key, value) of the first section of that name, in file order, every pair of a key included, read with
// the line rules and encodings above: what IniReplaceSection and the writes take for the section is exactly what
// this gives. Empty for a missing file, section or an empty section name. Not answered from the cache.
std::vector<std::pair<std::u16string, std::u16string>> IniReadSection(std::u16string_view file,
                                                                      std::u16string_view section);

// Reads the whole file into the cache under its path (paths, sections and keys match without regard to case),
// with the line rules above; pairs before the first header are dropped and a later pair of a key replaces an
// earlier one. A second load of a path replaces its entry. 0 when the file cannot be read (a missing file is not
// created), else 1.
int LoadIniCache(std::u16string_view path);
// nullopt when the file is not cached; otherwise the cached value, empty when the section or key is missing.
std::optional<std::u16string> IniCacheLookup(std::u16string_view file, std::u16string_view section,
                                             std::u16string_view key);

namespace frame {

// The process-wide cache behind LoadIniCache and IniCacheLookup. Components read settings on their own threads
// while the user-interface thread lays out pages, so lookups share a lock that a load takes alone.
class IniCache {
 public:
  static IniCache& Instance();

  bool Load(std::u16string_view path);
  std::optional<std::u16string> Lookup(std::u16string_view file, std::u16string_view section,
                                       std::u16string_view key) const;
  // Forgets every file, for tests.
  void ResetForTesting();

 private:
  IniCache() = default;
  // Paths, sections and keys are held upper-cased with _wcsicmp's folding: a lookup folds its three names once and
  // the maps compare plain code units (folding inside every comparison made lookups several times slower).
  using Keys = std::map<std::u16string, std::u16string>;
  using Sections = std::map<std::u16string, Keys>;

  mutable std::shared_mutex m_lock;
  std::map<std::u16string, Sections> m_files;
};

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
  // Every pair of the section in file order; empty when the file or section is missing.
  std::vector<std::pair<std::u16string, std::u16string>> Pairs();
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
  std::u16string m_text;
};

}  // namespace frame
