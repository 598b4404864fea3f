// The traffic messages a list shows: each decoded message turned into display lines that fit the list (breaks at the
// composed text's separators, long lines wrapped at 168 pixels), its road number classed as motorway, main road or
// other by the country's prefixes, a set of marked identifiers, and one sorted display list (marked first, then by
// country, road class, road number, text and identifier). Every operation runs under the store's lock.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>

#include "foundation/counted_lock.h"
#include "platform/gdi/gdi_types.h"
#include "platform/kernel/types.h"

namespace traffic {
class TmcMessage;
}

enum class RoadClass : int32_t { kMotorway = 0, kMainRoad = 1, kOther = 2 };

// One item of the store; a display record is the same with its marked flag set from the marked set.
struct ListItemRecord {
  std::u16string name;  // the country name
  RoadClass road_class = RoadClass::kOther;
  int32_t road_number = -1;  // -1 when the road-number text holds no digit or the country has no prefixes
  std::u16string text;  // display text: lines separated by '\n'
  bool marked = false;
  uint32_t id = 0;
};

// Display order: marked first, country name (case-insensitive), road class, road number, text (case-insensitive),
// identifier. The identifier makes it total, so a set keeps every record.
bool operator<(const ListItemRecord& a, const ListItemRecord& b);

// What the store reads of a decoded message. `ListItemMessage::Of` takes it from a traffic message; tests and the
// fuzz target fill it directly.
struct ListItemMessage {
  bool has_category_record = false;
  std::u16string text;
  uint32_t id = 0;
  std::u16string country_name;
  uint32_t country_id = 0;
  std::u16string road_number;

  static ListItemMessage Of(const traffic::TmcMessage& message);
};

class ListItemStore {
 public:
  // Display lines wider than this are wrapped (the list's text column on the 240-pixel screen).
  static constexpr int kWrapWidth = 168;

  ListItemStore();
  ListItemStore(const ListItemStore&) = delete;
  ListItemStore& operator=(const ListItemStore&) = delete;

  // The window whose device context measures text (0: a memory DC with the default font).
  void SetWindow(HWND window);

  // False when the identifier is stored already.
  bool Add(const ListItemMessage& message);
  bool Remove(const ListItemMessage& message);
  // Remove and Add; a marked old message hands its mark to the new one when both have a category record.
  bool Replace(const ListItemMessage& old_message, const ListItemMessage& new_message);
  bool Add(const traffic::TmcMessage& message);
  bool Remove(const traffic::TmcMessage& message);
  bool Replace(const traffic::TmcMessage& old_message, const traffic::TmcMessage& new_message);
  void SetMarked(std::set<uint32_t> ids);
  // The store's own sorted list: read it at once, the next change empties it.
  const std::set<ListItemRecord>& DisplayList();

  // The display text of a composed message text, measured on the store's window.
  std::u16string FormatText(const std::u16string& text);
  // The same measured on `dc` (its selected font); the wrapping is the only step that measures.
  static std::u16string FormatText(std::u16string text, HDC dc);
  // Class and number of a road-number text for a traffic country number.
  static std::pair<RoadClass, int32_t> ClassifyRoad(uint32_t country_id, const std::u16string& road_number);

 private:
  bool AddLocked(const ListItemMessage& message);
  bool RemoveLocked(uint32_t id);

  CountedLock m_lock;
  std::map<uint32_t, ListItemRecord> m_items;
  std::set<uint32_t> m_marked;
  std::set<ListItemRecord> m_display;
  HWND m_window = nullptr;
};
