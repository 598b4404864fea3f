/*
 * Turns what a finished flow left on disk into plain values the checks can compare. Flow only
 * builds paths from the flow's name; the other functions read the files under those folders or
 * search the lines already read. DebugLines usually comes first, and its result goes into
 * FindLine, LinesWith, EditTexts or PageSequence, whose results keep the log's order. Nothing is
 * cached, so each call that takes a flow or a file reads the disk again.
 */
#include "handheld/navigation/tests/e2e/flow_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "handheld/frame/ini_functions.h"
#include "handheld/testing/device_tree.h"
#include "platform/kernel/codepage.h"
#include "platform/testing/file_bytes.h"

namespace navigation_flows {

namespace fs = std::filesystem;

namespace {

std::u16string U16(std::string_view text) { return platform::Utf8ToUtf16(text); }

// A line feed at the end adds no empty last line, while empty lines inside stay: "a\r\n\nb\n"
// gives "a", "" and "b".
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// The caller must make sure that four bytes exist from `at`. The cast to unsigned char keeps a
// byte of 0x80 or more from being sign-extended over the higher bits. Bytes 10 27 00 00 (hex) give
// 0x2710, which is 10000.
uint32_t Little32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  for (size_t i = 0; i < 4; ++i) value |= static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
  return value;
}

}  // namespace

Flow::Flow(std::string name) : m_name(std::move(name)) {}

fs::path Flow::Work() const { return fs::path(NAVIGATION_FLOWS_WORK) / m_name; }
fs::path Flow::Device() const { return Work() / "device"; }
fs::path Flow::RunFolder() const { return fs::path(NAVIGATION_FLOWS_RUN) / m_name; }

bool Flow::Destination(double& lon, double& lat) const {
  const std::string text = platform::testing::ReadFileBytes((Work() / "destination.txt").string());
  // Both numbers must be read for true; on false, `lon` may already have been overwritten.
  return std::sscanf(text.c_str(), "%lf,%lf", &lon, &lat) == 2;
}

std::string IniString(const Flow& flow, std::string_view device_file, std::string_view section,
                      std::string_view key) {
  // IniReadString takes no folder, so this object must live until the read is done: it ties the
  // device path to this flow's device.
  handheld::testing::DeviceSettings settings(flow.Device());
  std::u16string value;
  IniReadString(value, U16(section), U16(key), U16(device_file), u"");
  return platform::Utf16ToUtf8(value);
}

std::vector<std::string> IniList(const Flow& flow, std::string_view device_file, std::string_view section) {
  std::vector<std::string> entries;
  for (int i = 0;; ++i) {
    std::string value = IniString(flow, device_file, section, std::to_string(i));
    // A missing key and an empty value look the same here, so a gap ends the list: with keys 0, 1
    // and 3 stored, two entries come back.
    if (value.empty()) break;
    entries.push_back(std::move(value));
  }
  return entries;
}

Descriptor ParseDescriptor(std::string_view utf8) {
  ParsedDestination parsed;
  ParseDestinationString(U16(utf8), parsed);
  Descriptor out;
  out.kind = parsed.kind;
  out.x = parsed.x;
  out.y = parsed.y;
  out.label = platform::Utf16ToUtf8(parsed.label);
  out.name = platform::Utf16ToUtf8(parsed.name);
  out.second = platform::Utf16ToUtf8(parsed.second);
  out.map_city = platform::Utf16ToUtf8(parsed.map_city);
  out.map_street = platform::Utf16ToUtf8(parsed.map_street);
  return out;
}

std::vector<std::string> ReadLines(const fs::path& file) {
  return SplitLines(platform::testing::ReadFileBytes(file.string()));
}

std::vector<std::string> DebugLines(const Flow& flow) {
  return SplitLines(platform::testing::ReadFileBytes((flow.Device() / "Windows" / "debug.log").string()));
}

size_t FindLine(const std::vector<std::string>& lines, std::string_view text, size_t from) {
  // A `from` of npos skips the loop and gives npos, so a search may start at another search's
  // result without a check between.
  for (size_t i = from; i < lines.size(); ++i) {
    if (lines[i].find(text) != std::string::npos) return i;
  }
  return std::string::npos;
}

std::string RouteLineStart(RouteResultKind kind) {
  // The blank at the end keeps kind 8 from also matching a line of kind 80.
  return "route: kind " + std::to_string(RouteKindNumber(kind)) + " ";
}

std::vector<std::string> LinesWith(const std::vector<std::string>& lines, std::string_view text) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) found.push_back(line);
  }
  return found;
}

