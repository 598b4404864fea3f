/*
 * Turns a receiver's raw bytes into GPS fixes, and fixes back into sentences, following a
 * description of the sentences read from the settings file. The description has to be read first,
 * since it creates the fields that everything else looks up by name. Feed then cuts the bytes into
 * sentences and checks them, Process stores their texts in the fields, and the typed getters scale
 * those texts when a fix is extracted. Formatting runs the other way, through the setters and
 * Frame. SentenceParser puts locks around one such set and adds a replay rate and a raw log, each
 * with a lock of its own.
 */
#include "handheld/positioning/sentence_parser.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "handheld/frame/ini_functions.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/debug.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/systime.h"
#include "platform/kernel/wcrt.h"

namespace {

// Gives 0 to 15, or -1 for a character that is no hex digit, so callers test for a negative result
// before using it.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

std::u16string Ascii(const char* text) { return platform::Cp1252ToUtf16(text); }

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  // January and February count as months 10 and 11 of the year before, which puts the leap day at
  // the end of the year. For 1970-01-01, y becomes 1969, era is 4, doy is 306 and doe is 135080,
  // and 4 * 146097 + 135080 - 719468 gives 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

// A scaled value saturated to [low, high]; NaN never reaches here.
int64_t Saturate(double value, int64_t low, int64_t high) {
  // The bounds are tested before the cast because converting a double outside the integer's range
  // is undefined.
  if (!(value > static_cast<double>(low))) return low;
  if (!(value < static_cast<double>(high))) return high;
  return static_cast<int64_t>(value);
}

// A decimal text as a float; false for a non-finite number or one beyond float's range.
bool TextToFloat(const std::u16string& text, float* value) {
  // An empty text parses as 0 and succeeds, so callers that take empty to mean absent must check
  // for it first.
  const double raw = wcstod(text.c_str(), nullptr);
  if (!std::isfinite(raw) || std::fabs(raw) > std::numeric_limits<float>::max()) return false;
  *value = static_cast<float>(raw);
  return true;
}

}  // namespace

uint8_t NmeaChecksum(std::string_view body) {
  uint8_t sum = 0;
  for (char c : body) sum ^= static_cast<uint8_t>(c);
  return sum;
}

// A caret and two hex digits become one character, so "a^2Cb" gives "a,b". A double caret ends the
// unescaping: it and all that follows are copied unchanged, so "a^^2C" stays "a^^2C". Any other
// caret stands for itself.
std::u16string UnescapeValue(std::u16string_view value) {
  std::u16string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] != u'^') {
      out += value[i];
      continue;
    }
    if (i + 1 < value.size() && value[i + 1] == u'^') {
      out.append(value.substr(i));
      return out;
    }
    if (i + 2 < value.size() && HexDigit(value[i + 1]) >= 0 && HexDigit(value[i + 2]) >= 0) {
      out += static_cast<char16_t>(HexDigit(value[i + 1]) * 16 + HexDigit(value[i + 2]));
      i += 2;
      continue;
    }
    out += value[i];
  }
  return out;
}

SentenceSet::SentenceSet() : m_start(u"$"), m_checksum(u"*"), m_end(u"\r\n"), m_field(u",") {}

