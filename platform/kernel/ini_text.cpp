// Ini text as lines: parsing each line, Windows lookup rules, and line-preserving edits.

#include "platform/kernel/ini_text.h"

#include "platform/kernel/byte_order.h"
#include "platform/kernel/codepage.h"

namespace platform {

namespace {

using Text = std::u16string;
using TextView = std::u16string_view;

// Splits ini bytes into lines, joins them back, and answers lookups and edits by walking those
// lines. Nothing is indexed: lookups parse the lines again, so an edit only has to change m_lines.
// FindSection gives a range of lines and FindKey searches inside it; edits start from the same
// range and add lines through InsertLine, which keeps line ends right. A Span holds line indexes,
// so one taken before lines are inserted or erased may no longer fit.
enum class LineKind { kBlank, kComment, kSection, kEntry, kOther };

// The views point into the line given to Parse, so they must be copied before that line is changed
// or erased.
struct ParsedLine {
  LineKind kind = LineKind::kBlank;
  TextView name;   // section name or key, trimmed
  TextView value;  // entry value, trimmed, still quoted
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t'; }

// A carriage return is dropped only at the end. Decode removes one only in front of a line feed,
// so an unterminated last line can still carry it.
TextView Trim(TextView text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && (IsBlank(text.back()) || text.back() == u'\r')) text.remove_suffix(1);
  return text;
}

ParsedLine Parse(TextView line) {
  ParsedLine parsed;
  const TextView text = Trim(line);
  if (text.empty()) return parsed;
  if (text.front() == u';') {
    parsed.kind = LineKind::kComment;
  } else if (text.front() == u'[') {
    parsed.kind = LineKind::kSection;
    const size_t close = text.find(u']');
    // Text after the bracket is ignored, and a missing bracket is tolerated: "[ab] x" and "[ab"
    // both give "ab".
    parsed.name = Trim(text.substr(1, close == TextView::npos ? TextView::npos : close - 1));
  } else if (const size_t equals = text.find(u'='); equals != TextView::npos) {
    parsed.kind = LineKind::kEntry;
    // The first equals sign splits the line, so "a=b=c" has key "a" and value "b=c".
    parsed.name = Trim(text.substr(0, equals));
    parsed.value = Trim(text.substr(equals + 1));
  } else {
    parsed.kind = LineKind::kOther;
  }
  return parsed;
}

// Whether Parse would take the line for a section header, without parsing it: lookups pass over every line.
bool IsSectionLine(TextView line) {
  size_t at = 0;
  while (at < line.size() && IsBlank(line[at])) ++at;
  return at < line.size() && line[at] == u'[';
}

// Compares one code unit at a time, so names of different length never match.
bool SameName(TextView a, TextView b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Utf16Upper(a[i]) != Utf16Upper(b[i])) return false;
  }
  return true;
}

TextView Unquote(TextView value) {
  // Only one matching pair is removed. The size test keeps a lone quote from counting as both ends
  // of a pair.
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

}  // namespace

IniText IniText::Decode(std::string_view bytes) {
  IniText file;
  Text text;
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
      static_cast<unsigned char>(bytes[1]) == 0xFE) {
    file.m_utf16 = true;
    text.reserve(bytes.size() / 2);
    // Starts after the byte-order mark, which Encode writes again; an odd last byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2) {
      text += static_cast<char16_t>(LoadU16(reinterpret_cast<const uint8_t*>(bytes.data() + i)));
    }
  } else {
    text = Cp1252ToUtf16(bytes);
  }
  bool newline_known = false;
  size_t begin = 0;
  while (begin < text.size()) {
    const size_t feed = text.find(u'\n', begin);
    Line line;
    if (feed == Text::npos) {
      line.text = text.substr(begin);
      begin = text.size();
    } else {
      // The first test keeps the index from going below zero when the text starts with a line
      // feed. For "a\r\nb" the feed is at 2, the line is "a", and the next begins at 3 with no
      // line end.
      const bool crlf = feed > begin && text[feed - 1] == u'\r';
      line.text = text.substr(begin, feed - begin - (crlf ? 1 : 0));
      line.ending = crlf ? u"\r\n" : u"\n";
      begin = feed + 1;
      if (!newline_known) {
        file.m_newline = line.ending;
        newline_known = true;
      }
    }
    file.m_lines.push_back(std::move(line));
  }
  return file;
}

std::string IniText::Encode() const {
  Text text;
  for (const Line& line : m_lines) {
    text += line.text;
    text += line.ending;
  }
  if (!m_utf16) return Utf16ToCp1252(text);
  std::string bytes = "\xFF\xFE";
  bytes.reserve(2 + text.size() * 2);
  for (char16_t c : text) AppendU16(bytes, c);
  return bytes;
}

std::optional<IniText::Span> IniText::FindSection(TextView section) const {
  for (size_t i = 0; i < m_lines.size(); ++i) {
    if (!IsSectionLine(m_lines[i].text) || !SameName(Parse(m_lines[i].text).name, section)) continue;
    size_t end = i + 1;
    while (end < m_lines.size() && !IsSectionLine(m_lines[end].text)) ++end;
    // The range stops at the next header or the end of the file; a later section of the same name
    // is not merged in.
    return Span{i, end};
  }
  return std::nullopt;
}

