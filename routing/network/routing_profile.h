// The routing cost profile: the speeds per road class, the speed reductions of link attributes, the cost weights,
// the optimisation type, the vehicle type and the 2048-entry speed table derived from them. A route calculator
// holds one copy; the routing module copies it, applies its options to the copy and sets it back. The record is a
// plain 1126-word block (4504 bytes) copied whole; its first 156 bytes (words 0 to 38) are the handheld's binary
// profile file (<base>.CNF), and <base>.ini holds the speeds, costs, algorithm keys, attribute factors and type
// attributes as text.
//
// The calculator reads the speed table, the cost multipliers, the type attributes and the type factor on every
// relaxed link, so those reads are inline and never fail: an index out of range answers a documented neutral value.
#pragma once

#include <cstddef>
#include <cstdint>

#include "routing/network/network_flavour.h"

class RoutingProfile {
 public:
  static constexpr uint32_t kVersion = 0x15061999;
  static constexpr int kWordCount = 1126;
  static constexpr size_t kRecordBytes = 4504;
  // The bytes of the binary profile file: words 0 to 38.
  static constexpr size_t kBinaryBytes = 156;
  static constexpr int kClassCount = 32;         // road classes 0 to 31
  static constexpr int kAttributeCount = 5;      // attributes 0 to 4 (class word bits 6 to 10)
  static constexpr int kCostWeightCount = 32;
  static constexpr int kSpeedTableSize = 2048;   // indexed by the 11-bit class word
  static constexpr int kTypeAttributeCount = 18;
  static constexpr int kMultiplierCount = 6;
  // Type attribute slots beside the per-class ones (0 to 15).
  static constexpr int kHighClassSlot = 16;       // road classes 16 to 31
  static constexpr int kSecondGroupSlot = 17;     // links of the second attribute group

  // The record, word by word, little-endian on the host. Word numbers in the comments.
  struct Record {
    uint32_t version;                              // 0
    float class_speed[kClassCount];                // 1-32, km/h; 1-8 country, 9-16 city, 17 ferry, 18-32 copies
    float crossing_weight;                         // 33 [Optimal] "Crossings avoiding"
    float urban_weight;                            // 34 [Optimal] "Urban avoiding"
    int32_t route_type;                            // 35 [Algorithm] "Type": 0 distance, 1 time, 2 mixed
    float mix_factor;                              // 36 the distance share of type 2
    float highway_preference;                      // 37 [Optimal] "Prefer highway"
    int32_t quality;                               // 38 [Algorithm] "Quality" (low 16 bits)
    float attribute_factor[kAttributeCount];       // 39-43 [Attributes]
    float cost_weight[kCostWeightCount];           // 44-75 [Cost City], [Cost Country], [Cost Ferry]
    int16_t speed_table[kSpeedTableSize];          // 76-1099, built
    int32_t tank_size;                             // 1100 [Costs] "Tank size"
    int32_t vehicle_type;                          // 1101 [Algorithm] "Vehicle Type"
    int32_t type_attribute[kTypeAttributeCount];   // 1102-1119 [Type Attributes]: indices of cost multipliers
    float cost_multiplier[kMultiplierCount];       // 1120-1125; entry 5 is [Algorithm] "FastOrQuality"
  };
  static_assert(sizeof(Record) == kRecordBytes);

  // Every default, then the speed table.
  RoutingProfile();

  // The version word and words 1 to 38 as defaults (words 18-32 copy word 17); the other words stay.
  void SetDefaults();
  // Words 76-1099 from the class speeds and the attribute factors: entry i is the speed of class i & 31 truncated
  // to 16 bits; an entry with any attribute bit (64 to 1024) is that speed times the smallest factor of its
  // attributes, truncated, and at least 1. Bit 5 of i plays no part.
  void BuildSpeedTable();

  // ---- Reads of the route calculator (inline, total) ---------------------------------------------------------
  // The speed table entry of a class word (its low 11 bits).
  int16_t SpeedTableEntry(uint32_t class_word) const {
    return m_record.speed_table[class_word & (kSpeedTableSize - 1)];
  }
  // Cost multiplier `index`; 1.0 for an index outside 0 to 5 (the indices are copied from options untested).
  float CostMultiplier(int32_t index) const {
    return index >= 0 && index < kMultiplierCount ? m_record.cost_multiplier[index] : 1.0f;
  }
  // The multiplier index of a type attribute slot (0-15 per road class, kHighClassSlot, kSecondGroupSlot); 0 for a
  // slot out of range.
  int32_t TypeAttribute(int slot) const {
    return slot >= 0 && slot < kTypeAttributeCount ? m_record.type_attribute[slot] : 0;
  }
  // The multiplier that a slot's index selects.
  float SlotMultiplier(int slot) const { return CostMultiplier(TypeAttribute(slot)); }
  // The distance weight of the cost: 1.0 for type 0, the mix factor for type 2, 0.0 for every other type.
  float TypeFactor() const {
    return m_record.route_type == 0 ? 1.0f : m_record.route_type == 2 ? m_record.mix_factor : 0.0f;
  }
  int32_t RouteType() const { return m_record.route_type; }
  int32_t VehicleType() const { return m_record.vehicle_type; }
  // The quality level: the low 16 bits of word 38, signed.
  int32_t Quality() const { return static_cast<int16_t>(static_cast<uint32_t>(m_record.quality) & 0xFFFFu); }
  float MixFactor() const { return m_record.mix_factor; }

