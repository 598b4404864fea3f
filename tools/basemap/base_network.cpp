// The base map's network items and its profile file.
#include "tools/basemap/base_network.h"

#include <cmath>
#include <map>
#include <set>

#include "BasicComp/RetrievalEngine/Code/geo_point.h"
#include "BasicComp/RetrievalEngine/Code/map_units.h"
#include "desktop/compiler/memory_source.h"
#include "desktop/optimiser/level_records.h"
#include "desktop/optimiser/optimiser_job.h"
#include "desktop/optimiser/testing/item_table_importer.h"
#include "foundation/staged_folder.h"
#include "platform/kernel/files.h"
#include "routing/network/map_set.h"

namespace basemap {

namespace {

// Node numbers are 24 bits wide in the network's records.
constexpr uint32_t kNodeNumberCount = 1u << 24;

// The code range is inclusive at both ends. An object with fewer than two points is no road here,
// because a piece needs a first and a last point to give its two ends; the check also keeps
// front() and back() in BaseNetworkItems off an empty list.
bool IsNetworkRoad(const TownObject& object) {
  return object.object.code >= kFirstNetworkRoadCode && object.object.code <= kLastNetworkRoadCode &&
         object.object.points.size() >= 2;
}

// The engine answers shape points as floats of the stored map units; crossings must lie on them bit for bit.
GeoPoint EnginePoint(const IntPoint& point) { return GeoPoint{MapUnitsToDegrees(point.x), MapUnitsToDegrees(point.y)}; }

// Carries over just the toll, roundabout and slip-road bits, each tested on its own so that they
// combine; other street attributes are dropped, and a street with none of the three gets 0.
int32_t AttributeFlags(uint32_t street_attributes) {
  int32_t flags = 0;
  if ((street_attributes & kToll) != 0) flags |= kTollFlag;
  if ((street_attributes & kRoundabout) != 0) flags |= kRoundaboutFlag;
  if ((street_attributes & kSlipRoad) != 0) flags |= kSlipRoadFlag;
  return flags;
}

// Orders by x, then y, on the stored integer units. Two street ends therefore share a node only
// when both coordinates are equal; ends one unit apart become two unconnected nodes.
struct PointOrder {
  bool operator()(const IntPoint& a, const IntPoint& b) const { return a.x != b.x ? a.x < b.x : a.y < b.y; }
};

}  // namespace

// Fills `items` with the street pieces in model order, then the turn restrictions that name them
// by street id. Node numbers follow the first appearance of each end point, so the same model and
// ids give the same numbering. When it returns false, `items` may hold part of the pieces.
bool BaseNetworkItems(const TownModel& model, const std::vector<uint32_t>& level_zero_ids,
                      std::vector<SourceItem>& items, std::string* error) {
  items.clear();
  const std::vector<TownObject>& objects = model.Objects();
  std::map<IntPoint, int32_t, PointOrder> nodes;
  // The size is taken before the insertion, so the first point gets 0, the next new one 1, and so
  // on without gaps. For a point already present emplace changes nothing and the earlier number
  // comes back.
  auto node_of = [&nodes](const IntPoint& point) {
    const auto [entry, added] = nodes.emplace(point, static_cast<int32_t>(nodes.size()));
    (void)added;
    return entry->second;
  };
  // The result is 64 bits wide so that -1 can mean "no level-0 id" without colliding with an
  // unsigned 32-bit id.
  auto street_id = [&level_zero_ids](size_t index) -> int64_t {
    if (index >= level_zero_ids.size() || level_zero_ids[index] == MemorySource::kNoPosition) return -1;
    return level_zero_ids[index];
  };
  for (size_t index = 0; index < objects.size(); ++index) {
    const TownObject& object = objects[index];
    const int64_t id = street_id(index);
    // The skip comes before node_of is called, so a road that is left out uses up no node number.
    if (!IsNetworkRoad(object) || id < 0) continue;
    const std::vector<IntPoint>& points = object.object.points;
    SourceStreetPiece piece;
    piece.street_id = static_cast<int32_t>(id);
    piece.a = EnginePoint(points.front());
    piece.b = EnginePoint(points.back());
    piece.node_a = node_of(points.front());
    piece.node_b = node_of(points.back());
    // Numbers run from 0, so exactly 16777216 nodes still fit, the last being 16777215; one more
    // is refused.
    if (nodes.size() > kNodeNumberCount) {
      if (error != nullptr) *error = "the road network has more than 16777216 distinct street ends";
      return false;
    }
    // The length follows every shape point, not the straight line between the ends, and is rounded
    // once after the sum: three segments of 0.4 m give 1, where rounding each would give 0.
    double metres = 0.0;
    for (size_t i = 1; i < points.size(); ++i) {
      metres += GreatCircleDistance(EnginePoint(points[i - 1]), EnginePoint(points[i]));
    }
    piece.length = static_cast<int32_t>(std::lround(metres));
    piece.type = object.object.code;
    // The direction is the low two bits of the object word, 0 to 3: a word of 6 gives 2.
    piece.direction = static_cast<int32_t>(object.object.object_word & 3u);
    piece.attributes = AttributeFlags(object.street_attributes);
    piece.level_hint = 0;
    items.emplace_back(std::move(piece));
  }
  // The order from, via, to is kept, as it is the path the restriction describes: from 4, via 7,
  // to 9 becomes the street ids of objects 4, 7 and 9.
  for (const TownRestriction& restriction : model.Restrictions()) {
    std::vector<int32_t> ids;
    std::vector<uint32_t> pieces{restriction.from};
    pieces.insert(pieces.end(), restriction.via.begin(), restriction.via.end());
    pieces.push_back(restriction.to);
    bool complete = true;
    for (const uint32_t piece : pieces) {
      // The range test must stay first, since it guards the access to `objects`.
      const int64_t id = piece < objects.size() && IsNetworkRoad(objects[piece]) ? street_id(piece) : -1;
      if (id < 0) complete = false;
      ids.push_back(static_cast<int32_t>(id));
    }
    // One piece without an id drops the whole restriction; a list shortened by that piece would
    // describe a different manoeuvre.
    if (!complete) continue;
    // Kind 0: the restriction holds for every vehicle.
    items.emplace_back(restriction.only ? OptimiserValueList::Forced(0, std::move(ids))
                                        : OptimiserValueList::Prohibited(0, std::move(ids)));
  }
  return true;
}

bool WriteDefaultProfileFile(const std::string& path, std::string* error) {
  RoutingProfile profile;
  if (!profile.WriteBinary(path.c_str())) {
    if (error != nullptr) *error = "cannot write the routing profile " + path;
    return false;
  }
  return true;
}

// Turns the model into items, imports them as a network document in `kwa_folder`, then reopens the
// result and checks its level 0 against counts taken from the items beforehand. `summary` is reset
// first and filled step by step, so after a failure it holds what was known by then.
bool BuildBaseNetwork(const TownModel& model, const std::vector<uint32_t>& level_zero_ids,
                      const std::string& kwa_folder, BaseNetworkSummary& summary, std::string* error,
                      IExtendedProgressConsumer* progress, int32_t optsize_kb) {
  summary = BaseNetworkSummary{};
  std::vector<SourceItem> items;
  if (!BaseNetworkItems(model, level_zero_ids, items, error)) return false;
  // These tallies must be made before the import, because `items` is moved into the importer.
  std::set<int32_t> ends;
  std::map<uint32_t, bool> piece_loops;  // street id -> both ends at one place
  for (const SourceItem& item : items) {
    if (const auto* piece = std::get_if<SourceStreetPiece>(&item)) {
      ++summary.pieces;
      ends.insert(piece->node_a);
      ends.insert(piece->node_b);
      piece_loops[static_cast<uint32_t>(piece->street_id)] = piece->node_a == piece->node_b;
    }
  }
  // A network without streets has no level, and a description without levels is refused by its reader.
  if (summary.pieces == 0) {
    if (error != nullptr) *error = "the model has no road for the routing network in " + kwa_folder;
    return false;
  }
  // The network is written into the folder itself: a link at its name goes first (what it points at stays), so
  // the files never land outside.
  if (!StagedFolder::CreateOwnFolder(kwa_folder)) {
    if (error != nullptr) *error = "cannot create the network folder " + kwa_folder;
    return false;
  }
  ItemTableImporter importer(".net", "Road network", std::move(items));
  std::unique_ptr<OptimiserJob> job = OptimiserJobFactory(progress);
  // Starts from the job's own settings, so those not set below keep their values.
  OptimiserSettings settings = job->GetSettings();
  settings.concatenation_criterion = 3;
  settings.optimisation_on = 1;
  settings.optimisation_size_kb = optsize_kb;
  settings.page_size = 8192;
  settings.minimum_crossings = 128;
  settings.read_budget_cap_kb = kLevelReadBudgetCapKb;
  job->SetSettings(settings);
  const std::string document = kwa_folder + "/" + kBaseNetworkDocument;
  const bool imported = job->Import(document, importer, settings.page_size, settings.concatenation_criterion);
  // Taken before the result is tested, so a failed import reports its message total too.
  summary.messages = job->Messages().Total();
  if (!imported) {
    if (error != nullptr) {
      *error = "the road network import failed";
      // Appends each message that occurred with its count, as in ", <text> x3".
      for (size_t code = 0; code < kOptimiserMessageCount; ++code) {
        const auto message = static_cast<OptimiserMessage>(code);
        const size_t count = job->Messages().Count(message);
        if (count > 0) *error += std::string(", ") + OptimiserMessageText(message) + " x" + std::to_string(count);
      }
    }
    return false;
  }
  const RestrictionSet& restrictions = job->LastLoad().restrictions;
  summary.turn_pairs = static_cast<uint32_t>(restrictions.TurnPairs().size());
  summary.forced_units = static_cast<uint32_t>(restrictions.Forced().size());
  summary.extended_prohibitions = static_cast<uint32_t>(restrictions.ExtendedProhibitions().size());

  // The network is read back as the routing side will read it.
  const MapSetHandle network = MapSet::Current().Open(job->CurrentDocument(), EngineHandle());
  if (!network) {
    if (error != nullptr) *error = "the road network " + job->CurrentDocument() + " does not open";
    return false;
  }
  summary.levels = network->GetPartCount();
  for (uint16_t part = 0; part < summary.levels; ++part) summary.crossings.push_back(network->GetCrossingCount(part));
  // Each distinct street end must be one crossing of level 0. The test for no levels comes first
  // because crossings[0] does not exist then.
  if (summary.levels == 0 || summary.crossings[0] != ends.size()) {
    if (error != nullptr) {
      *error = "level 0 of the road network has " + std::to_string(summary.levels == 0 ? 0 : summary.crossings[0]) +
               " crossings for " + std::to_string(ends.size()) + " distinct street ends";
    }
    return false;
  }
  // Every street id in two link entries of level 0, one at each end; a closed loop may keep only one, because the
  // merge thins equal ids that sort next to each other.
  std::map<uint32_t, uint32_t> entries;
  NetworkFileLevel level_zero(*network->PartAt(0));
  for (LevelAddress at = level_zero.First(); at != kNoLevelAddress; at = level_zero.Next(at)) {
    LevelCrossing crossing;
    if (!level_zero.Read(at, crossing)) {
      if (error != nullptr) *error = "level 0 of the road network cannot be read";
      return false;
    }
    for (const LevelLink& link : crossing.links) ++entries[link.street_id];
  }
  for (const auto& [id, loop] : piece_loops) {
    const uint32_t count = entries.count(id) != 0 ? entries[id] : 0;
    // An ordinary piece passes with exactly 2 entries, a loop with 1 or 2; an id that is absent
    // counts 0 and fails either way.
    if (count == 2 || (loop && count == 1)) continue;
    if (error != nullptr) {
      *error = "street " + std::to_string(id) + " has " + std::to_string(count) + " link entries in level 0";
    }
    return false;
  }
  // The profile comes last, so it is written only for a network that passed the checks.
  return WriteDefaultProfileFile(kwa_folder + "/" + kProfileFileName, error);
}

}  // namespace basemap