std::vector<std::string> EditTexts(const std::vector<std::string>& lines) {
  std::vector<std::string> texts;
  for (const std::string& line : LinesWith(lines, " Edit: text '")) {
    // The marker is 13 characters long and "control " is 8, so "control 103 Edit: text '20'"
    // becomes "103 20". The text runs to the last quote of the line, which keeps an apostrophe
    // inside it.
    const size_t from = line.find(" Edit: text '") + 13;
    texts.push_back(line.substr(0, line.find(' ', 8)).substr(8) + " " + line.substr(from, line.rfind('\'') - from));
  }
  return texts;
}

std::vector<std::string> ControlTexts(const std::vector<std::string>& lines) {
  constexpr std::string_view kControl = "control ";
  constexpr std::string_view kText = ": text '";
  std::vector<std::string> texts;
  for (const std::string& line : lines) {
    if (line.rfind(kControl, 0) != 0) continue;
    const size_t text = line.find(kText);
    // The first quote after the opening one ends the text, since a combo box's line goes on with
    // its entries. A line without either quote is left out.
    const size_t end = text == std::string::npos ? text : line.find('\'', text + kText.size());
    if (end == std::string::npos) continue;
    const std::string id = line.substr(kControl.size(), line.find(' ', kControl.size()) - kControl.size());
    texts.push_back(id + " " + line.substr(text + kText.size(), end - text - kText.size()));
  }
  return texts;
}

std::vector<std::string> PageSequence(const std::vector<std::string>& lines) {
  std::vector<std::string> sequence;
  constexpr std::string_view kPage = "page: ";
  constexpr std::string_view kShown = " shown";
  constexpr std::string_view kDialog = "dialog: ";
  for (const std::string& line : lines) {
    // The size check leaves room for a name of at least one character between the prefix and the
    // suffix.
    if (line.rfind(kPage, 0) == 0 && line.size() > kPage.size() + kShown.size() &&
        line.compare(line.size() - kShown.size(), kShown.size(), kShown) == 0) {
      sequence.push_back(line.substr(kPage.size(), line.size() - kPage.size() - kShown.size()));
    } else if (line.rfind(kDialog, 0) == 0) {
      const std::string rest = line.substr(kDialog.size());
      sequence.push_back(rest.substr(0, rest.find(' ')));
    }
  }
  return sequence;
}

bool InOrder(const std::vector<std::string>& sequence, const std::vector<std::string>& wanted, std::string& missing) {
  auto at = sequence.begin();
  for (const std::string& name : wanted) {
    at = std::find(at, sequence.end(), name);
    if (at == sequence.end()) {
      missing = name;
      return false;
    }
    // Stepping past the match makes a name wanted twice need two entries in the sequence.
    ++at;
  }
  return true;
}

std::vector<std::vector<std::string>> LogbookRows(const fs::path& file) {
  std::vector<std::vector<std::string>> rows;
  for (const std::string& line :
       SplitLines(platform::Cp1252ToUtf8(platform::testing::ReadFileBytes(file.string())))) {
    std::vector<std::string> fields;
    if (!line.empty()) {
      std::istringstream parts(line);
      // Two tabs in a row give an empty field, but a tab at the end of the line adds none.
      for (std::string field; std::getline(parts, field, '\t');) fields.push_back(field);
    }
    rows.push_back(std::move(fields));
  }
  return rows;
}

double LogbookNumber(const std::string& field) {
  std::string text = field;
  // strtod expects a point in the C locale, so "12,5" is read as 12.5; a field that does not start
  // with a number gives 0.
  std::replace(text.begin(), text.end(), ',', '.');
  return std::strtod(text.c_str(), nullptr);
}

uint64_t WaveDataBytes(const fs::path& file) {
  const std::string bytes = platform::testing::ReadFileBytes(file.string());
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return 0;
  // Chunks start behind the 12-byte RIFF header, each with a 4-byte name and a 4-byte size; the
  // condition guarantees those 8 bytes for Little32.
  for (size_t at = 12; at + 8 <= bytes.size();) {
    const uint32_t size = Little32(bytes, at + 4);
    // A file cut short counts only the bytes it holds, not the size its header claims.
    if (bytes.compare(at, 4, "data") == 0) return std::min<uint64_t>(size, bytes.size() - at - 8);
    at += 8 + size + (size & 1);
  }
  return 0;
}

std::vector<std::string> Pictures(const Flow& flow) {
  std::vector<std::string> names;
  std::error_code error;
  // With the error code, a missing run folder gives an empty list instead of an exception.
  for (const auto& entry : fs::directory_iterator(flow.RunFolder(), error)) {
    if (entry.path().extension() == ".png") names.push_back(entry.path().filename().string());
  }
  // The directory's own order is unspecified.
  std::sort(names.begin(), names.end());
  return names;
}

double DistanceMetres(double lon1, double lat1, double lon2, double lat2) {
  return GreatCircleDistance(lon1, lat1, lon2, lat2);
}

}  // namespace navigation_flows