  // ---- Other reads -------------------------------------------------------------------------------------------
  // Class speed in km/h; 0 for a class out of range.
  float ClassSpeed(int road_class) const {
    return road_class >= 0 && road_class < kClassCount ? m_record.class_speed[road_class] : 0.0f;
  }
  // Attribute factor 0 to 4; 1.0 (no reduction) out of range.
  float AttributeFactor(int attribute) const {
    return attribute >= 0 && attribute < kAttributeCount ? m_record.attribute_factor[attribute] : 1.0f;
  }
  // Cost weight 0 to 31; 0 out of range.
  float CostWeight(int index) const {
    return index >= 0 && index < kCostWeightCount ? m_record.cost_weight[index] : 0.0f;
  }
  float CrossingWeight() const { return m_record.crossing_weight; }
  float UrbanWeight() const { return m_record.urban_weight; }
  float HighwayPreference() const { return m_record.highway_preference; }
  int32_t TankSize() const { return m_record.tank_size; }
  uint32_t Version() const { return m_record.version; }

  // ---- Changes (an index out of range changes nothing; the speed table is rebuilt only by BuildSpeedTable) ----
  void SetClassSpeed(int road_class, float kmh);
  void SetAttributeFactor(int attribute, float factor);
  void SetCostWeight(int index, float weight);
  void SetTypeAttribute(int slot, int32_t multiplier_index);
  void SetCostMultiplier(int index, float multiplier);
  void SetRouteType(int32_t type) { m_record.route_type = type; }
  void SetVehicleType(int32_t type) { m_record.vehicle_type = type; }
  // Replaces the low 16 bits of word 38; its high bits stay.
  void SetQuality(int32_t quality);
  void SetMixFactor(float factor) { m_record.mix_factor = factor; }
  void SetCrossingWeight(float weight) { m_record.crossing_weight = weight; }
  void SetUrbanWeight(float weight) { m_record.urban_weight = weight; }
  void SetHighwayPreference(float preference) { m_record.highway_preference = preference; }
  void SetTankSize(int32_t size) { m_record.tank_size = size; }

  // The whole record, for copies and tests.
  const Record& GetRecord() const { return m_record; }
  Record& MutableRecord() { return m_record; }
  // Word `index` (0 to 1125) as its 32 bits; 0 out of range. Words 76-1099 hold two table entries each.
  uint32_t Word(int index) const;

  // Byte for byte (a saved search is reused only under the very same profile).
  friend bool operator==(const RoutingProfile& a, const RoutingProfile& b);
  friend bool operator!=(const RoutingProfile& a, const RoutingProfile& b) { return !(a == b); }

  // ---- Profile files (paths in the network's flavour: 8-bit desktop, UTF-16 handheld) -------------------------
  // Base = the path up to and including its last '.' (a path without one gets a '.' appended). Load: false for
  // no or an empty path; reads base + "CNF" when it exists, then base + "ini" (ReadIni, ReadOptions) when it
  // exists, then builds the speed table; true.
  bool Load(const NetworkChar* path);
  // False for no or an empty path; writes base + "ini" (WriteIni, WriteOptions), then base + "CNF"; true when
  // every write succeeded.
  bool Save(const NetworkChar* path);

  // Reads words 0 to 38 into a temporary and takes them only when all 156 bytes came and the version word is
  // kVersion; otherwise false and the profile unchanged.
  bool ReadBinary(const NetworkChar* file);
  // Sets the version word and writes words 0 to 38 (156 bytes, under a temporary name renamed over the file);
  // true when all were written.
  bool WriteBinary(const NetworkChar* file);
  // [Speed Country], [Speed City], [Speed Ferry], [Cost City], [Cost Country], [Cost Ferry], [Algorithm],
  // [Costs]. A missing key keeps the current value, except "Vehicle Type" (default 1); a value that is no number
  // reads as 0. The ferry speed and cost are copied to classes 17 to 31. Then builds the speed table. False, and
  // nothing changed, when there is no such file.
  bool ReadIni(const NetworkChar* file);
  // The same keys (speeds truncated to integers, costs and "FastOrQuality" with "%f"); the copies in classes 17
  // to 31 are not written. True when every key was written.
  bool WriteIni(const NetworkChar* file) const;
  // [Attributes] factors, [Type Attributes] "0" to "17", [Optimal] "Crossings avoiding" and "Urban avoiding"; a
  // missing key keeps the current value, a value that is no number reads as 0; then builds the speed table.
  // False, and nothing changed, when there is no such file.
  bool ReadOptions(const NetworkChar* file);
  // [Attributes] ("parking" in lower case), [Optimal] "Prefer highway", "Crossings avoiding", "Urban avoiding",
  // all with "%f". [Type Attributes] is not written, and "Prefer highway" is not read back.
  bool WriteOptions(const NetworkChar* file) const;

 private:
  Record m_record{};
};
