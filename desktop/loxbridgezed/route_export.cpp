// The route export: its data.ini (route_export.h) and the frame's start of it (main_frame.h).
#include "desktop/loxbridgezed/route_export.h"

#include <charconv>

#include "desktop/loxbridgezed/export_start.h"
#include "desktop/loxbridgezed/main_frame.h"
#include "desktop/loxbridgezed/main_menu.h"
#include "desktop/loxbridgezed/route_action.h"
#include "desktop/shell/corridor_region.h"
#include "desktop/shell/map_view.h"
#include "foundation/private_profile.h"

namespace {

// Turns route points into '|'-separated text for an ini file, starts the route export and copies
// the corridor into the export's record. Field replaces separators and line breaks by spaces, so
// that a street or town name cannot shift the fields after it or break the entry's line.
std::string Field(const std::string& text) {
  std::string field = text;
  for (char& c : field) {
    if (c == '|' || c == '\r' || c == '\n') c = ' ';
  }
  return field;
}

// to_chars ignores the locale, so the decimal sign is a point everywhere: 11.5 gives "11.50000".
// Even the largest float needs fewer than 64 characters here.
std::string Degrees(float value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                    std::chars_format::fixed, 5);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string RouteDestinationString(const RoutePoint& point) {
  std::string street = Field(point.street);
  if (!point.house_number.empty()) street += " " + Field(point.house_number);
  const std::string town = Field(point.town);
  std::string text = "2|" + Degrees(point.longitude) + "|" + Degrees(point.latitude) + "|" + town + "|" + street +
                     "|" + town + "|" + Field(point.district) + "|" + Field(point.town_name) + "|" +
                     Field(point.postal_code) + "|";
  // The last field is either "<UDD>" or empty, but its closing separator is written in both cases,
  // which keeps the number of fields constant.
  text += point.user_defined != 0 ? "<UDD>|" : "|";
  return text;
}

// Keys are the points' indices from "0" in travel order. The first failed write ends the loop;
// entries written before it stay in the file. error may be null.
bool WriteRouteDataIni(const std::vector<RoutePoint>& points, const std::string& ini_path, std::string* error) {
  for (size_t i = 0; i < points.size(); ++i) {
    const std::string key = std::to_string(i);
    if (!PrivateProfile::WriteString("MapSpecific", key.c_str(), ini_path.c_str(), RouteDestinationString(points[i]))) {
      if (error != nullptr) *error = "cannot write key " + key + " into " + ini_path;
      return false;
    }
  }
  return true;
}

void CMainFrame::StartRouteExport() {
  // One export at a time: a second start is ignored while m_export is set.
  if (m_export) return;
  ExportRunning.Emit(true);
  const std::string name = static_cast<const char*>(m_route_action->m_map_name);
  const std::string target = std::string(static_cast<const char*>(m_main_menu->m_custom_maps)) + "/" + name;
  // The running state was announced beforehand and is taken back only if the start fails.
  if (!StartExport(ExportKind::kRoute, 0, name, target)) ExportRunning.Emit(false);
}

void CMainFrame::FillRouteRecord(ExportThreadParam& record) {
  // Copies made here, on the user-interface thread: the worker reads nothing of the corridor.
  RouteCorridor& corridor = m_map_view->Corridor();
  record.region = std::make_unique<ClipRegion>(MakeCorridorRegion(corridor.BuildCorridorDescription()));
  record.rect = corridor.RouteBox();
  record.route_points.clear();
  for (const RoutePoint* point : corridor.Points()) record.route_points.push_back(*point);
}
