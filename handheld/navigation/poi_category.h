// The point-of-interest categories of the address entry page's type box and of the nearest-POI page: the category
// file of the user-interface language (Poi<Eng|Ger|Fre|Spa|Ita|Dut>.bin in the program folder, enciphered with the
// installation's key, records "name|first|last#", foundation/poi_table.h) loaded once per page, and the index of
// the records the box shows: all of them, or records 0 and 1 and the categories present in one city.
//
// A category holds the type codes first <= code < last. Records 0 and 1 keep their file order on top (the street
// box's "Streets" and "All points of interest"); the others are sorted by name without regard to case. A file that
// is missing, unreadable, without key or without a valid record leaves one fallback record (string 993, -1..-1),
// under which the street box lists streets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "handheld/onboard/onboard_server.h"
#include "platform/kernel/types.h"

struct PoiTypeRecord {
  std::u16string name;  // at most kMaxPoiTypeName characters
  int32_t first = -1;
  int32_t last = -1;  // exclusive

  bool Contains(int32_t code) const { return first <= code && code < last; }
  bool operator==(const PoiTypeRecord&) const = default;
};

// The name field of a record holds 63 characters and a terminator.
inline constexpr size_t kMaxPoiTypeName = 63;
// The string id of the fallback record's name.
inline constexpr unsigned kPoiFallbackNameId = 993;
// A category file larger than this is damage: a thousand categories take some 40 KB.
inline constexpr size_t kMaxPoiCategoryFileBytes = 1u << 20;

// The category file of a language: 1 PoiEng, 3 PoiFre, 4 PoiSpa, 5 PoiIta, 6 PoiDut, any other PoiGer.
const char16_t* PoiCategoryFileName(int32_t language);

// The records of deciphered category text (Windows-1252), in display order: the file's first two records, then the
// rest sorted by name. Empty when the text holds no valid record.
std::vector<PoiTypeRecord> PoiCategoriesFromText(const std::vector<uint8_t>& plain);

// Reads, pads to whole blocks, deciphers and parses a category file; empty when it cannot be read, is larger than
// kMaxPoiCategoryFileBytes or no key is installed.
std::vector<PoiTypeRecord> ReadPoiCategoryFile(std::u16string_view path);

// What the list needs of the map and the server; tests replace it.
class PoiCategorySource {
 public:
  virtual ~PoiCategorySource() = default;
  // The user-interface language (1 to 6).
  virtual int32_t Language() = 0;
  // The type codes of the points of interest of a city area, ascending.
  virtual std::set<int32_t> PoiTypeCodes(int32_t area_id) = 0;
};

// The onboard server and its engine.
class ServerPoiCategorySource final : public PoiCategorySource {
 public:
  explicit ServerPoiCategorySource(Onboard::IOnboardServerPtr server);
  int32_t Language() override;
  std::set<int32_t> PoiTypeCodes(int32_t area_id) override;

 private:
  Onboard::IOnboardServerPtr m_server;
};

class PoiTypeList {
 public:
  explicit PoiTypeList(PoiCategorySource& source);

  // The box the list fills (none: the records only).
  void SetComboBox(HWND box) { m_box = box; }

  // Loads the file of the source's language from the program folder; the index shows every record.
  void Load();
  // The same over records at hand (the fallback record when empty).
  void SetRecords(std::vector<PoiTypeRecord> records);

  // The record at position `position` of the index; false outside it.
  bool GetAt(size_t position, PoiTypeRecord& record) const;
  // Record number `number`, without the index; false outside.
  bool GetRecord(size_t number, PoiTypeRecord& record) const;

  // Shows the categories of a city (-1: all categories) and refills the box from its first entry. The same city
  // again changes nothing.
  void RefreshForCity(int32_t area_id);
  // Adds the index's names from `start` to the box (at most 1000) and selects the box's first entry.
  void FillBox(size_t start) const;
  // The box's selection changed: when its last entry is selected and the index holds more, the next page is added.
  void OnSelChange();

  const std::vector<PoiTypeRecord>& Records() const { return m_records; }
  const std::vector<int32_t>& Index() const { return m_index; }
  int32_t City() const { return m_city; }

 private:
  void ShowAll();

  PoiCategorySource& m_source;
  HWND m_box = nullptr;
  std::vector<PoiTypeRecord> m_records;
  std::vector<int32_t> m_index;
  int32_t m_city = -1;
};
