// The view of one network level that the finishing stages (crossing merge, readdressing, street optimisation,
// tree table) read and rewrite: its crossing records in file order, each with its header word, its link entries
// with their street ids and its manoeuvre block, plus the level's end address and positions. The stages change
// only fixed-size fields in place (targets, lengths, bits, ids, node numbers, step nibbles), so a record never
// moves while they run. The level file implements it over its bounded record access; tests implement it in memory.
#pragma once

#include <cstdint>
#include <vector>

#include "routing/network/network_types.h"

// A record address: page then offset, ordered as the file is.
using LevelAddress = ElementId;
inline constexpr LevelAddress kNoLevelAddress = ElementId::None();
constexpr LevelAddress PackLevelAddress(uint16_t page, uint16_t offset) { return ElementId{page, offset}; }

// Fields of the header word and of a link entry's two 16-bit words that the stages use.
namespace level_bits {
inline constexpr uint32_t kNodeNumberMask = 0x00FFFFFFu;
inline constexpr uint32_t kRemovedNode = 0x00FFFFFFu;
inline constexpr int kLinkCountShift = 24;
inline constexpr uint32_t kImportFlag = 1u << 28;
inline constexpr uint32_t kPairBlock = 1u << 29;
inline constexpr uint32_t kUpReference = 1u << 30;
inline constexpr uint32_t kManoeuvreBlock = 1u << 31;

inline constexpr uint16_t kLengthUnitsMask = 0x7FFF;
inline constexpr uint16_t kDirectionMask = 0x0003;
inline constexpr uint16_t kRestrictionFlag = 0x0004;
inline constexpr int kBackLinkShift = 3;
inline constexpr uint16_t kBackLinkMask = 0x0078;
// Road class, toll flag and attribute code: what a pass-through crossing's two links must share.
inline constexpr uint16_t kStreetKindMask = 0xFF80;
inline constexpr uint16_t kRoadClassMask = 0x0F80;
inline constexpr int kRoadClassShift = 7;

constexpr uint32_t NodeNumber(uint32_t header) { return header & kNodeNumberMask; }
constexpr int LinkCount(uint32_t header) { return static_cast<int>((header >> kLinkCountShift) & 0xF); }
}  // namespace level_bits

// One link entry as the stages see it: the first two words of the packed entry and the street id.
struct LevelLink {
  LevelAddress target = kNoLevelAddress;
  uint16_t length_word = 0;
  uint16_t bits = 0;
  uint32_t street_id = 0;

  int Direction() const { return bits & level_bits::kDirectionMask; }
  bool Restricted() const { return (bits & level_bits::kRestrictionFlag) != 0; }
  int BackLink() const { return (bits & level_bits::kBackLinkMask) >> level_bits::kBackLinkShift; }
  void SetBackLink(int index) {
    bits = static_cast<uint16_t>((bits & ~level_bits::kBackLinkMask) |
                                 ((index << level_bits::kBackLinkShift) & level_bits::kBackLinkMask));
  }
  uint32_t LengthMetres() const { return static_cast<uint32_t>(length_word & level_bits::kLengthUnitsMask) * 5u; }
};

// One crossing record, decoded.
struct LevelCrossing {
  LevelAddress address = kNoLevelAddress;
  uint32_t header = 0;
  std::vector<LevelLink> links;
  // The manoeuvre block's words, header word first; empty when the record has none.
  std::vector<uint32_t> manoeuvre;

  uint32_t NodeNumber() const { return level_bits::NodeNumber(header); }
  bool HasManoeuvreBlock() const { return (header & level_bits::kManoeuvreBlock) != 0; }
};

class LevelRecords {
 public:
  virtual ~LevelRecords() = default;

  // The first record's address, or kNoLevelAddress for an empty level.
  virtual LevelAddress First() = 0;
  // The record after the one at `address`, or kNoLevelAddress at the end address.
  virtual LevelAddress Next(LevelAddress address) = 0;
  // Decodes the record at `address`; false when there is none or it does not lie wholly inside its page.
  virtual bool Read(LevelAddress address, LevelCrossing& crossing) = 0;
  // In-place rewrites of fixed-size fields; false when the record or the index does not exist.
  virtual bool WriteHeader(LevelAddress address, uint32_t header) = 0;
  virtual bool WriteLink(LevelAddress address, int index, const LevelLink& link) = 0;
  virtual bool WriteManoeuvreWord(LevelAddress address, int word, uint32_t value) = 0;
  // The position of a crossing read from this level (by its node number, which in a rebuilt level is its index in
  // file order); false when the level has none for it.
  virtual bool Position(const LevelCrossing& crossing, float& x, float& y) = 0;

  // The address behind the last record.
  virtual LevelAddress EndAddress() const = 0;
  virtual uint32_t CrossingCount() const = 0;
  virtual uint32_t PageSize() const = 0;
  // First id given by the street optimisation of this level; 0xFFFFFFFF when it was not optimised.
  virtual uint32_t OptimisationStart() const = 0;
};

// The finishing stages over one level file, through its bounded record access: a record is decoded only when its
// computed layout lies wholly inside its page, so a corrupt level fails the stage instead of reading past a page.
class NetworkFile;
class NetworkFileLevel : public LevelRecords {
 public:
  explicit NetworkFileLevel(NetworkFile& file) : m_file(file) {}

  LevelAddress First() override;
  LevelAddress Next(LevelAddress address) override;
  bool Read(LevelAddress address, LevelCrossing& crossing) override;
  bool WriteHeader(LevelAddress address, uint32_t header) override;
  bool WriteLink(LevelAddress address, int index, const LevelLink& link) override;
  bool WriteManoeuvreWord(LevelAddress address, int word, uint32_t value) override;
  bool Position(const LevelCrossing& crossing, float& x, float& y) override;
  LevelAddress EndAddress() const override;
  uint32_t CrossingCount() const override;
  uint32_t PageSize() const override;
  uint32_t OptimisationStart() const override;

 private:
  NetworkFile& m_file;
};