// Everything left from an earlier type goes first, including buffered bytes, which may have been
// cut by other delimiters.
void SentenceSet::ReadSentenceDescription(std::u16string_view file, std::u16string_view type) {
  m_type = std::u16string(type);
  m_fields.clear();
  m_sentences.clear();
  m_buffer.clear();
  m_start = u"$";
  m_checksum = u"*";
  m_end = u"\r\n";
  m_field = u",";
  const struct {
    const char16_t* key;
    std::u16string* target;
  } delimiters[] = {{u"StartDelimiter", &m_start},
                    {u"ChecksumDelimiter", &m_checksum},
                    {u"EndDelimiter", &m_end},
                    {u"FieldDelimiter", &m_field}};
  for (const auto& d : delimiters) {
    std::u16string value;
    IniReadString(value, type, d.key, file, nullptr);
    // An empty setting keeps the default, so no delimiter is ever empty. Feed relies on this: it
    // subtracts 1 from the start delimiter's size and must move forward with each sentence.
    if (!value.empty()) *d.target = UnescapeValue(value);
  }
  m_input_count = 0;
  for (int n = 1; n <= 9; ++n) {
    std::u16string value;
    IniReadString(value, type, Ascii(("Input" + std::to_string(n)).c_str()), file, nullptr);
    // The inputs are numbered without gaps: the first empty one ends the list.
    if (value.empty()) break;
    value = UnescapeValue(value);
    std::vector<std::u16string> tokens;
    size_t start = 0;
    // Empty tokens between commas are kept because they hold a position. "GPRMC,utctime,,latitude"
    // gives a field_count of 3 with names at positions 0 and 2. An empty token after a last comma
    // is dropped.
    for (;;) {
      const size_t comma = value.find(u',', start);
      if (comma == std::u16string::npos) {
        if (start < value.size()) tokens.push_back(value.substr(start));
        break;
      }
      tokens.push_back(value.substr(start, comma - start));
      start = comma + 1;
    }
    if (tokens.empty()) continue;
    if (m_sentences.count(tokens[0]) != 0) continue;  // a duplicate sentence is refused
    SentenceType sentence;
    sentence.name = tokens[0];
    sentence.field_count = static_cast<int>(tokens.size()) - 1;
    sentence.input_number = n;
    ++m_input_count;
    for (size_t i = 1; i < tokens.size(); ++i) {
      const std::u16string& name = tokens[i];
      // A skipped name leaves its position unnamed, so a field that two sentences carry is filled
      // only from the first one described.
      if (name.empty() || m_fields.count(name) != 0) continue;  // the first description of a name wins
      SentenceField field;
      field.name = name;
      field.sentence = sentence.name;
      // A multiplier of 0 (the formatter divides by it) or a non-finite value would poison every fix.
      const struct {
        const char* suffix;
        float* target;
        float fallback;
      } scales[] = {{"Multiplier", &field.multiplier, 1.0f}, {"Offset", &field.offset, 0.0f}};
      for (const auto& s : scales) {
        const std::u16string key = name + Ascii(s.suffix);
        std::u16string text;
        IniReadString(text, type, key, file, nullptr);
        *s.target = s.fallback;
        if (text.empty()) continue;
        const double parsed = wcstod(text.c_str(), nullptr);
        // The fallback of 1 marks the multiplier's row, the only one where 0 is refused. The test
        // is made on the float, so a tiny number such as 1e-60, which rounds to 0, is refused as
        // well.
        const bool bad = !std::isfinite(parsed) || std::fabs(parsed) > std::numeric_limits<float>::max() ||
                         (s.fallback == 1.0f && static_cast<float>(parsed) == 0.0f);
        if (bad) {
          OutputDebugStringW((u"SPGPS: " + key + u" of " + m_type + u" is unusable; using its default\n").c_str());
          continue;
        }
        *s.target = static_cast<float>(parsed);
      }
      sentence.positions[static_cast<int>(i) - 1] = name;
      m_fields.emplace(name, field);
    }
    m_sentences.emplace(sentence.name, sentence);
  }
  // The fields live in their map's nodes, which stay where they are.
  for (auto& [name, sentence] : m_sentences) {
    if (sentence.positions.empty()) continue;
    // Slots are indexed by position up to the last named one, with null for the unnamed: names at
    // 0 and 2 give three slots with a null in the middle. The pointers lead into this set's own
    // m_fields, so a plain member-by-member copy would still point into the original.
    sentence.slots.assign(static_cast<size_t>(sentence.positions.rbegin()->first) + 1, nullptr);
    for (const auto& [position, field] : sentence.positions) {
      sentence.slots[static_cast<size_t>(position)] = &m_fields.find(field)->second;
    }
  }
  m_init_text.clear();
  // The Init texts are bodies only. Frame adds the delimiters and checksum, and the results are
  // joined into one text in number order.
  for (int n = 1; n <= 9; ++n) {
    std::u16string value;
    IniReadString(value, type, Ascii(("Init" + std::to_string(n)).c_str()), file, nullptr);
    if (value.empty()) break;
    m_init_text += Frame(value);
  }
}