std::optional<size_t> IniText::FindKey(const Span& span, TextView key) const {
  for (size_t i = span.header + 1; i < span.end; ++i) {
    const ParsedLine parsed = Parse(m_lines[i].text);
    if (parsed.kind == LineKind::kEntry && SameName(parsed.name, key)) return i;
  }
  return std::nullopt;
}

std::vector<Text> IniText::SectionNames() const {
  std::vector<Text> names;
  for (const Line& line : m_lines) {
    const ParsedLine parsed = Parse(line.text);
    // Repeated sections are listed as often as they occur.
    if (parsed.kind == LineKind::kSection) names.emplace_back(parsed.name);
  }
  return names;
}

std::vector<Text> IniText::Keys(TextView section) const {
  std::vector<Text> keys;
  const auto span = FindSection(section);
  if (!span) return keys;
  for (size_t i = span->header + 1; i < span->end; ++i) {
    const ParsedLine parsed = Parse(m_lines[i].text);
    if (parsed.kind == LineKind::kEntry) keys.emplace_back(parsed.name);
  }
  return keys;
}

std::vector<Text> IniText::SectionLines(TextView section) const {
  std::vector<Text> lines;
  const auto span = FindSection(section);
  if (!span) return lines;
  for (size_t i = span->header + 1; i < span->end; ++i) {
    const LineKind kind = Parse(m_lines[i].text).kind;
    // Only the outer blanks go: quotes and spacing around the equals sign stay, unlike in Value.
    if (kind == LineKind::kEntry || kind == LineKind::kOther) lines.emplace_back(Trim(m_lines[i].text));
  }
  return lines;
}

std::optional<Text> IniText::Value(TextView section, TextView key) const {
  const auto span = FindSection(section);
  if (!span) return std::nullopt;
  const auto at = FindKey(*span, key);
  if (!at) return std::nullopt;
  return Text(Unquote(Parse(m_lines[*at].text).value));
}

// The line after the last non-blank line of a section: where a new key goes.
size_t IniText::InsertionPoint(const Span& span) const {
  size_t at = span.header + 1;
  for (size_t i = span.header + 1; i < span.end; ++i) {
    // Comments count as content, blank lines do not. With the header at 0, a key at 1, a blank at
    // 2 and the next header at 3, the result is 2, so the blank line still separates the sections.
    if (Parse(m_lines[i].text).kind != LineKind::kBlank) at = i + 1;
  }
  return at;
}

// Inserts a line before `at`, giving the line before it a line end when it was the unterminated last line.
void IniText::InsertLine(size_t at, Text text) {
  if (at > 0 && m_lines[at - 1].ending.empty()) m_lines[at - 1].ending = m_newline;
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), Line{std::move(text), m_newline});
}

IniText::Span IniText::AppendSection(TextView section) {
  InsertLine(m_lines.size(), u"[" + Text(section) + u"]");
  // Read after the insertion, so the new header is the last line and the section is empty.
  return Span{m_lines.size() - 1, m_lines.size()};
}

bool IniText::SetValue(TextView section, TextView key, TextView value) {
  std::optional<Span> span = FindSection(section);
  if (span) {
    if (const auto at = FindKey(*span, key)) {
      // The key keeps the spelling it has in the file; only the value changes.
      Text text = Text(Parse(m_lines[*at].text).name) + u"=" + Text(value);
      // The whole line is compared: setting "a = 1" to "1" rewrites it as "a=1" and counts as a
      // change.
      if (text == m_lines[*at].text) return false;
      m_lines[*at].text = std::move(text);
      return true;
    }
  } else {
    span = AppendSection(section);
  }
  InsertLine(InsertionPoint(*span), Text(key) + u"=" + Text(value));
  return true;
}

bool IniText::DeleteKey(TextView section, TextView key) {
  const auto span = FindSection(section);
  const auto at = span ? FindKey(*span, key) : std::nullopt;
  if (!at) return false;
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(*at));
  return true;
}

bool IniText::DeleteSection(TextView section) {
  const auto span = FindSection(section);
  if (!span) return false;
  // Comments and blank lines up to the next header go too. A later section of the same name is
  // then the one lookups find.
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(span->header),
                m_lines.begin() + static_cast<std::ptrdiff_t>(span->end));
  return true;
}

void IniText::ReplaceSection(TextView section, const std::vector<Text>& lines) {
  std::optional<Span> span = FindSection(section);
  if (!span) span = AppendSection(section);
  m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(span->header + 1),
                m_lines.begin() + static_cast<std::ptrdiff_t>(span->end));
  // The header index stays good because every change is below it. The first insertion also ends a
  // header that was the unterminated last line.
  for (size_t i = 0; i < lines.size(); ++i) InsertLine(span->header + 1 + i, lines[i]);
}

}  // namespace platform
