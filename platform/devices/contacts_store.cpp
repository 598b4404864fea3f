/*
 * Loads contacts from a tab-separated text file into memory. ReadContactsStore finds and reads the
 * whole file, ParseContactsStore cuts the bytes into lines, ParseLine cuts a line into texts and
 * Unescape decodes each one. Results are only ever appended, so a caller that wants a fresh list
 * clears the vector first.
 */
#include "platform/devices/contacts_store.h"

#include <sys/stat.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/settings.h"

namespace platform {
namespace {

std::u16string Unescape(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 1 < text.size()) {
      const char next = text[i + 1];
      // Zero means an unknown escape, whose backslash is then copied as plain text. Taking both
      // characters at once keeps an escaped backslash followed by "t" from turning into a TAB.
      const char plain = next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next == '\\' ? '\\' : 0;
      if (plain != 0) {
        bytes += plain;
        ++i;
        continue;
      }
    }
    bytes += text[i];
  }
  // Unescaping before the conversion works because a backslash byte never occurs inside a
  // multi-byte UTF-8 sequence.
  return Utf8ToUtf16(bytes);
}

void ParseLine(std::string_view line, std::vector<ContactTexts>& contacts) {
  // Dropped before the empty test, so a blank CR LF line adds no contact.
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (line.empty() || line.front() == '#') return;
  ContactTexts texts;
  size_t index = 0;
  size_t start = 0;
  while (index < kContactTextCount) {
    const size_t tab = line.find('\t', start);
    // Splitting comes before unescaping, so an escaped TAB stays inside its text. Two TABs in a
    // row give an empty text and keep later texts in their places.
    texts[index++] = Unescape(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
    if (tab == std::string_view::npos) break;
    start = tab + 1;
  }
  contacts.push_back(std::move(texts));
}

}  // namespace

void ParseContactsStore(std::string_view bytes, std::vector<ContactTexts>& contacts) {
  size_t line_number = 0;
  while (!bytes.empty()) {
    ++line_number;
    const size_t end = bytes.find('\n');
    const std::string_view line = bytes.substr(0, end);
    // Consumed before the length check, so a skipped line cannot stall the loop. The last line may
    // lack its LF.
    bytes.remove_prefix(end == std::string_view::npos ? bytes.size() : end + 1);
    if (line.size() > kMaxContactLineBytes) {
      char text[96];
      std::snprintf(text, sizeof text, "contacts: line %zu skipped: %zu bytes", line_number, line.size());
      OutputDebugStringA(text);
      continue;
    }
    ParseLine(line, contacts);
  }
}

bool ReadContactsStore(std::vector<ContactTexts>& contacts) {
  const std::string device_path = Setting("contacts.file", "\\Windows\\Contacts.tsv");
  const std::string host = HostPathW(Utf8ToUtf16(device_path));
  struct stat info {};
  // The regular-file test is needed because opening a folder for reading can succeed on Linux.
  if (host.empty() || ::stat(host.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
  std::ifstream in(host, std::ios::binary);
  if (!in) return false;
  const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return false;
  // Parsing starts only once all the bytes are in memory, so every false return leaves the vector
  // untouched. An empty file still counts as success.
  ParseContactsStore(bytes, contacts);
  return true;
}

}  // namespace platform