// With the default delimiters the body "AB" becomes "$AB*03" and a line end, as 0x41 xor 0x42 is
// 0x03. The checksum covers the body alone, the same span that Feed checks.
std::u16string SentenceSet::Frame(std::u16string_view body) const {
  uint8_t sum = 0;
  for (char16_t c : body) sum ^= static_cast<uint8_t>(c & 0xFF);
  char digits[3];
  std::snprintf(digits, sizeof digits, "%02X", sum);
  return m_start + std::u16string(body) + m_checksum + Ascii(digits) + m_end;
}

// A sentence cut by the end of a read stays in m_buffer until a later call brings the rest, so
// callers may pass pieces of any size.
void SentenceSet::Feed(const char* bytes, size_t count) {
  if (bytes != nullptr && count > 0) {
    // Windows-1252 widened in place: ASCII as it is, the rest through the code page.
    const size_t old_size = m_buffer.size();
    m_buffer.resize(old_size + count);
    char16_t* out = m_buffer.data() + old_size;
    for (size_t i = 0; i < count; ++i) {
      const auto byte = static_cast<unsigned char>(bytes[i]);
      out[i] = byte < 0x80 ? static_cast<char16_t>(byte) : platform::Cp1252ToUnicode(byte);
    }
  }
  // Sentences are taken from `at` on; what they used goes from the buffer once, at the end.
  const std::u16string_view buffer(m_buffer);
  size_t at = 0;
  for (;;) {
    const size_t start = buffer.find(m_start, at);
    if (start == std::u16string_view::npos) {
      // Keep a tail that may be the beginning of a start delimiter cut by the read.
      const size_t keep = std::min(buffer.size() - at, m_start.size() - 1);
      m_buffer.erase(0, m_buffer.size() - keep);
      return;
    }
    at = start;
    const size_t end = buffer.find(m_end, at + m_start.size());
    if (end == std::u16string_view::npos) {
      // Without this limit, a stream that never sends an end delimiter would grow the buffer
      // without end.
      if (buffer.size() - at > kMaxSentenceChars) {
        m_buffer.clear();
      } else {
        m_buffer.erase(0, at);
      }
      return;
    }
    const size_t consumed = end + m_end.size();
    if (end - at > kMaxSentenceChars) {  // an overlong sentence is dropped uncounted
      at = consumed;
      continue;
    }
    const size_t body = at + m_start.size();
    const size_t star = buffer.find(m_checksum, body);
    // A checksum delimiter found beyond the end belongs to a later sentence. This one has none and
    // is skipped without being counted.
    if (star == std::u16string_view::npos || star >= end) {
      at = consumed;
      continue;
    }
    uint8_t sum = 0;
    for (size_t i = body; i < star; ++i) sum ^= static_cast<uint8_t>(buffer[i] & 0xFF);
    const size_t digits_at = star + m_checksum.size();
    // The length is tested first, so the two digits are indexed only when they lie before the end
    // delimiter. If the checksum delimiter runs into the end delimiter, the unsigned difference
    // wraps and fails the test.
    const bool well_formed = end - digits_at == 2 && HexDigit(buffer[digits_at]) >= 0 &&
                             HexDigit(buffer[digits_at + 1]) >= 0;
    if (well_formed && HexDigit(buffer[digits_at]) * 16 + HexDigit(buffer[digits_at + 1]) == sum) {
      Process(buffer.substr(body, star - body));
    }
    // Sentences with a wrong checksum or an unknown name are counted too.
    ++m_seen;
    at = consumed;
  }
}

