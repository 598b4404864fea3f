// Loading of a source network's items into the levels of the network being built: each street is checked, sorted
// into the levels it belongs to and handed to the level writer as a link pair; the restrictions go to the
// RestrictionSet. The import runs it between opening its coordinate files and the finishing pass.
#pragma once

#include <array>
#include <cstdint>

#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "desktop/optimiser/network_importer.h"
#include "desktop/optimiser/optimiser_messages.h"
#include "desktop/optimiser/restriction_set.h"
#include "foundation/progress_consumer.h"

// One street as a level receives it: network class and network direction code already derived.
struct LinkValues {
  GeoPoint a;
  GeoPoint b;
  float length = 0.0f;  // metres
  int network_class = 0;
  int32_t street_id = 0;
  int32_t direction = 0;  // network coding: 2 both ways, 1 and 3 one way, 0 none
  int32_t value_a = 0;
  int32_t value_b = 0;
  int32_t node_a = 0;
  int32_t node_b = 0;
  int32_t attributes = 0;
};

// Where the loaded streets go: the level files of the build (or a recorder in tests).
class LevelWriter {
 public:
  virtual ~LevelWriter() = default;
  // Opens level `level` when it is not open yet; false when its file cannot be made.
  virtual bool OpenLevel(int level) = 0;
  // Writes one street into an open level as a link pair; false when the level cannot take it.
  virtual bool AddLink(int level, const LinkValues& link) = 0;
};

// Node numbers index the crossings of a level in 24 bits.
constexpr int32_t kNodeNumberLimit = 1 << 24;
// How often the load asks whether to cancel, in items.
constexpr int kItemsPerCancelPoll = 200;

struct LoadResult {
  RestrictionSet restrictions;
  // Widened by 0.00001 degrees on every side after the last item.
  DegreeRect bounds;
  bool attributes_seen = false;
  int32_t highest_street_id = 0;
  std::array<uint32_t, kNetworkLevels> streets_per_level{};
  uint32_t streets_added = 0;  // a street counts once per level, a street piece once
};

// Loads every item of `source`. False on a cancel, a level that cannot be opened or written, or an item that fails
// its checks (a type without a class, a point that is not finite, a negative length, a node number outside 24
// bits); the message says which.
bool LoadNetworkItems(SourceNetwork& source, LevelWriter& levels, IExtendedProgressConsumer* progress,
                      OptimiserMessages& messages, LoadResult& result);
