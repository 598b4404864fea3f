// The registry tree and its text format: "[key path]" headers and "name"=type:value lines.

#include "platform/kernel/registry_text.h"

#include <algorithm>
#include <cstdio>

#include "platform/kernel/byte_order.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/registry.h"

namespace platform {

namespace {

// Holds a tree of keys and values and turns it into text and back. Parsing goes line by line: a
// header line selects the current key through KeyOfHeader, creating what is missing, and the value
// lines after it reach that key through ParseValueLine and SetValue. Formatting walks the tree
// depth first in FormatKey, each key's values before its sub-keys, with one path string shared by
// the whole recursion. The Take helpers consume what they read from the front of the view, so
// callers check what is left over. Writer and reader must stay in step: whatever one side escapes,
// the other has to decode.
std::u16string UpperName(std::u16string_view name) { return Utf16UpperString(name); }

// Every character accepted here is below 0x100, so the two digits of \xHH or %HH are enough to
// hold it.
bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendHexByte(std::string& out, unsigned value) {
  static const char kDigits[] = "0123456789abcdef";
  out += kDigits[(value >> 4) & 0xF];
  out += kDigits[value & 0xF];
}

std::string_view TrimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Reads hex digits from the front of `text`: at least one, at most `max_digits`. False when none.
bool TakeHex(std::string_view& text, size_t max_digits, uint32_t& value) {
  size_t count = 0;
  value = 0;
  // Digits beyond the limit stay in `text` for the caller to refuse. With a limit of 2, "1ff"
  // gives 0x1f and leaves "f"; with a limit of 8 the value fits 32 bits.
  while (count < text.size() && count < max_digits && HexDigit(text[count]) >= 0) {
    value = (value << 4) | static_cast<uint32_t>(HexDigit(text[count]));
    ++count;
  }
  if (count == 0) return false;
  text.remove_prefix(count);
  return true;
}

// A quoted string at the front of `text` (escapes \\ \" \n \r \t \xHH). Consumes it; false when malformed.
bool TakeQuoted(std::string_view& text, std::u16string& out) {
  // The view moves forward on success alone, but `out` may hold part of the string after a
  // failure.
  if (text.empty() || text.front() != '"') return false;
  out.clear();
  std::string raw;  // UTF-8 bytes since the last escape
  size_t i = 1;
  for (;;) {
    if (i >= text.size()) return false;
    const char c = text[i];
    if (c == '"') break;
    if (c != '\\') {
      raw += c;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) return false;
    // The bytes gathered so far are converted before the escape is added, which keeps the order
    // and hands multi-byte UTF-8 sequences over whole.
    out += Utf8ToUtf16(raw);
    raw.clear();
    const char e = text[i + 1];
    i += 2;
    switch (e) {
      case '\\': out += u'\\'; break;
      case '"': out += u'"'; break;
      case 'n': out += u'\n'; break;
      case 'r': out += u'\r'; break;
      case 't': out += u'\t'; break;
      case 'x': {
        if (i + 1 >= text.size() || HexDigit(text[i]) < 0 || HexDigit(text[i + 1]) < 0) return false;
        // The two digits name a UTF-16 unit, not a UTF-8 byte: \xe9 gives U+00E9.
        out += static_cast<char16_t>(HexDigit(text[i]) * 16 + HexDigit(text[i + 1]));
        i += 2;
        break;
      }
      default: return false;
    }
  }
  out += Utf8ToUtf16(raw);
  text.remove_prefix(i + 1);
  return true;
}

// Line breaks must be escaped because ParseRegistryText cuts the text at '\n' before it looks at
// quotes. Ordinary characters are collected in `plain` and converted as a run, so the two halves
// of a surrogate pair are not converted apart.
void AppendQuoted(std::string& out, std::u16string_view text) {
  out += '"';
  std::u16string plain;
  auto flush = [&] {
    out += Utf16ToUtf8(plain);
    plain.clear();
  };
  for (char16_t c : text) {
    if (c == u'\\' || c == u'"') {
      flush();
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == u'\n' || c == u'\r' || c == u'\t') {
      flush();
      out += c == u'\n' ? "\\n" : (c == u'\r' ? "\\r" : "\\t");
    } else if (IsControl(c)) {
      flush();
      out += "\\x";
      AppendHexByte(out, c);
    } else {
      plain += c;
    }
  }
  flush();
  out += '"';
}

// A key path component in a header: control characters, '%' and the path separator '\' as %HH. A '\' written as
// it is would read back as a separator, so a key named "\" would come back as the key above it.
void AppendHeaderName(std::string& out, std::u16string_view name) {
  std::u16string plain;
  for (char16_t c : name) {
    // '%' is escaped as well, otherwise a key really named "%41" would read back as "A". It is
    // written as "%2541".
    if (IsControl(c) || c == u'%' || c == u'\\') {
      out += Utf16ToUtf8(plain);
      plain.clear();
      out += '%';
      AppendHexByte(out, c);
    } else {
      plain += c;
    }
  }
  out += Utf16ToUtf8(plain);
}

bool DecodeHeaderName(std::string_view text, std::u16string& out) {
  out.clear();
  std::string raw;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      raw += text[i];
      continue;
    }
    // Both digits must be inside the text: in "a%4" the '%' is at 1 and 1 + 2 reaches the size 3,
    // so the name is refused.
    if (i + 2 >= text.size() || HexDigit(text[i + 1]) < 0 || HexDigit(text[i + 2]) < 0) return false;
    out += Utf8ToUtf16(raw);
    raw.clear();
    out += static_cast<char16_t>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
    i += 2;
  }
  out += Utf8ToUtf16(raw);
  return true;
}

