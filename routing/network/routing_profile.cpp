// The routing cost profile: defaults, the speed table and the handheld's profile files. The files go through the
// platform's Win32 file and private-profile functions with paths of the network's flavour, so the one source serves
// both builds.
#include "routing/network/routing_profile.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>

#include "foundation/byte_order.h"
#include "foundation/ini_file.h"
#include "platform/kernel/atomic_file.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/paths.h"

namespace {

using Text = std::basic_string<NetworkChar>;

// Both speed lists are in km/h and indexed by road class 0 to 7. SetDefaults places the country
// list at class_speed[0..7] and the city list at class_speed[8..15].
constexpr float kCountrySpeeds[8] = {120, 100, 95, 85, 75, 65, 40, 30};
constexpr float kCitySpeeds[8] = {90, 45, 35, 30, 25, 20, 15, 10};
constexpr float kFerrySpeed = 10;
// Same order as kAttributeKeys. Factor n belongs to bit 6 + n of the speed table index, so 0.6 for
// "Roundabout" applies where bit 7 is set.
constexpr float kAttributeFactors[RoutingProfile::kAttributeCount] = {0.75f, 0.6f, 0.75f, 0.75f, 0.6f};
constexpr float kCostMultipliers[RoutingProfile::kMultiplierCount] = {1.0f, 1.3f, 0.25f, 0.05f, 0.0f, 0.5f};
constexpr int kBinaryWords = static_cast<int>(RoutingProfile::kBinaryBytes / 4);
// Classes 16 to 31 and cost weights 16 to 31 take the ferry value.
constexpr int kFerryClass = 16;

// Truncation towards zero into 16 bits. A value beyond the range (a speed or factor from a file) saturates and NaN
// gives 0, where a plain conversion would be undefined.
int16_t TruncateToInt16(double value) {
  // NaN is the one value that differs from itself. It has to be caught first, because both range
  // comparisons are false for it and it would reach the cast.
  if (!(value == value)) return 0;
  if (value >= 32767.0) return 32767;
  if (value <= -32768.0) return -32768;
  return static_cast<int16_t>(value);
}

// The same into 32 bits, for the integers the ini file holds.
int32_t TruncateToInt32(double value) {
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  // Written as a difference because 2147483648 does not fit a 32-bit int, so the minimum cannot be
  // spelled as a negated int literal.
  if (value <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int32_t>(value);
}

// Converts character by character, which suits plain ASCII names and works whether NetworkChar is
// 8 or 16 bits wide.
Text Name(const char* ascii) { return Text(ascii, ascii + std::strlen(ascii)); }

Text Number(int value) {
  const std::string digits = std::to_string(value);
  return Text(digits.begin(), digits.end());
}

// Base = the path up to and including its last '.'; a path without one gets a '.' appended.
Text BaseOf(const NetworkChar* path) {
  // "car.dat" and "car" both give "car.", to which Load and Save append "ini" and "CNF". The two
  // profile files therefore sit side by side whichever extension the caller passed.
  Text text(path);
  const size_t dot = text.find_last_of(NetworkChar('.'));
  if (dot == Text::npos) {
    text.push_back(NetworkChar('.'));
  } else {
    text.resize(dot + 1);
  }
  return text;
}

bool IsEmpty(const NetworkChar* path) { return path == nullptr || path[0] == NetworkChar(0); }

// The Win32 calls by the path's character type.
[[maybe_unused]] HANDLE OpenForReading(const char* path) {
  // Sharing is limited to reading: other readers may have the file open at the same time, but an
  // open for writing fails while this handle exists.
  return CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
[[maybe_unused]] HANDLE OpenForReading(const char16_t* path) {
  return CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}
[[maybe_unused]] DWORD AttributesOf(const char* path) { return GetFileAttributesA(path); }
[[maybe_unused]] DWORD AttributesOf(const char16_t* path) { return GetFileAttributesW(path); }

bool IsPlainFile(const NetworkChar* path) {
  const DWORD attributes = AttributesOf(path);
  // INVALID_FILE_ATTRIBUTES is what the call returns for a missing or unreachable path. It has all
  // bits set, so it is compared as a whole before the directory bit means anything.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Whether the key is present in the section (its value may be anything, even empty).
bool HasKey(const Text& section, const Text& key, const NetworkChar* file) {
  // The marker is passed as the default value, so getting it back means the key was not found; an
  // empty value differs from it and counts as present. The literal is split because "a" and "b"
  // are hex digits and would otherwise be read as part of the \x01 escape.
  const Text marker = Name("\x01" "absent" "\x01");
  return IniFile::ReadString(section.c_str(), key.c_str(), file, marker) != marker;
}

// An integer key: its value as the C conversion reads it (0 when it is no number); none when it is missing.
std::optional<int32_t> IntegerKey(const Text& section, const Text& key, const NetworkChar* file) {
  if (!HasKey(section, key, file)) return std::nullopt;
  // The key is known to exist here, so a 0 comes from its text and not from a missing entry.
  return IniFile::ReadInt(section.c_str(), key.c_str(), file, 0);
}

int32_t ReadInteger(const Text& section, const Text& key, const NetworkChar* file, int32_t current) {
  return IntegerKey(section, key, file).value_or(current);
}

// A decimal key, the same way.
float ReadDecimal(const Text& section, const Text& key, const NetworkChar* file, float current) {
  if (!HasKey(section, key, file)) return current;
  return static_cast<float>(IniFile::ReadDouble(section.c_str(), key.c_str(), file, 0.0));
}

bool WriteInteger(const Text& section, const Text& key, const NetworkChar* file, int32_t value) {
  return IniFile::WriteInt(section.c_str(), key.c_str(), file, value);
}

bool WriteDecimal(const Text& section, const Text& key, const NetworkChar* file, float value) {
  return IniFile::WriteDouble(section.c_str(), key.c_str(), file, value);
}

// The eight keys "0" to "7" of a section, over eight consecutive values.
struct EightKeys {
  // Key "k" of the section maps to element first + k of the array that the caller walks, either
  // class_speed or cost_weight.
  const char* section;
  int first;  // the first class speed or cost weight
};
// The two arrays order their halves differently: speeds hold country first, cost weights hold city
// first. Key "3" of "Speed Country" is class_speed[3], while key "3" of "Cost Country" is
// cost_weight[11].
constexpr EightKeys kSpeedSections[] = {{"Speed Country", 0}, {"Speed City", 8}};
constexpr EightKeys kCostSections[] = {{"Cost City", 0}, {"Cost Country", 8}};

constexpr const char* kAttributeKeys[RoutingProfile::kAttributeCount] = {"Service", "Roundabout", "Parking",
                                                                          "Parallel", "Slip"};
// What WriteOptions writes: the handheld always wrote "parking" in lower case, and readers ignore case.
constexpr const char* kAttributeKeysWritten[RoutingProfile::kAttributeCount] = {"Service", "Roundabout", "parking",
                                                                                 "Parallel", "Slip"};

}  // namespace

// SetDefaults covers only part of the record; the factors, weights, multipliers, tank size and
// vehicle type are filled in here. BuildSpeedTable comes last because it reads the class speeds
// and the attribute factors.
RoutingProfile::RoutingProfile() {
  SetDefaults();
  std::copy(std::begin(kAttributeFactors), std::end(kAttributeFactors), m_record.attribute_factor);
  for (float& weight : m_record.cost_weight) weight = 10.0f;
  m_record.tank_size = 60;
  m_record.vehicle_type = 1;
  for (int32_t& index : m_record.type_attribute) index = 0;
  std::copy(std::begin(kCostMultipliers), std::end(kCostMultipliers), m_record.cost_multiplier);
  BuildSpeedTable();
}

// Resets the speeds, route type, quality and preference values, but leaves attribute factors, cost
// weights and multipliers as they are. It does not refresh the speed table, so BuildSpeedTable has
// to follow.
void RoutingProfile::SetDefaults() {
  m_record.version = kVersion;
  for (int i = 0; i < 8; ++i) {
    m_record.class_speed[i] = kCountrySpeeds[i];
    m_record.class_speed[8 + i] = kCitySpeeds[i];
  }
  for (int i = kFerryClass; i < kClassCount; ++i) m_record.class_speed[i] = kFerrySpeed;
  m_record.crossing_weight = 0.0f;
  m_record.urban_weight = 0.0f;
  m_record.route_type = 1;
  m_record.mix_factor = 0.3f;
  m_record.highway_preference = 1.0f;
  m_record.quality = 1;
}

void RoutingProfile::BuildSpeedTable() {
  // The table is every class under every set of attributes: the 32 speeds and the 32 sets' factors are worked out
  // once, not once per entry.
  constexpr int kAttributeSets = kSpeedTableSize / 64;
  // Ties the table size to the attribute count: 64 entries for each of the 32 attribute sets.
  // Adding an attribute without doubling the table fails to compile here.
  static_assert(kAttributeSets == 1 << kAttributeCount, "bits 6 and up of the class word are the attributes");
  int16_t speeds[kClassCount];
  for (int road_class = 0; road_class < kClassCount; ++road_class) {
    speeds[road_class] = TruncateToInt16(m_record.class_speed[road_class]);
  }
  float factors[kAttributeSets];
  for (int set = 0; set < kAttributeSets; ++set) {
    // The strongest reduction of the attributes present applies once; the factors do not multiply.
    float factor = 1.0f;
    for (int attribute = 0; attribute < kAttributeCount; ++attribute) {
      // With "Service" (0.75) and "Roundabout" (0.6) both set the factor is 0.6, not 0.45.
      // Starting from 1 means a factor above 1 has no effect, and fmin passes over a NaN factor.
      if ((set & (1 << attribute)) != 0) factor = std::fmin(factor, m_record.attribute_factor[attribute]);
    }
    factors[set] = factor;
  }
  for (int i = 0; i < kSpeedTableSize; ++i) {
    // The low five bits select the class. Bit 5 is ignored, so entries 32 to 63 repeat entries 0
    // to 31, and likewise within each later block of 64.
    const int16_t speed = speeds[i & (kClassCount - 1)];
    int16_t entry = speed;
    // Below 64 no attribute is set and the class speed is stored as it is, even when it is 0. From
    // 64 on the reduced speed is truncated and kept at 1 or more. With the defaults, index 67 is
    // class 3 with "Service": 85 x 0.75 = 63.75, stored as 63.
    if (i >= 64) {
      const int16_t reduced = TruncateToInt16(static_cast<float>(speed) * factors[i >> 6]);
      entry = reduced >= 1 ? reduced : int16_t{1};
    }
    m_record.speed_table[i] = entry;
  }
}

void RoutingProfile::SetClassSpeed(int road_class, float kmh) {
  // An index out of range is ignored without notice. The speed table keeps its earlier entries
  // until BuildSpeedTable runs, and the same holds for SetAttributeFactor.
  if (road_class >= 0 && road_class < kClassCount) m_record.class_speed[road_class] = kmh;
}

void RoutingProfile::SetAttributeFactor(int attribute, float factor) {
  if (attribute >= 0 && attribute < kAttributeCount) m_record.attribute_factor[attribute] = factor;
}

void RoutingProfile::SetCostWeight(int index, float weight) {
  if (index >= 0 && index < kCostWeightCount) m_record.cost_weight[index] = weight;
}

void RoutingProfile::SetTypeAttribute(int slot, int32_t multiplier_index) {
  if (slot >= 0 && slot < kTypeAttributeCount) m_record.type_attribute[slot] = multiplier_index;
}

void RoutingProfile::SetCostMultiplier(int index, float multiplier) {
  if (index >= 0 && index < kMultiplierCount) m_record.cost_multiplier[index] = multiplier;
}

void RoutingProfile::SetQuality(int32_t quality) {
  // Replaces the low 16 bits and preserves the high 16: a stored 0x00020001 with quality 3 becomes
  // 0x00020003. The work is done unsigned, so a negative quality contributes just its low half and
  // cannot spill into the upper one.
  const uint32_t word = static_cast<uint32_t>(m_record.quality);
  m_record.quality = static_cast<int32_t>((word & 0xFFFF0000u) | (static_cast<uint32_t>(quality) & 0xFFFFu));
}

uint32_t RoutingProfile::Word(int index) const {
  if (index < 0 || index >= kWordCount) return 0;
  uint32_t word = 0;
  // Copies the raw bits, so a float field comes out as its bit pattern and not as a converted
  // number. memcpy does this without breaking the aliasing rules.
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(&m_record) + 4 * static_cast<size_t>(index), sizeof(word));
  return word;
}

bool operator==(const RoutingProfile& a, const RoutingProfile& b) {
  // Compares bytes, not numbers: 0.0 and -0.0 count as different, and identical NaN patterns as
  // equal. The speed table belongs to the record, so two profiles with the same settings differ
  // while one of them still awaits a rebuild.
  return std::memcmp(&a.m_record, &b.m_record, sizeof(a.m_record)) == 0;
}

// ---- Profile files -------------------------------------------------------------------------------------------

bool RoutingProfile::Load(const NetworkChar* path) {
  if (IsEmpty(path)) return false;
  const Text base = BaseOf(path);
  const Text binary = base + Name("CNF");
  // The binary file is read first so that keys present in the ini file override it. The results of
  // the readers are not checked: a missing or rejected file leaves its values alone, and Load
  // still returns true.
  if (IsPlainFile(binary.c_str())) ReadBinary(binary.c_str());
  const Text ini = base + Name("ini");
  ReadIni(ini.c_str());
  ReadOptions(ini.c_str());
  // ReadBinary does not rebuild the table, and the ini readers return early when there is no ini
  // file, so a profile that comes from the binary alone depends on this call.
  BuildSpeedTable();
  return true;
}

bool RoutingProfile::Save(const NetworkChar* path) {
  if (IsEmpty(path)) return false;
  const Text base = BaseOf(path);
  const Text ini = base + Name("ini");
  bool written = WriteIni(ini.c_str());
  // The call stands to the left of && so that it runs even after an earlier failure. With the
  // operands swapped, one failed write would skip the remaining files.
  written = WriteOptions(ini.c_str()) && written;
  const Text binary = base + Name("CNF");
  written = WriteBinary(binary.c_str()) && written;
  return written;
}

bool RoutingProfile::ReadBinary(const NetworkChar* file) {
  if (IsEmpty(file)) return false;
  const HANDLE handle = OpenForReading(file);
  if (handle == INVALID_HANDLE_VALUE) return false;
  std::array<uint8_t, kBinaryBytes> bytes{};
  // The platform may hand out fewer bytes than asked per call; collect until the end or the full block.
  DWORD total = 0;
  while (total < kBinaryBytes) {
    DWORD got = 0;
    if (!ReadFile(handle, bytes.data() + total, static_cast<DWORD>(kBinaryBytes) - total, &got, nullptr) ||
        got == 0) {
      break;
    }
    total += got;
  }
  CloseHandle(handle);
  // A file shorter than the block is refused, as is one whose first word is not kVersion. Bytes
  // beyond the block are never read, so a longer file is accepted.
  if (total != kBinaryBytes || LoadU32(bytes.data()) != kVersion) return false;
  // Words 0 to 38 are all 32 bits wide; they replace the profile's together or not at all.
  auto* words = reinterpret_cast<uint8_t*>(&m_record);
  for (int i = 0; i < kBinaryWords; ++i) {
    const uint32_t word = LoadU32(bytes.data() + 4 * i);
    std::memcpy(words + 4 * i, &word, sizeof(word));
  }
  return true;
}

bool RoutingProfile::WriteBinary(const NetworkChar* file) {
  // Set before the words are copied out, since ReadBinary compares a file's first word with
  // kVersion. This changes the profile itself, even if the write then fails.
  m_record.version = kVersion;
  if (IsEmpty(file)) return false;
  std::array<uint8_t, kBinaryBytes> bytes{};
  for (int i = 0; i < kBinaryWords; ++i) StoreU32(bytes.data() + 4 * i, Word(i));
  const std::string host = platform::HostPath(file);
  if (host.empty()) return false;
  // Open, Write and Commit are chained with &&, so Commit is not reached unless the whole block
  // was written.
  platform::AtomicOutput output;
  // A unique temporary name: several programs may write one profile file at once.
  return output.Open(host, platform::TemporaryName::kUnique) && output.Write(bytes.data(), bytes.size()) &&
         output.Commit();
}

bool RoutingProfile::ReadIni(const NetworkChar* file) {
  if (IsEmpty(file) || !IsPlainFile(file)) return false;
  for (const EightKeys& keys : kSpeedSections) {
    const Text section = Name(keys.section);
    for (int k = 0; k < 8; ++k) {
      // Speeds are read as integers, and a missing key keeps the current speed. Key "2" of "Speed
      // City" sets class_speed[10]; text that is no number sets it to 0.
      if (const std::optional<int32_t> speed = IntegerKey(section, Number(k), file)) {
        m_record.class_speed[keys.first + k] = static_cast<float>(*speed);
      }
    }
  }
  const Text ferry_speed = Name("Speed Ferry");
  if (const std::optional<int32_t> speed = IntegerKey(ferry_speed, Number(0), file)) {
    // One key serves all ferry classes, 16 to 31.
    for (int i = kFerryClass; i < kClassCount; ++i) m_record.class_speed[i] = static_cast<float>(*speed);
  }
  for (const EightKeys& keys : kCostSections) {
    const Text section = Name(keys.section);
    for (int k = 0; k < 8; ++k) {
      float& weight = m_record.cost_weight[keys.first + k];
      weight = ReadDecimal(section, Number(k), file, weight);
    }
  }
  const Text ferry_cost = Name("Cost Ferry");
  if (HasKey(ferry_cost, Number(0), file)) {
    // HasKey has already succeeded, so the 0.0f default does not come into play; a single value
    // fills weights 16 to 31.
    const float weight = ReadDecimal(ferry_cost, Number(0), file, 0.0f);
    for (int i = kFerryClass; i < kCostWeightCount; ++i) m_record.cost_weight[i] = weight;
  }
  const Text algorithm = Name("Algorithm");
  m_record.route_type = ReadInteger(algorithm, Name("Type"), file, m_record.route_type);
  if (const std::optional<int32_t> quality = IntegerKey(algorithm, Name("Quality"), file)) SetQuality(*quality);
  // Unlike the neighbouring keys, a missing "Vehicle Type" sets the value to 1 instead of keeping
  // the current one.
  m_record.vehicle_type = ReadInteger(algorithm, Name("Vehicle Type"), file, 1);
  // Multiplier 5 is the one cost multiplier the ini file carries; the others keep their values.
  m_record.cost_multiplier[5] = ReadDecimal(algorithm, Name("FastOrQuality"), file, m_record.cost_multiplier[5]);
  m_record.tank_size = ReadInteger(Name("Costs"), Name("Tank size"), file, m_record.tank_size);
  // The class speeds may have changed above, and the table is derived from them.
  BuildSpeedTable();
  return true;
}

bool RoutingProfile::WriteIni(const NetworkChar* file) const {
  if (IsEmpty(file)) return false;
  bool written = true;
  for (const EightKeys& keys : kSpeedSections) {
    const Text section = Name(keys.section);
    for (int k = 0; k < 8; ++k) {
      // The fraction is dropped because ReadIni reads integers: a class speed of 62.5 is stored as
      // 62 and comes back as 62.
      written = WriteInteger(section, Number(k), file, TruncateToInt32(m_record.class_speed[keys.first + k])) &&
                written;
    }
  }
  // Class 16 stands for the whole ferry range, so differing speeds in classes 17 to 31 are not
  // kept in the ini file. The ferry cost weight below is handled the same way.
  const int32_t ferry_speed = TruncateToInt32(m_record.class_speed[kFerryClass]);
  written = WriteInteger(Name("Speed Ferry"), Number(0), file, ferry_speed) && written;
  for (const EightKeys& keys : kCostSections) {
    const Text section = Name(keys.section);
    for (int k = 0; k < 8; ++k) {
      written = WriteDecimal(section, Number(k), file, m_record.cost_weight[keys.first + k]) && written;
    }
  }
  written = WriteDecimal(Name("Cost Ferry"), Number(0), file, m_record.cost_weight[kFerryClass]) && written;
  const Text algorithm = Name("Algorithm");
  written = WriteInteger(algorithm, Name("Type"), file, m_record.route_type) && written;
  written = WriteInteger(algorithm, Name("Quality"), file, Quality()) && written;
  written = WriteInteger(algorithm, Name("Vehicle Type"), file, m_record.vehicle_type) && written;
  written = WriteDecimal(algorithm, Name("FastOrQuality"), file, m_record.cost_multiplier[5]) && written;
  written = WriteInteger(Name("Costs"), Name("Tank size"), file, m_record.tank_size) && written;
  return written;
}

bool RoutingProfile::ReadOptions(const NetworkChar* file) {
  if (IsEmpty(file) || !IsPlainFile(file)) return false;
  const Text attributes = Name("Attributes");
  for (int a = 0; a < kAttributeCount; ++a) {
    float& factor = m_record.attribute_factor[a];
    // The current factor is passed as the fallback, so a key that is absent changes nothing.
    factor = ReadDecimal(attributes, Name(kAttributeKeys[a]), file, factor);
  }
  const Text type_attributes = Name("Type Attributes");
  for (int slot = 0; slot < kTypeAttributeCount; ++slot) {
    int32_t& index = m_record.type_attribute[slot];
    index = ReadInteger(type_attributes, Number(slot), file, index);
  }
  const Text optimal = Name("Optimal");
  m_record.crossing_weight = ReadDecimal(optimal, Name("Crossings avoiding"), file, m_record.crossing_weight);
  m_record.urban_weight = ReadDecimal(optimal, Name("Urban avoiding"), file, m_record.urban_weight);
  // The attribute factors read above feed every table entry from 64 upwards.
  BuildSpeedTable();
  return true;
}

bool RoutingProfile::WriteOptions(const NetworkChar* file) const {
  if (IsEmpty(file)) return false;
  // Each key is attempted even after a failure, and the result is true only when all of them were
  // written.
  bool written = true;
  const Text attributes = Name("Attributes");
  for (int a = 0; a < kAttributeCount; ++a) {
    written = WriteDecimal(attributes, Name(kAttributeKeysWritten[a]), file, m_record.attribute_factor[a]) && written;
  }
  const Text optimal = Name("Optimal");
  written = WriteDecimal(optimal, Name("Prefer highway"), file, m_record.highway_preference) && written;
  written = WriteDecimal(optimal, Name("Crossings avoiding"), file, m_record.crossing_weight) && written;
  written = WriteDecimal(optimal, Name("Urban avoiding"), file, m_record.urban_weight) && written;
  return written;
}
