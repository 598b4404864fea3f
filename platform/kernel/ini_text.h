// The text of an ini file as lines: Windows ini lookups, and edits that change only the lines they concern.
// The private-profile functions read and write files through it; its fuzz target drives it directly.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Invariant: encoding the decoded bytes of a Windows-1252 file, or of a UTF-16 file of even length, gives the
// same bytes; every line keeps its own line end.
class IniText {
 public:
  // A file starting with the UTF-16LE byte-order mark is UTF-16, anything else Windows-1252.
  static IniText Decode(std::string_view bytes);
  std::string Encode() const;
  bool IsUtf16() const { return m_utf16; }

  // Lookups: sections and keys without regard to case, the first of duplicates winning.
  std::vector<std::u16string> SectionNames() const;
  std::vector<std::u16string> Keys(std::u16string_view section) const;
  // The section's lines that are neither blank nor comments, trimmed.
  std::vector<std::u16string> SectionLines(std::u16string_view section) const;
  // The value trimmed and unquoted; nullopt when the section or key is missing.
  std::optional<std::u16string> Value(std::u16string_view section, std::u16string_view key) const;

  // Edits; each returns false when the text stayed as it was.
  // Replaces the value in place, or adds the key after the last line of its section, or the section at the end.
  bool SetValue(std::u16string_view section, std::u16string_view key, std::u16string_view value);
  bool DeleteKey(std::u16string_view section, std::u16string_view key);
  bool DeleteSection(std::u16string_view section);
  // Replaces every line of the section (creating it when missing) with the given lines.
  void ReplaceSection(std::u16string_view section, const std::vector<std::u16string>& lines);

 private:
  struct Line {
    std::u16string text;
    std::u16string ending;  // "\r\n", "\n", or "" for an unterminated last line
  };
  struct Span {
    size_t header = 0;
    size_t end = 0;  // the line after the section's last line
  };

  std::optional<Span> FindSection(std::u16string_view section) const;
  std::optional<size_t> FindKey(const Span& span, std::u16string_view key) const;
  size_t InsertionPoint(const Span& span) const;
  void InsertLine(size_t at, std::u16string text);
  Span AppendSection(std::u16string_view section);

  bool m_utf16 = false;
  std::u16string m_newline = u"\r\n";  // for new lines: the file's first line end, "\r\n" in a new file
  std::vector<Line> m_lines;
};

}  // namespace platform
