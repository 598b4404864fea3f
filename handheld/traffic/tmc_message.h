// A decoded traffic message: one received RdsTmcMessage decoded against the TMC tables into its events, flags,
// identifier, update classes and (on request) duration; its texts, category and affected road elements are filled
// once by ComposeTmcMessageText. The manager owns the messages; pages and the guidance state read them through the
// accessors below.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_types.h"
#include "handheld/traffic/rds_tmc_decoder.h"
#include "handheld/traffic/tmc_map_access.h"
#include "handheld/traffic/tmc_tables.h"

namespace traffic {

// The category of a jam message. The three values: the first is -1 when the record is made, the others the pair
// given when the category is set ((0, 5) for a jam). The onboard server's guidance state reads the first as the
// message's routing value and the pair as its range.
struct TmcCategoryRecord {
  std::set<std::string> update_class_names;  // Windows-1252, each once
  int16_t values[3] = {-1, 0, 0};
};

class TmcCategory {
 public:
  // The record, null until the category is set.
  const TmcCategoryRecord* Record() const { return m_record.get(); }
  // The second record, which nothing sets.
  const TmcCategoryRecord* SecondRecord() const { return nullptr; }
  void Set(int16_t a, int16_t b);
  void AddName(const std::string& name);

 private:
  std::shared_ptr<TmcCategoryRecord> m_record;
};

// One free-format field of a multi-group message.
struct FreeFormatField {
  uint32_t label = 0;
  uint32_t value = 0;
};

// Reads the field at `position` (bits of bytes 8-21, most significant first): the label and value and the next
// position. A label without room for its value reads as label 0, value 0, next position + 4; no room for a label
// gives (0, 0) at the same position.
FreeFormatField ReadFreeFormatLabel(const RdsTmcMessage& record, uint32_t position, uint32_t* next);
// Every field up to the first (0, 0); empty for a single-group message.
std::vector<FreeFormatField> FreeFormatFields(const RdsTmcMessage& record);

class TmcMessage {
 public:
  TmcMessage(const RdsTmcMessage& record, TmcTableSetPtr tables, TmcMapAccessPtr map, int language);
  TmcMessage(const TmcMessage&) = delete;
  TmcMessage& operator=(const TmcMessage&) = delete;

  // What pages and the guidance state read.
  const TmcCategory& GetCategory() const { return m_category; }
  // The element references of the message (see routing/network/element_reference.h).
  const std::vector<uint32_t>& GetAffectedElements() const { return m_affected; }
  const char16_t* GetText() const { return m_text.c_str(); }
  uint32_t GetIdentifier() const { return m_identifier; }
  const char16_t* GetCountryName() const { return m_country_name.c_str(); }
  uint32_t GetCountryId() const { return m_country_number; }
  const char16_t* GetRoadNumber() const { return m_road_number.c_str(); }

  // Keys of the record.
  const RdsTmcMessage& Record() const { return m_record; }
  bool IsSingleGroup() const { return (m_record.bytes[3] & 0x08) != 0; }
  uint32_t PiCountry() const;
  uint32_t LocationTableNumber() const;
  uint32_t FullLocationId() const;
  uint16_t LocationCode() const { return static_cast<uint16_t>((m_record.bytes[6] << 8) | m_record.bytes[7]); }
  uint16_t EventCode() const { return static_cast<uint16_t>(((m_record.bytes[4] & 0x07) << 8) | m_record.bytes[5]); }
  bool DirectionBit() const { return (m_record.bytes[4] & 0x40) != 0; }
  // Bits 5-3 of byte 4, plus 8 per control code 6 and 16 per control code 7 (at most 16 codes fit: below 270).
  uint32_t MessageExtent() const;
  bool DirectionSwapped() const;
  bool NatureSwapped() const;

  bool IsValid() const { return m_valid; }
  bool IsCancellation() const { return m_cancellation; }
  bool IsNullEvent() const { return m_null_event; }
  bool IsAllLocations() const { return m_all_locations; }
  const std::set<int32_t>& UpdateClasses() const { return m_update_classes; }
  const std::vector<TmcEventPtr>& Events() const { return m_events; }
  const TmcTableSetPtr& Tables() const { return m_tables; }
  const TmcMapAccessPtr& Map() const { return m_map; }
  int Language() const { return m_language; }
  bool IsBidirectional() const { return m_bidirectional; }
  bool IsSpecialLocation() const { return m_special_location; }
  bool IsPrepared() const { return m_prepared; }

  uint32_t ExpiryId() const { return m_expiry_id; }
  void SetExpiryId(uint32_t identifier) { m_expiry_id = identifier; }

  // Computes the duration from the record (the same value every time).
  void Prepare();
  uint32_t Duration() const { return m_duration; }

  static bool ShareUpdateClass(const TmcMessage& a, const TmcMessage& b);
  static bool SameSubject(const TmcMessage& a, const TmcMessage& b);

 private:
  friend void ComposeTmcMessageText(TmcMessage& message);
  friend class TmcTextComposer;
  void Decode();
  bool IsDynamic(uint32_t event_code) const;

  RdsTmcMessage m_record;
  TmcTableSetPtr m_tables;
  TmcMapAccessPtr m_map;
  std::vector<TmcEventPtr> m_events;
  int m_language;
  uint32_t m_expiry_id = 0;
  bool m_valid = false;
  bool m_cancellation = false;
  bool m_null_event = false;
  bool m_all_locations = false;
  std::set<int32_t> m_update_classes;
  uint32_t m_identifier = 0;
  uint32_t m_duration = 0;
  bool m_prepared = false;
  std::vector<uint32_t> m_affected;
  TmcCategory m_category;
  bool m_special_location = false;
  std::string m_scratch;
  std::u16string m_text;
  std::u16string m_country_name;
  uint32_t m_country_number = 0;
  std::u16string m_road_number;
  bool m_bidirectional = false;
};

// Fills the message's texts, category and affected elements once; later calls return at once.
void ComposeTmcMessageText(TmcMessage& message);

// The object types the junction search of an exit or entry restriction asks the map for: major roads (1030) to
// residential streets (1070), both included.
inline constexpr TypeRange kJunctionSearchTypes{1030, 1071};

}  // namespace traffic