// Only a described sentence with at least one field delimiter has an effect. Any other leaves the
// fields and the sequence as they were.
void SentenceSet::Process(std::u16string_view body) {
  const size_t first = body.find(m_field);
  if (first == std::u16string_view::npos) return;
  auto it = m_sentences.find(body.substr(0, first));
  if (it == m_sentences.end()) return;
  SentenceType& sentence = it->second;
  size_t at = first + m_field.size();
  for (SentenceField* field : sentence.slots) {
    const size_t next = body.find(m_field, at);
    // A delimiter at the very end of the body leaves `at` equal to its size, which gives an empty
    // last field rather than an error.
    const std::u16string_view text = body.substr(at, next == std::u16string_view::npos ? body.size() - at : next - at);
    if (field != nullptr) field->value.assign(text);
    if (next == std::u16string_view::npos) break;  // positions the sentence does not reach keep their values
    at = next + m_field.size();
  }
  const uint32_t n = static_cast<uint32_t>(sentence.input_number);
  // The sequence advances only when the inputs arrive in order. After 1 and 2, a 3 takes it to 3,
  // but a second 2 drops it to 0, and nothing counts again until the next 1. An input 1 out of
  // turn starts a new cycle at once.
  if (n == m_sequence + 1) {
    m_sequence = n;
  } else {
    m_sequence = n == 1 ? 1 : 0;
  }
}

const SentenceType* SentenceSet::Sentence(std::u16string_view name) const {
  auto it = m_sentences.find(name);
  return it == m_sentences.end() ? nullptr : &it->second;
}

const SentenceField* SentenceSet::Field(std::u16string_view name) const {
  auto it = m_fields.find(name);
  return it == m_fields.end() ? nullptr : &it->second;
}

// A null value pointer just asks whether the field is described. An empty text still returns true.
bool SentenceSet::GetText(std::u16string_view name, std::u16string* value) const {
  const SentenceField* field = Field(name);
  if (field == nullptr) return false;
  if (value != nullptr) *value = field->value;
  return true;
}

bool SentenceSet::GetInt(std::u16string_view name, int64_t low, int64_t high, int64_t* value) const {
  const SentenceField* field = Field(name);
  if (field == nullptr) return false;
  // Converted as a decimal number, so a speed of 12.5 knots scales to 23 km/h rather than 12 x 1.852.
  float raw = 0;
  if (!TextToFloat(field->value, &raw)) return false;
  const double scaled = static_cast<double>(raw * field->multiplier + field->offset);
  // The float product can overflow even when the text was in range, and Saturate must not be given
  // a NaN.
  if (!std::isfinite(scaled)) return false;
  *value = Saturate(scaled, low, high);
  return true;
}

bool SentenceSet::GetFloat(std::u16string_view name, double* value) const {
  const SentenceField* field = Field(name);
  if (field == nullptr) return false;
  float raw = 0;
  if (!TextToFloat(field->value, &raw)) return false;
  const float scaled = raw * field->multiplier + field->offset;
  if (!std::isfinite(scaled)) return false;
  *value = scaled;
  return true;
}

bool SentenceSet::GetCoordinate(std::u16string_view name, double* degrees) const {
  const SentenceField* field = Field(name);
  if (field == nullptr || field->value.empty()) return false;
  double v = 0;
  if (!GetFloat(name, &v)) return false;
  const double whole = std::floor(v * 0.01);
  *degrees = whole + (v - whole * 100) * (1.0 / 60);
  return true;
}