// The key a header names, created with every key on its path; null when the header is malformed.
RegistryKey* KeyOfHeader(std::string_view path, RegistryKey& root) {
  RegistryKey* key = &root;
  size_t begin = 0;
  // With `<=` an empty path still makes one pass, whose empty component is ignored, so "[]" names
  // the root itself. After the last component `begin` is size + 1 and the loop ends.
  while (begin <= path.size()) {
    size_t end = path.find('\\', begin);
    if (end == std::string_view::npos) end = path.size();
    std::u16string name;
    // Components are split before they are decoded, so a %5c becomes part of a name and not a
    // separator. When a later component is malformed, keys already created for the earlier ones
    // remain.
    if (!DecodeHeaderName(path.substr(begin, end - begin), name)) return nullptr;
    if (!name.empty()) key = &key->AddSubKey(name);
    begin = end + 1;
  }
  return key;
}

// The key is changed only as the last step of a branch, so a refused line leaves it as it was.
bool ParseValueLine(std::string_view line, RegistryKey& key) {
  std::u16string name;
  if (!TakeQuoted(line, name)) return false;
  line = TrimBlanks(line);
  if (line.empty() || line.front() != '=') return false;
  line = TrimBlanks(line.substr(1));
  // The name is already consumed, so a colon inside it does not matter, and the first colon left
  // ends the type even in sz:"a:b".
  const size_t colon = line.find(':');
  if (colon == std::string_view::npos) return false;
  const std::string_view type_name = TrimBlanks(line.substr(0, colon));
  std::string_view rest = TrimBlanks(line.substr(colon + 1));

  if (type_name == "sz" || type_name == "expand_sz") {
    std::u16string text;
    if (!TakeQuoted(rest, text) || !TrimBlanks(rest).empty()) return false;
    key.SetValue(name, type_name == "sz" ? REG_SZ : REG_EXPAND_SZ, RegistryStringData(text));
    return true;
  }
  if (type_name == "dword") {
    uint32_t value = 0;
    // Fewer than 8 digits are accepted: "1f" is stored as the bytes 1f 00 00 00.
    if (!TakeHex(rest, 8, value) || !TrimBlanks(rest).empty()) return false;
    std::vector<uint8_t> bytes;
    AppendU32(bytes, value);
    key.SetValue(name, REG_DWORD, std::move(bytes));
    return true;
  }
  uint32_t type = REG_BINARY;
  std::string_view type_text = type_name;
  // The number in parentheses is hexadecimal, and exactly ")" must remain after it. This form can
  // carry any type, including those that have a notation of their own.
  if (type_text.rfind("hex(", 0) == 0) {
    type_text.remove_prefix(4);
    if (!TakeHex(type_text, 8, type) || type_text != ")") return false;
  } else if (type_text != "hex") {
    return false;
  }
  std::vector<uint8_t> bytes;
  // Nothing after the colon is a valid value of zero bytes. Bytes may have one digit and blanks
  // around the commas, but a trailing comma is refused.
  while (!rest.empty()) {
    uint32_t byte = 0;
    if (!TakeHex(rest, 2, byte)) return false;
    bytes.push_back(static_cast<uint8_t>(byte));
    rest = TrimBlanks(rest);
    if (rest.empty()) break;
    if (rest.front() != ',') return false;
    rest = TrimBlanks(rest.substr(1));
    if (rest.empty()) return false;
  }
  // String types written as hex are normalized by SetValue too: hex(1):41,00 is stored as 41 00 00
  // 00.
  key.SetValue(name, type, std::move(bytes));
  return true;
}

