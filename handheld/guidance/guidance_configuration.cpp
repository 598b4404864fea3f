/*
 * Locates the guidance files of a data set and keeps their contents in memory as look-up tables.
 * SetLocation fixes the folder and mounts the archive, each load then reads its file whole through
 * ReadFile and fills a table, and the getters answer from those tables. A missing or empty file is
 * collected by NoteProblem instead of stopping the other loads. Reset drops mounts, tables and
 * problems but keeps the folder, so SetLocation has to run again before archived files can be
 * found.
 */
#include "handheld/guidance/guidance_configuration.h"

#include <stdlib.h>

#include <algorithm>
#include <limits>

#include "platform/kernel/c_locale.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/module.h"

namespace guidance {

int32_t ParseInteger(std::u16string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
  int64_t value = 0;
  // One more than the largest int32, which is the magnitude of the smallest. Clamping after each
  // digit keeps the int64 from overflowing on long digit runs: "-9999999999" stops at 2147483648
  // and negates to exactly the int32 minimum.
  constexpr int64_t kLimit = static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1;
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
    value = value * 10 + (text[i] - u'0');
    if (value > kLimit) value = kLimit;
  }
  if (negative) return static_cast<int32_t>(-value);
  return static_cast<int32_t>(value > std::numeric_limits<int32_t>::max() ? std::numeric_limits<int32_t>::max()
                                                                           : value);
}

std::u16string IntegerText(int64_t value) { return platform::Utf8ToUtf16(std::to_string(value)); }

double ParseReal(std::u16string_view text) {
  // Only the characters a decimal real can hold are handed on; anything else ends the number there anyway.
  std::string narrow;
  for (char16_t c : text) {
    if (c > 0x7F) break;
    narrow.push_back(static_cast<char>(c));
  }
  // The explicit "C" locale keeps '.' the decimal point whatever locale the process runs in.
  return strtod_l(narrow.c_str(), nullptr, platform::CLocale());
}

GuidanceConfiguration& GuidanceConfiguration::Instance() {
  static GuidanceConfiguration configuration;
  return configuration;
}

bool GuidanceConfiguration::SetLocation(std::u16string location) {
  if (location.empty() || location == u"\\") {
    m_folder = kDefaultFolder;
    m_archive_path = kDefaultArchive;
  } else {
    // The upper-casing has to come before the search for ".VXA", which is case-sensitive.
    // "\maps\a.vxa" gives the archive "\MAPS\A.VXA" and the folder "\MAPS\".
    for (char16_t& c : location) c = platform::Utf16Upper(c);
    if (location.find(u".VXA") != std::u16string::npos) {
      m_archive_path = location;
      size_t separator = location.find_last_of(u"\\/");
      m_folder = (separator == std::u16string::npos ? std::u16string() : location.substr(0, separator)) + u"\\";
    } else {
      m_archive_path.clear();
      // File names are appended to the folder directly, so a location given as a folder needs its
      // own final '\'.
      m_folder = location;
    }
  }
  if (!m_archive_path.empty() && !m_session.IsMounted(m_archive_path.c_str())) {
    m_session.Mount(m_archive_path.c_str());  // without the archive the files are looked up plain only
  }
  return true;
}

bool GuidanceConfiguration::Reset() {
  m_session.UnmountAll();
  m_archive_path.clear();
  m_general.clear();
  m_sentences.clear();
  m_distances.clear();
  // The set belongs to the caller and the pointer stays after the reset, so the set must outlive
  // its use here.
  if (m_decision_tables != nullptr) m_decision_tables->Clear();
  m_problems.clear();
  return true;
}

void GuidanceConfiguration::NoteProblem(std::u16string_view name, bool found) {
  // The whole text is what makes an entry unique; the same file missing in another folder is a
  // second entry.
  std::u16string problem(name);
  problem += found ? u" is empty" : u" is missing in " + m_folder;
  if (std::find(m_problems.begin(), m_problems.end(), problem) == m_problems.end()) m_problems.push_back(problem);
}

