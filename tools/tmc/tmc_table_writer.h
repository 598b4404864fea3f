// Writes TMC location and event tables in the field layouts the handheld's table set accepts: the ten static
// tables, the event tables of one language ("Events.fsr", "EUC2SFN.fsr") and "Loc2Cookie.fsr", as loose files or
// packed into archives with the project's archive writer. mktmc writes the test tables of a base map with it, and
// the traffic tests and fuzz targets build their small tables in code with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tmc_tools {

struct LocationRecord {
  uint32_t id = 0;
  uint8_t location_class = 0;  // 0 point, 1 line, 2 area
  uint8_t type = 0;
  uint8_t subtype = 0;
  std::string first_name;  // Windows-1252 bytes; a name as long as its field is written without a terminator
  std::string second_name;
  std::string road_name;
  std::string road_number;
  uint32_t area = 0;  // identifiers, 0 = none
  uint32_t line = 0;
  bool chained = false;  // has a "Loc2Chain.fsr" record
  uint32_t positive = 0;
  uint32_t negative = 0;
};

struct CookieRecord {
  uint32_t location = 0;
  int32_t element = 0;
  int16_t flags = 0;  // bits 1-0 direction relation, bits 15-2: 1 one way, 2 other way, else both
};

struct EventRecord {
  uint16_t code = 0;
  std::string text;
  uint8_t attributes[8] = {};  // A1 (1 = cancels), A2 update class, A3 directionality, A4 duration type, A5-A8
};

struct UpdateClassName {
  uint8_t update_class = 0;
  std::string name;
};

struct TmcTableContent {
  std::vector<LocationRecord> locations;
  std::vector<CookieRecord> cookies;
  std::vector<EventRecord> events;
  std::vector<UpdateClassName> update_classes;
};

struct TableLayouts {
  uint32_t type_layout = 0;    // 1: "Loc2Type.fsr" with a fifth byte field
  uint32_t cookie_layout = 0;  // 1: "Loc2Cookie.fsr" with a second flags field
};

// The nine location tables into `folder` (files named as the table set opens them). Returns the files written.
bool WriteLocationTables(const TmcTableContent& content, const std::string& folder, const TableLayouts& layouts,
                         std::vector<std::string>* written, std::string* error);
// "Events.fsr" and "EUC2SFN.fsr" into `folder`.
bool WriteEventTables(const TmcTableContent& content, const std::string& folder, std::vector<std::string>* written,
                      std::string* error);
// "Loc2Cookie.fsr" into `folder`.
bool WriteCookieTable(const TmcTableContent& content, const std::string& folder, const TableLayouts& layouts,
                      std::string* written, std::string* error);
// Packs the files (full paths) into an archive at `archive`, each at the archive's root under its own name.
bool PackFiles(const std::vector<std::string>& files, const std::string& archive, std::string* error);

// Writes one FSR table of raw records (each `record_size` bytes) keyed by its first field.
bool WriteRawTable(const std::string& path, const std::vector<int32_t>& types, size_t record_size,
                   std::vector<uint8_t> records, std::string* error);

}  // namespace tmc_tools