void FormatKey(const RegistryKey& key, std::string& path, bool is_root, std::string& out) {
  // The root gets a header, "[]", only when it has values to carry. Other keys get one even when
  // empty, since a key without values or sub-keys would otherwise be lost on reading.
  if (!is_root || !key.Values().empty()) {
    out += '[';
    out += path;
    out += "]\n";
    for (const RegistryValue& value : key.Values()) {
      AppendQuoted(out, value.name);
      out += '=';
      const bool is_string = value.type == REG_SZ || value.type == REG_EXPAND_SZ;
      // The quoted form is used only for data of even length ending in a zero character, as
      // SetValue stores it. Other data falls through to hex, which keeps each byte.
      if (is_string && value.data.size() % 2 == 0 && value.data.size() >= 2 && value.data[value.data.size() - 1] == 0 &&
          value.data[value.data.size() - 2] == 0) {
        out += value.type == REG_SZ ? "sz:" : "expand_sz:";
        AppendQuoted(out, RegistryStringText(value.data));
      } else if (value.type == REG_DWORD && value.data.size() == 4) {
        out += "dword:";
        // The bytes are stored lowest first and printed highest first, so 1f 00 00 00 becomes
        // 0000001f. A REG_DWORD of another length is written as hex(4).
        for (int i = 3; i >= 0; --i) AppendHexByte(out, value.data[static_cast<size_t>(i)]);
      } else {
        if (value.type == REG_BINARY) {
          out += "hex:";
        } else {
          char type_text[24];
          std::snprintf(type_text, sizeof type_text, "hex(%x):", static_cast<unsigned>(value.type));
          out += type_text;
        }
        for (size_t i = 0; i < value.data.size(); ++i) {
          if (i != 0) out += ',';
          AppendHexByte(out, value.data[i]);
        }
      }
      out += '\n';
    }
  }
  for (const auto& sub_key : key.SubKeys()) {
    // The path is cut back after each child so that the next sibling starts from the parent: "A"
    // grows to "A\B" for the recursion and is "A" again afterwards.
    const size_t length = path.size();
    if (!is_root) path += '\\';
    AppendHeaderName(path, sub_key->Name());
    FormatKey(*sub_key, path, false, out);
    path.resize(length);
  }
}

}  // namespace

bool RegistryNamesEqual(std::u16string_view a, std::u16string_view b) {
  // Equal lengths also keep b[i] in range below.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Utf16Upper(a[i]) != Utf16Upper(b[i])) return false;
  }
  return true;
}

// Unlike KeyOfHeader this does no %HH decoding; '%' is an ordinary character here. "\A\\B" gives
// "A" and "B".
std::vector<std::u16string> SplitRegistryPath(std::u16string_view path) {
  std::vector<std::u16string> parts;
  size_t begin = 0;
  while (begin <= path.size()) {
    size_t end = path.find(u'\\', begin);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > begin) parts.emplace_back(path.substr(begin, end - begin));
    begin = end + 1;
  }
  return parts;
}

// The key stays owned by its parent; the pointer is valid until that key is removed or the parent
// is cleared or destroyed.
RegistryKey* RegistryKey::FindSubKey(std::u16string_view name) const {
  for (const auto& sub_key : m_sub_keys) {
    if (RegistryNamesEqual(sub_key->m_name, name)) return sub_key.get();
  }
  return nullptr;
}