bool SentenceSet::GetTime(std::u16string_view name, uint32_t* seconds) const {
  const SentenceField* field = Field(name);
  if (field == nullptr || field->value.empty()) return false;
  int64_t t = 0;
  // The bounds lie outside the valid times, so a saturated value is refused rather than taken for
  // a time: -1 is negative, and 1000000 gives 100 hours. A text of 123519 splits into 12, 35 and
  // 19.
  if (!GetInt(name, -1, 1000000, &t) || t < 0) return false;
  const int64_t hours = t / 10000;
  const int64_t minutes = (t % 10000) / 100;
  const int64_t secs = t % 100;
  // A second of 60 is accepted, which leaves room for a leap second.
  if (hours > 23 || minutes > 59 || secs > 60) return false;
  // The date comes from the handheld's clock, the time of day from the sentence (near midnight a day off).
  SYSTEMTIME local{};
  GetLocalTime(&local);
  const int64_t total = DaysFromCivil(local.wYear, local.wMonth, local.wDay) * 86400 + hours * 3600 + minutes * 60 + secs;
  if (total < 0 || total > UINT32_MAX) return false;
  *seconds = static_cast<uint32_t>(total);
  return true;
}

bool SentenceSet::SetText(std::u16string_view name, std::u16string_view value) {
  auto it = m_fields.find(name);
  if (it == m_fields.end()) return false;
  it->second.value = std::u16string(value);
  return true;
}

// Undoes the scaling of GetInt: with multiplier 2 and offset 10, a value of 30 is stored as "10".
// The division relies on ReadSentenceDescription never storing a multiplier of 0.
bool SentenceSet::SetInt(std::u16string_view name, int value) {
  const SentenceField* field = Field(name);
  if (field == nullptr) return false;
  const double raw = (static_cast<double>(value) - field->offset) / field->multiplier;
  char text[32];
  std::snprintf(text, sizeof text, "%d", static_cast<int>(Saturate(raw, INT32_MIN, INT32_MAX)));
  return SetText(name, Ascii(text));
}

// The format must take exactly one double. A non-finite value is written as 0, so no sentence
// carries "nan" or "inf".
bool SentenceSet::SetFloat(std::u16string_view name, double value, const char* format) {
  const SentenceField* field = Field(name);
  if (field == nullptr) return false;
  const double raw = (value - field->offset) / field->multiplier;
  char text[64];
  std::snprintf(text, sizeof text, format, std::isfinite(raw) ? raw : 0.0);
  return SetText(name, Ascii(text));
}

// The reverse of GetCoordinate: 48.1173 becomes "4807.0380". Shorter numbers are padded with
// spaces to nine characters. The caller passes the absolute value and gives the sign through the
// hemisphere field.
bool SentenceSet::SetCoordinate(std::u16string_view name, double degrees) {
  const double whole = std::floor(degrees);
  return SetFloat(name, whole * 100 + (degrees - whole) * 60, "%9.4f");
}

std::u16string SentenceSet::BuildSentence(int input_number) const {
  for (const auto& [name, sentence] : m_sentences) {
    if (sentence.input_number != input_number) continue;
    std::u16string body = name;
    // Each described position gets its delimiter, named or not, so the fields after an unnamed one
    // keep their places. An input number without a sentence gives an empty text.
    for (int k = 0; k < sentence.field_count; ++k) {
      body += m_field;
      if (auto named = sentence.positions.find(k); named != sentence.positions.end()) {
        body += Field(named->second)->value;
      }
    }
    return Frame(body);
  }
  return std::u16string();
}

