// The reader of the junction pictures' description files: lines and fields as the files hold them, and what
// damaged bytes give.
#include <gtest/gtest.h>

#include <string>

#include "handheld/mapviews/junction_description.h"

namespace {

// Feeds byte strings to a DescriptionReader and compares the segments it appends to two lists, one
// for the route and one for side roads. The lists are turned into text, so that one expected
// string covers ids, coordinates and order. The table gives each case a fresh reader, while the
// last test keeps one reader over two files to show what carries over.
struct Read {
  JunctionSegmentList route;
  JunctionSegmentList side;
};

// The reader fills the lists it was constructed with, so read is declared first and outlives it.
Read ReadBytes(const std::string& bytes) {
  Read read;
  DescriptionReader reader(read.route, read.side);
  reader.BeginFile();
  reader.Feed(bytes);
  return read;
}

// %g prints six significant digits, so a stored 123456789 appears as 1.23457e+08 in the expected
// texts.
std::string Text(const JunctionSegmentList& list) {
  std::string text;
  for (const JunctionSegment& s : list) {
    char line[128];
    std::snprintf(line, sizeof line, "%d:%g,%g,%g,%g ", s.id, s.from.x, s.from.y, s.to.x, s.to.y);
    text += line;
  }
  return text;
}

TEST(JunctionDescriptionReader, ReadsLinesAndFields) {
  struct Case {
    const char* what;
    std::string bytes;
    const char* route;
    const char* side;
  };
  // Ids count the lines over both lists, so a side line after a route line gets 1. Of
  // "1,5,2,3,4,0" the last field, 0, is the type and the first four are the coordinates, which
  // leaves the 4 unused. The string with a NUL is given its length, 21, because it would otherwise
  // end at that byte.
  const Case cases[] = {
      {"route and side lines, CR LF ends", "12.5,80,12.5,40,1\r\n0,40,25,40,0\r\n", "0:12.5,80,12.5,40 ",
       "1:0,40,25,40 "},
      {"LF ends", "1,2,3,4,1\n5,6,7,8,2\n", "0:1,2,3,4 ", "1:5,6,7,8 "},
      {"a last line without a line feed is not a line", "1,2,3,4,1\n5,6,7,8,1", "0:1,2,3,4 ", ""},
      {"no line feed at all", "1,2,3,4,1", "", ""},
      {"a short line keeps the previous line's values for what it lacks", "1,2,3,4,1\n9,8,1\n",
       "0:1,2,3,4 1:9,8,3,4 ", ""},
      {"extra fields are ignored; the type is the last field", "1,2,3,4,5,6,7,8,1\n", "0:1,2,3,4 ", ""},
      {"a type that is no number is a side road", "1,2,3,4,x\n", "", "0:1,2,3,4 "},
      {"a field keeps nine characters", "1.00000000009,2,3,4,1\n1234567890123,2,3,4,1\n",
       "0:1,2,3,4 1:1.23457e+08,2,3,4 ", ""},
      {"signs and blanks in the C locale", " -1.5,+2,3e1,4,1\n", "0:-1.5,2,30,4 ", ""},
      {"a comma as decimal separator splits fields", "1,5,2,3,4,0\n", "", "0:1,5,2,3 "},
      {"non-finite coordinates drop the line", "nan,1,2,3,1\ninf,1,2,3,1\n1e40,1,2,3,1\n-1e40,1,2,3,1\n", "", ""},
      {"NUL and 8-bit bytes are field characters", std::string("1\0,2,3,4,1\n\xE4,\xFF,3,4,1\n", 21),
       "0:1,2,3,4 1:0,0,3,4 ", ""},
      {"a line without commas takes its type from the whole line", "1\n", "0:0,0,0,0 ", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Read read = ReadBytes(c.bytes);
    EXPECT_EQ(Text(read.route), c.route);
    EXPECT_EQ(Text(read.side), c.side);
  }
}

TEST(JunctionDescriptionReader, StopsAfterItsLineLimit) {
  std::string bytes;
  for (size_t k = 0; k < kMaxDescriptionLines + 10; ++k) bytes += "0,0,1,1,1\n";
  Read read;
  DescriptionReader reader(read.route, read.side);
  reader.BeginFile();
  // False tells the caller that the limit was reached. The lines are all route lines, so the size
  // of that list is the number of lines taken.
  EXPECT_FALSE(reader.Feed(bytes));
  EXPECT_EQ(read.route.size(), kMaxDescriptionLines);
}

TEST(JunctionDescriptionReader, LongLinesCostOnlyTheirNineCharacters) {
  const std::string bytes = std::string(100000, '7') + ",1,2,3,1\n";
  const Read read = ReadBytes(bytes);
  ASSERT_EQ(read.route.size(), 1u);
  // Floats of this size lie 64 apart, so the nine sevens cannot be held exactly and the comparison
  // allows for rounding.
  EXPECT_FLOAT_EQ(read.route[0].from.x, 777777777.0f);
}

TEST(JunctionDescriptionReader, CountsLinesOnAcrossFilesAndKeepsValues) {
  Read read;
  DescriptionReader reader(read.route, read.side);
  reader.BeginFile();
  reader.Feed("1,2,3,4,1\n5,6,7,8,0\n");
  reader.BeginFile();
  reader.Feed("9,9,1\n");
  // The third line has only 9,9 and its type. It takes 7,8 from the line before, although that was
  // a side road in the previous file, and its id goes on to 2.
  EXPECT_EQ(Text(read.route), "0:1,2,3,4 2:9,9,7,8 ");
  EXPECT_EQ(Text(read.side), "1:5,6,7,8 ");
}

}  // namespace