RegistryKey& RegistryKey::AddSubKey(std::u16string_view name, bool* created) {
  if (RegistryKey* existing = FindSubKey(name)) {
    if (created) *created = false;
    return *existing;
  }
  if (created) *created = true;
  const std::u16string upper = UpperName(name);
  // Inserting before the first greater upper-cased name keeps the list sorted: "beta" goes between
  // "Alpha" and "Gamma". Keys sit behind unique_ptr, so references to siblings survive the shift.
  auto at = std::find_if(m_sub_keys.begin(), m_sub_keys.end(),
                         [&](const std::unique_ptr<RegistryKey>& k) { return UpperName(k->m_name) > upper; });
  return **m_sub_keys.insert(at, std::make_unique<RegistryKey>(std::u16string(name)));
}

bool RegistryKey::RemoveSubKey(std::u16string_view name) {
  auto at = std::find_if(m_sub_keys.begin(), m_sub_keys.end(),
                         [&](const std::unique_ptr<RegistryKey>& k) { return RegistryNamesEqual(k->m_name, name); });
  if (at == m_sub_keys.end()) return false;
  // This destroys the whole subtree, and pointers to keys in it dangle.
  m_sub_keys.erase(at);
  return true;
}

// The result points into the vector, so adding or removing a value of this key can invalidate it.
const RegistryValue* RegistryKey::FindValue(std::u16string_view name) const {
  for (const RegistryValue& value : m_values) {
    if (RegistryNamesEqual(value.name, name)) return &value;
  }
  return nullptr;
}

void RegistryKey::SetValue(std::u16string_view name, DWORD type, std::vector<uint8_t> data) {
  // Going through text and back enforces the string invariant whatever the caller passes: 41 00 00
  // 00 42 00 becomes 41 00 00 00, and empty data becomes a lone terminator.
  if (type == REG_SZ || type == REG_EXPAND_SZ) data = RegistryStringData(RegistryStringText(data));
  for (RegistryValue& value : m_values) {
    if (RegistryNamesEqual(value.name, name)) {
      value.type = type;
      value.data = std::move(data);
      return;
    }
  }
  m_values.push_back(RegistryValue{std::u16string(name), type, std::move(data)});
}

bool RegistryKey::RemoveValue(std::u16string_view name) {
  auto at = std::find_if(m_values.begin(), m_values.end(),
                         [&](const RegistryValue& v) { return RegistryNamesEqual(v.name, name); });
  if (at == m_values.end()) return false;
  m_values.erase(at);
  return true;
}

void RegistryKey::Clear() {
  m_sub_keys.clear();
  m_values.clear();
}

std::vector<uint8_t> RegistryStringData(std::u16string_view text) {
  const size_t zero = text.find(u'\0');
  if (zero != std::u16string_view::npos) text = text.substr(0, zero);
  std::vector<uint8_t> data;
  data.reserve(text.size() * 2 + 2);
  for (char16_t c : text) AppendU16(data, c);
  data.push_back(0);
  data.push_back(0);
  return data;
}

std::u16string RegistryStringText(const std::vector<uint8_t>& data) {
  std::u16string text;
  // An odd last byte is ignored, and a missing terminator is no error: 41 00 42 gives "A".
  for (size_t i = 0; i + 1 < data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(LoadU16(data.data() + i));
    if (c == 0) break;
    text += c;
  }
  return text;
}

size_t ParseRegistryText(std::string_view text, RegistryKey& root) {
  size_t skipped = 0;
  RegistryKey* current = nullptr;
  size_t begin = 0;
  while (begin < text.size()) {
    size_t end = text.find('\n', begin);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = TrimBlanks(text.substr(begin, end - begin));
    begin = end + 1;
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      // Reset first, so that values below a malformed header are skipped and counted instead of
      // landing in the previous key.
      current = nullptr;
      // Only the last ']' closes the header, so a key name may contain that character unescaped.
      if (line.size() >= 2 && line.back() == ']') current = KeyOfHeader(line.substr(1, line.size() - 2), root);
      if (current == nullptr) ++skipped;
      continue;
    }
    if (current == nullptr || !ParseValueLine(line, *current)) ++skipped;
  }
  return skipped;
}

std::string FormatRegistryText(const RegistryKey& root) {
  std::string out;
  std::string path;
  FormatKey(root, path, true, out);
  return out;
}

}  // namespace platform