// The caller may reuse one fix across cycles, so each optional part is either set or marked absent
// here. Fields the description doesn't name are simply marked absent.
void SentenceSet::ExtractGpsFields(GpsFix* fix) const {
  fix->tick = GetTickCount();
  fix->reserved_flag = kFieldAbsent;
  uint32_t utc = 0;
  fix->utc_time = GetTime(u"utctime", &utc) ? utc : 0;

  double lon = 0;
  double lat = 0;
  const bool lon_present = Field(u"longitude") != nullptr;
  const bool lat_present = Field(u"latitude") != nullptr;
  const bool lon_ok = GetCoordinate(u"longitude", &lon);
  const bool lat_ok = lon_present && GetCoordinate(u"latitude", &lat);
  std::u16string hemisphere;
  // Only a positive value is negated, so a coordinate that already carries a minus sign isn't
  // turned back.
  if (GetText(u"ew", &hemisphere) && lon > 0 && !hemisphere.empty() && hemisphere[0] == u'W') lon = -lon;
  if (GetText(u"ns", &hemisphere) && lat > 0 && !hemisphere.empty() && hemisphere[0] == u'S') lat = -lat;
  const bool valid = lon_ok && lat_ok && std::fabs(lat) <= 90 && std::fabs(lon) <= 180;
  bool invalid_position = false;
  if (lon_present && lat_present) {
    if (valid) {
      fix->longitude = static_cast<float>(lon);
      // When the position is not valid these two members keep their earlier values, so
      // position_flag has to be checked before they are used.
      fix->latitude = static_cast<float>(lat);
      fix->position_flag = 0;
    } else {
      // An empty, absurd or non-finite coordinate: the receiver has no fix.
      fix->position_flag = kFieldAbsent;
      invalid_position = true;
    }
  } else {
    fix->position_flag = kFieldAbsent;
  }

  int64_t value = 0;
  if (GetInt(u"course", INT16_MIN, INT16_MAX, &value)) {
    fix->course = static_cast<int16_t>(value);
    fix->course_flag = 0;
  } else {
    fix->course_flag = kFieldAbsent;
  }
  if (GetInt(u"speed", INT16_MIN, INT16_MAX, &value)) {
    fix->speed = static_cast<int16_t>(value);
    fix->speed_flag = 0;
  } else {
    fix->speed_flag = kFieldAbsent;
  }
  fix->satellites = GetInt(u"satellites", 0, 0xFFFE, &value) ? static_cast<uint16_t>(value) : kFieldAbsent;
  double hdop = 0;
  fix->hdop = GetFloat(u"hdop", &hdop) ? static_cast<float>(hdop) : kHdopAbsent;
  // A quality of 0 and an unusable position both overwrite the hdop just read, so these two lines
  // must stay after it.
  if (GetInt(u"quality", INT32_MIN, INT32_MAX, &value) && value == 0) fix->hdop = kHdopInvalidFix;
  if (invalid_position) fix->hdop = kHdopInvalidFix;
}

// The values are written into the set's own fields, replacing what was last received. Setters for
// names that are not described do nothing. The sentences are appended to `out` in input order, and
// what it already holds stays.
void SentenceSet::FormatGpsFields(const GpsFix& fix, std::vector<std::u16string>* out) {
  const double lon = fix.longitude;
  const double lat = fix.latitude;
  SetText(u"ew", lon >= 0 ? u"E" : u"W");
  SetCoordinate(u"longitude", std::fabs(lon));
  SetText(u"ns", lat >= 0 ? u"N" : u"S");
  SetCoordinate(u"latitude", std::fabs(lat));
  SetInt(u"course", fix.course);
  SetInt(u"speed", fix.speed);
  SetInt(u"satellites", fix.satellites);
  SetFloat(u"hdop", fix.hdop, "%.2f");
  SetInt(u"quality", 8);
  for (uint32_t n = 1; n <= m_input_count; ++n) out->push_back(BuildSentence(static_cast<int>(n)));
}

// ---- SentenceParser ----

SentenceParser::~SentenceParser() { CloseLog(); }

void SentenceParser::Load(std::u16string_view file, std::u16string_view type) {
  float inputs = 0;
  {
    CountedLockGuard lock(m_parser_lock);
    m_set.ReadSentenceDescription(file, type);
    m_set.ResetCycle();
    inputs = static_cast<float>(m_set.InputCount());
  }
  // The rate is set after the parser lock is released. ReplayDelay takes the rate lock and then
  // the parser lock, so taking them here in the opposite order could deadlock. Three inputs give a
  // rate of 3, which is 1000 ms for a cycle of three sentences.
  SetReplayRate(inputs);
}

