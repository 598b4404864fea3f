// The junction pictures' description files ("Bitmap<n>.txt" in the program's HiWayImages folder): 8-bit text, one
// picture line per text line, "x1,y1,x2,y2,type" ended by a line feed (a carriage return before it is ignored),
// numbers in the C locale. Type 1 is a piece of the route, any other value a piece of another road. The picture
// object reads them through here; bin/junctionpics checks the files it writes with the same reader.
//
// Reading is bounded so that a damaged file cannot stall the paint that reads it: a field keeps at most 9
// characters, a file gives at most kMaxDescriptionLines lines, and a line with a coordinate that is no finite
// float is dropped.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "handheld/mapviews/junction_geometry.h"

// Lines read from one file; the rest of a longer file is ignored (a picture has a few dozen).
constexpr size_t kMaxDescriptionLines = 4096;
// Characters a field keeps; the rest of a longer field is ignored.
constexpr size_t kMaxDescriptionField = 9;

// The reader's state across the lines and the files of one picture: a line lacking a field keeps the value of
// the line before (also across files), and line ids run on through the second file.
class DescriptionReader {
 public:
  DescriptionReader(JunctionSegmentList& route, JunctionSegmentList& side) : m_route(route), m_side(side) {}

  // Starts a new file: the field state is cleared, the coordinates and the line counter are kept.
  void BeginFile();
  // Takes the next bytes of the file; false once the file has given kMaxDescriptionLines lines (the caller stops).
  bool Feed(std::string_view bytes);
  // Lines of the current file so far (dropped lines included).
  size_t FileLines() const { return m_file_lines; }

 private:
  void EndField();
  void EndLine();

  JunctionSegmentList& m_route;
  JunctionSegmentList& m_side;
  std::string m_field;
  int32_t m_field_index = 0;
  float m_values[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  int32_t m_line_counter = 0;
  size_t m_file_lines = 0;
};

// Reads the description file at `host_path` through `reader`; false when it cannot be opened.
bool ReadDescriptionFile(const std::string& host_path, DescriptionReader& reader);

// The C-locale value of a field as the reader takes it: leading blanks and one sign allowed, the longest number
// prefix read, 0 when there is none; the float may be infinite or NaN ("inf", "nan", "1e40").
float DescriptionFieldValue(std::string_view field);
// The integer value of a type field: the longest integer prefix, 0 when there is none or it does not fit.
int32_t DescriptionFieldInteger(std::string_view field);