std::u16string GuidanceConfiguration::ModuleFolder() {
  WCHAR path[260] = {};
  DWORD length = GetModuleFileNameW(nullptr, path, 260);
  // When the path does not fit, the call returns the buffer size, 260, and the first 259 units are
  // used. On failure the length is 0 and the result is empty.
  std::u16string text(path, length < 260 ? length : 259);
  size_t separator = text.find_last_of(u"\\/");
  return separator == std::u16string::npos ? text : text.substr(0, separator);
}

bool GuidanceConfiguration::ReadFile(std::u16string_view name, std::vector<uint8_t>& bytes) const {
  std::unique_ptr<RawFile> file = OpenConfigurationFile(m_folder, name);
  if (!file) {
    std::u16string message = u"guidance: ";
    message += name;
    message += u" not found in ";
    message += m_folder;
    message += u" (plain or archive)";
    OutputDebugStringW(message.c_str());
    return false;
  }
  bytes = ReadConfigurationBytes(*file);
  return true;
}

bool GuidanceConfiguration::LoadGeneralProperties() {
  std::vector<uint8_t> bytes;
  if (!ReadFile(u"General.properties", bytes)) {
    NoteProblem(u"General.properties", false);
    return false;
  }
  LineReader reader(bytes.data(), bytes.size());
  // The table may already hold rows, so an empty file shows as no growth, not as an empty table.
  const size_t before = m_general.size();
  ReadKeyedTable(reader, m_general, 0);
  if (m_general.size() == before) NoteProblem(u"General.properties", true);
  return true;
}

bool GuidanceConfiguration::LoadSentenceTables(int column) {
  m_sentences.clear();
  // The order matters: the three files share one table and the first value of a key stays, so
  // SOA.csv wins over the other two.
  for (std::u16string_view name : {u"SOA.csv", u"SpokenDistances.csv", u"RouteNumbers.csv"}) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(name, bytes)) {
      NoteProblem(name, false);
      continue;
    }
    LineReader reader(bytes.data(), bytes.size());
    const size_t before = m_sentences.size();
    ReadKeyedTable(reader, m_sentences, column);
    if (m_sentences.size() == before) NoteProblem(name, true);
  }
  return true;
}

bool GuidanceConfiguration::LoadDistanceTable(int column) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(u"SOD.csv", bytes)) {
    NoteProblem(u"SOD.csv", false);
    return false;
  }
  // Cleared only after the file was read, so a missing file leaves the previous distances in use.
  m_distances.clear();
  LineReader reader(bytes.data(), bytes.size());
  ReadKeyedTable(reader, m_distances, column);
  if (m_distances.empty()) NoteProblem(u"SOD.csv", true);
  return true;
}

bool GuidanceConfiguration::LoadDecisionTables(DecisionTableSet& set) {
  std::vector<uint8_t> bytes;
  if (!ReadFile(u"DecisionTables.csv", bytes)) {
    NoteProblem(u"DecisionTables.csv", false);
    return false;
  }
  LineReader reader(bytes.data(), bytes.size());
  const size_t before = set.Size();
  ReadDecisionTables(reader, set);
  if (set.Size() == before) NoteProblem(u"DecisionTables.csv", true);
  m_decision_tables = &set;
  return true;
}

int32_t GuidanceConfiguration::GeneralInteger(std::u16string_view key, int32_t fallback) const {
  auto found = m_general.find(key);
  // The fallback covers a missing key only; a present value without digits gives 0.
  return found == m_general.end() ? fallback : ParseInteger(found->second);
}

double GuidanceConfiguration::GeneralReal(std::u16string_view key, double fallback) const {
  auto found = m_general.find(key);
  return found == m_general.end() ? fallback : ParseReal(found->second);
}

}  // namespace guidance