void SentenceParser::ResetCycle() {
  CountedLockGuard lock(m_parser_lock);
  m_set.ResetCycle();
}

void SentenceParser::DropBuffered() {
  CountedLockGuard lock(m_parser_lock);
  m_set.DropBuffered();
}

// The lock covers this one call. A caller that feeds, tests for completion and extracts takes it
// three times, and another thread may get in between.
void SentenceParser::Feed(const char* bytes, size_t count) {
  CountedLockGuard lock(m_parser_lock);
  m_set.Feed(bytes, count);
}

bool SentenceParser::IsComplete() {
  CountedLockGuard lock(m_parser_lock);
  return m_set.IsComplete();
}

std::u16string SentenceParser::InitText() {
  CountedLockGuard lock(m_parser_lock);
  return m_set.InitText();
}

std::u16string SentenceParser::TypeName() {
  CountedLockGuard lock(m_parser_lock);
  return m_set.TypeName();
}

void SentenceParser::ExtractGpsFields(GpsFix* fix) {
  CountedLockGuard lock(m_parser_lock);
  m_set.ExtractGpsFields(fix);
}

void SentenceParser::FormatGpsFields(const GpsFix& fix, std::vector<std::u16string>* out) {
  CountedLockGuard lock(m_parser_lock);
  m_set.FormatGpsFields(fix, out);
}

DWORD SentenceParser::ReplayDelay() {
  CountedLockGuard rate_lock(m_rate_lock);
  if (!(m_rate > 0)) return 0;
  CountedLockGuard lock(m_parser_lock);
  const double delay = m_set.SentencesSeen() / static_cast<double>(m_rate) * 1000;
  // The cap keeps the result well below INFINITE, so a wait given this delay always ends.
  return delay >= 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<DWORD>(delay);
}

void SentenceParser::SetReplayRate(float rate) {
  CountedLockGuard lock(m_rate_lock);
  // A NaN, infinite, zero or negative rate is stored as 0, which turns pacing off.
  m_rate = std::isfinite(rate) && rate > 0 ? rate : 0.0f;
}

float SentenceParser::GetReplayRate() {
  CountedLockGuard lock(m_rate_lock);
  return m_rate;
}

// An earlier log is closed first, so a failed open leaves no log at all. The file is created if
// missing and otherwise continued at its end.
bool SentenceParser::OpenLog(std::u16string_view path) {
  CountedLockGuard lock(m_log_lock);
  if (m_log != nullptr) {
    CloseHandle(m_log);
    m_log = nullptr;
  }
  const std::u16string name(path);
  HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, 0, nullptr);
  // CreateFileW reports failure with INVALID_HANDLE_VALUE, while m_log uses null for closed, so
  // the result is stored only after this test.
  if (file == INVALID_HANDLE_VALUE) {
    OutputDebugStringW((u"GPS log: cannot open " + name + u"\n").c_str());
    return false;
  }
  SetFilePointer(file, 0, nullptr, FILE_END);
  m_log = file;
  return true;
}

// Does nothing when no log is open, so the destructor can call it after an explicit close.
void SentenceParser::CloseLog() {
  CountedLockGuard lock(m_log_lock);
  if (m_log == nullptr) return;
  FlushFileBuffers(m_log);
  CloseHandle(m_log);
  m_log = nullptr;
}

// The write has its own lock, so a slow disk doesn't hold up threads that need the parser lock. A
// failed write is ignored and parsing goes on.
void SentenceParser::WriteLog(const char* bytes, size_t count) {
  CountedLockGuard lock(m_log_lock);
  if (m_log == nullptr || count == 0) return;
  DWORD written = 0;
  WriteFile(m_log, bytes, static_cast<DWORD>(count), &written, nullptr);
}

bool SentenceParser::IsLogOpen() {
  CountedLockGuard lock(m_log_lock);
  return m_log != nullptr;
}
