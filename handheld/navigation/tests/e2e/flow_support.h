// What the navigation flows' checks read after a flow ran: the flow's folders, the handheld's settings and list
// files through the handheld's own ini functions, stored destinations parsed by the navigation library, the debug
// log, the trip logbook's rows and the spoken words' wave file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "handheld/navigation/destination.h"
#include "routing/access/routing_module.h"

namespace navigation_flows {

// The folders of one flow: the fixture's work folder (the drive, the device) and the folder the program ran in
// (the pictures, audio.wav).
class Flow {
 public:
  explicit Flow(std::string name);
  std::filesystem::path Work() const;
  std::filesystem::path Device() const;
  std::filesystem::path RunFolder() const;
  // The point of the drive's destination the fixture wrote ("LON,LAT" of navserver-cli, or the flow's TO).
  bool Destination(double& lon, double& lat) const;

 private:
  std::string m_name;
};

// A value of a handheld ini file (a device path, "\Travonix\TX.ini"), read as the handheld reads it; UTF-8, empty
// when missing.
std::string IniString(const Flow& flow, std::string_view device_file, std::string_view section, std::string_view key);
// The entries of a list section ("0", "1", ... up to the first empty key).
std::vector<std::string> IniList(const Flow& flow, std::string_view device_file, std::string_view section);

// A stored descriptor's fields, as the handheld parses them; texts in UTF-8.
struct Descriptor {
  int32_t kind = 0;
  double x = 0;
  double y = 0;
  std::string label;
  std::string name;
  std::string second;
  std::string map_city;
  std::string map_street;
};
Descriptor ParseDescriptor(std::string_view utf8);

// The lines of a text file (UTF-8).
std::vector<std::string> ReadLines(const std::filesystem::path& file);
// The device's debug log (\Windows\debug.log), one entry a line.
std::vector<std::string> DebugLines(const Flow& flow);
// The index of the first line from `from` on that contains `text`; npos when none.
size_t FindLine(const std::vector<std::string>& lines, std::string_view text, size_t from = 0);
// The beginning of the debug line a calculated route of this kind writes ("route: kind 8 ").
std::string RouteLineStart(RouteResultKind kind);
// Every line that contains `text`, in order.
std::vector<std::string> LinesWith(const std::vector<std::string>& lines, std::string_view text);
// The texts the entry page's edits showed, in the order the script dumped them ("control ID Edit: text '...'"), each
// as "ID text".
std::vector<std::string> EditTexts(const std::vector<std::string>& lines);
// What every dumped control showed, in order ("control ID KIND: text '...'"), each as "ID text".
std::vector<std::string> ControlTexts(const std::vector<std::string>& lines);
// The pages and dialogs in the order they came up: the names of "page: NAME shown" and "dialog: NAME" lines.
std::vector<std::string> PageSequence(const std::vector<std::string>& lines);
// Whether `wanted` occurs in `sequence` in this order (other entries between them allowed); on failure `missing`
// names the first entry not found.
bool InOrder(const std::vector<std::string>& sequence, const std::vector<std::string>& wanted, std::string& missing);

// The trip logbook (a Windows-1252 table, tab-separated) as UTF-8 rows of fields; an empty line is an empty row.
std::vector<std::vector<std::string>> LogbookRows(const std::filesystem::path& file);
// A number of the logbook (a decimal comma).
double LogbookNumber(const std::string& field);

// The bytes of sound data of a wave file (its "data" chunk); 0 when it is missing or no wave file.
uint64_t WaveDataBytes(const std::filesystem::path& file);

// The pictures of the run folder, sorted by name.
std::vector<std::string> Pictures(const Flow& flow);

// Great-circle metres.
double DistanceMetres(double lon1, double lat1, double lon2, double lat2);

}  // namespace navigation_flows
