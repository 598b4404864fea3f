// The junction pictures' description files (see junction_description.h).
#include "handheld/mapviews/junction_description.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <memory>

namespace {

// Skips leading blanks and takes one sign off, because std::from_chars accepts neither blanks nor
// a plus sign. The sign goes back through `negative` for the caller to apply.
std::string_view TrimForNumber(std::string_view field, bool& negative) {
  size_t start = 0;
  while (start < field.size() && (field[start] == ' ' || field[start] == '\t')) ++start;
  field.remove_prefix(start);
  negative = false;
  if (!field.empty() && (field[0] == '+' || field[0] == '-')) {
    negative = field[0] == '-';
    field.remove_prefix(1);
  }
  return field;
}

}  // namespace

float DescriptionFieldValue(std::string_view field) {
  bool negative = false;
  field = TrimForNumber(field, negative);
  double value = 0.0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  (void)end;
  // On a range error from_chars leaves value untouched, so it is set here: "1e400" becomes
  // infinite and EndLine then drops the line.
  if (error == std::errc::result_out_of_range) {
    value = std::numeric_limits<double>::infinity();
  } else if (error != std::errc()) {
    // An empty or non-numeric field counts as 0; text after a valid number is ignored, so "12abc"
    // is 12.
    value = 0.0;
  }
  if (negative) value = -value;
  // Beyond the float range the value is infinite (and the line dropped), never a narrowing out of range.
  if (std::isfinite(value) && std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
    value = value > 0.0 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
  }
  return static_cast<float>(value);
}

int32_t DescriptionFieldInteger(std::string_view field) {
  bool negative = false;
  field = TrimForNumber(field, negative);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
  (void)end;
  // The bound is checked on the magnitude before the sign is applied, so the narrowing cast always
  // fits.
  if (error != std::errc() || value > std::numeric_limits<int32_t>::max()) return 0;
  return static_cast<int32_t>(negative ? -value : value);
}

// Leaves m_line_counter and the two segment lists alone, so reading several files through one
// reader adds to the lists and keeps ids running on.
void DescriptionReader::BeginFile() {
  m_field.clear();
  m_field_index = 0;
  m_file_lines = 0;
}

void DescriptionReader::EndField() {
  // Only the first four fields are coordinates; later ones are counted but not stored, which keeps
  // the index inside m_values.
  if (m_field_index < 4) m_values[m_field_index] = DescriptionFieldValue(m_field);
  if (m_field_index < std::numeric_limits<int32_t>::max()) ++m_field_index;
  m_field.clear();
}

// Only a comma calls EndField, so the text after the last comma is still in m_field here and
// serves as the route mark: "1,2,3,4,1" gives a segment from (1, 2) to (3, 4) in m_route, and any
// last value but 1 puts it in m_side.
void DescriptionReader::EndLine() {
  ++m_file_lines;
  const bool finite = std::isfinite(m_values[0]) && std::isfinite(m_values[1]) && std::isfinite(m_values[2]) &&
                      std::isfinite(m_values[3]);
  if (finite) {
    JunctionSegment segment;
    // Dropped lines use up no id, though they count towards the line limit.
    segment.id = m_line_counter++;
    segment.from = GeoPoint{m_values[0], m_values[1]};
    segment.to = GeoPoint{m_values[2], m_values[3]};
    (DescriptionFieldInteger(m_field) == 1 ? m_route : m_side).push_back(segment);
  }
  m_field.clear();
  m_field_index = 0;
}

// Field and line state lives in the members, so a line may be split between two calls at any byte.
// False means the line limit is reached and the rest is not wanted.
bool DescriptionReader::Feed(std::string_view bytes) {
  for (const char c : bytes) {
    if (m_file_lines >= kMaxDescriptionLines) return false;
    if (c == '\n') {
      EndLine();
    } else if (c == ',') {
      EndField();
    } else if (c == '\r') {
      // The carriage return of a CR LF line end belongs to no field.
    } else if (m_field.size() < kMaxDescriptionField) {
      // Characters beyond the limit are dropped, so an overlong field keeps its beginning and
      // memory stays bounded.
      m_field.push_back(c);
    }
  }
  return m_file_lines < kMaxDescriptionLines;
}

// True means the file could be opened, even when reading stopped early at the line limit.
bool ReadDescriptionFile(const std::string& host_path, DescriptionReader& reader) {
  struct Closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
  };
  // Binary mode hands the bytes over unchanged, and unique_ptr never calls the closer for a null
  // file.
  std::unique_ptr<std::FILE, Closer> file(std::fopen(host_path.c_str(), "rb"));
  if (!file) return false;
  reader.BeginFile();
  char buffer[4096];
  for (;;) {
    const size_t count = std::fread(buffer, 1, sizeof buffer, file.get());
    if (count == 0) break;
    if (!reader.Feed(std::string_view(buffer, count))) break;
  }
  return true;
}
