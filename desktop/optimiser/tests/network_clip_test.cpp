// The clip carries the restrictions of level 0 over: a network imported with turn pairs, forced and prohibited
// manoeuvres and direction entries, clipped by a rectangle, holds the same rules at the same crossings.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>

#include "desktop/optimiser/optimiser_job.h"
#include "desktop/optimiser/testing/item_table_importer.h"
#include "platform/testing/temp_folder.h"
#include "routing/network/map_set.h"
#include "routing/network/network_element.h"
#include "routing/network/network_record.h"
#include "routing/network/tests/support/files_engine_link.h"

namespace {

GeoPoint Corner(int32_t corner) {
  return GeoPoint{8.0f + 0.001f * static_cast<float>(corner % 10), 49.0f + 0.001f * static_cast<float>(corner / 10)};
}

// A street piece between two numbered corners of a grid with 0.001 degrees between corners.
SourceStreetPiece Piece(int32_t id, int32_t from, int32_t to, int32_t direction = 0) {
  SourceStreetPiece piece;
  piece.street_id = id;
  piece.node_a = from;
  piece.node_b = to;
  piece.a = Corner(from);
  piece.b = Corner(to);
  piece.length = 73;
  piece.type = 1070;
  piece.direction = direction;
  return piece;
}

struct Street {
  int32_t id, from, to;
};

// A crossing named by the street ids of its links, so that two networks can be compared whatever their addresses
// and link orders.
std::string CrossingName(const std::vector<int32_t>& ids) {
  std::vector<int32_t> sorted = ids;
  std::sort(sorted.begin(), sorted.end());
  std::ostringstream name;
  for (const int32_t id : sorted) name << id << '.';
  return name.str();
}

// Every rule of level 0, one line each, with street ids in place of link indices: turn pairs, forced (A) and
// prohibited (B) manoeuvres followed back over their steps, blocked passages (C) and direction entries (D).
std::multiset<std::string> Rules(const RoadNetworkStore& store) {
  std::multiset<std::string> rules;
  struct Copied {
    std::vector<int32_t> ids;
    std::vector<ElementId> targets;
  };
  const auto copy = [&store](const ElementRef& at) {
    Copied copied;
    const ElementPtr element = store.GetElement(at);
    if (!element || !element->IsValid()) return copied;
    const NetworkRecord record = element->Handle().Record();
    for (uint32_t i = 0; i < element->GetLinkCount(); ++i) {
      copied.ids.push_back(record.ItemAt(i));
      copied.targets.push_back(record.LinkAt(i).target);
    }
    return copied;
  };
  for (ElementPtr node = store.GetElementsInRect(store.GetPartInfo(0), 0); node && node->IsValid(); node->Next()) {
    const Copied here = copy(node->GetRef());
    const std::string name = CrossingName(here.ids);
    const NetworkRecord record = node->Handle().Record();
    std::vector<std::string> lines;
    // The last turn byte is the writer's closing 0 -> 0.
    for (uint32_t t = 0; t + 1 < record.TurnCount(); ++t) {
      const uint8_t turn = record.TurnAt(t);
      lines.push_back("turn " + std::to_string(here.ids.at(turn & 0xF)) + ">" + std::to_string(here.ids.at(turn >> 4)));
    }
    struct Item {
      char list;
      uint32_t selector;
      std::vector<uint32_t> steps;
    };
    std::vector<Item> items;
    for (const char list : {'A', 'B'}) {
      ElementRecordView view = list == 'A' ? record.ListA() : record.ListB();
      ManoeuvreItem item;
      while (view.Next(item)) {
        Item copied{list, item.VehicleSelector(), {}};
        for (uint32_t e = 0; e < item.ElementCount(); ++e) copied.steps.push_back(item.ElementNibble(e));
        items.push_back(copied);
      }
    }
    for (const char list : {'C', 'D'}) {
      LinkRuleListView view = list == 'C' ? LinkRuleListView(record.ListC()) : LinkRuleListView(record.ListD());
      LinkRuleVisit visit;
      while (view.Next(visit)) {
        lines.push_back(std::string(1, list) + " " + std::to_string(here.ids.at(visit.link_index)) + " code " +
                        std::to_string(visit.code) + " type " + std::to_string(visit.vehicle_type));
      }
    }
    for (const Item& item : items) {
      std::string line = std::string(1, item.list) + " type " + std::to_string(item.selector) + ":";
      line += " " + std::to_string(here.ids.at(item.steps.at(0)));
      Copied at = here;
      uint32_t index = item.steps.at(1);
      for (size_t e = 1; e < item.steps.size(); ++e) {
        index = item.steps[e];
        if (index >= at.ids.size()) {
          line += " ?";
          break;
        }
        line += " " + std::to_string(at.ids[index]);
        at = copy(ElementRef{at.targets[index], -1, 0});
      }
      lines.push_back(line);
    }
    for (const std::string& line : lines) rules.insert(name + " " + line);
  }
  return rules;
}

TEST(NetworkClip, CarriesTheRestrictionsOfLevelZero) {
  // A grid of 3 x 3 corners (0-2, 10-12, 20-22). Forced: 8, 10, 12 (0 to 10 to 11 to 12); prohibited: 2, 6, 16
  // (0 to 1 to 11 to 21) for one class; the turn 4 to 14 at corner 2; street 22 has a direction entry for one
  // class and runs one way from 21 to 22, so the entry's sense differs at its two ends.
  const Street streets[] = {{2, 0, 1},   {4, 1, 2},    {6, 1, 11},   {8, 0, 10},   {10, 10, 11}, {12, 11, 12},
                            {14, 2, 12}, {16, 11, 21}, {18, 10, 20}, {20, 20, 21}, {22, 21, 22}, {24, 12, 22}};
  std::vector<SourceItem> items;
  network_test::TableLinkHandle geometry;
  for (const Street& street : streets) {
    SourceStreetPiece piece = Piece(street.id, street.from, street.to, street.id == 22 ? 1 : 0);
    if (street.id == 22) piece.directions.push_back(SourceDirectionEntry{16, 22});
    items.push_back(piece);
    geometry.link->geometries[street.id] = {{piece.a.x, piece.a.y}, {piece.b.x, piece.b.y}};
  }
  items.push_back(OptimiserValueList::Forced(12, {8, 10, 12}));
  items.push_back(OptimiserValueList::Prohibited(15, {2, 6, 16}));
  items.push_back(SourceOther{});
  items.push_back(OptimiserValueList::Prohibited(0, {4, 14}));
  items.push_back(SourceOther{});

  platform::testing::TempFolder base("network_clip_base");
  ItemTableImporter importer(".net", "Test network", items);
  ASSERT_TRUE(OptimiserJobFactory()->Import(base.Path() + "/town.net", importer, 8192, 3));
  const MapSetHandle source = MapSet::Current().Open(base.Path() + "/town.rd", geometry.ptr);
  ASSERT_TRUE(source);
  const std::multiset<std::string> base_rules = Rules(*source);
  // Each kind of rule is there to be carried.
  for (const char* kind : {" turn ", " A ", " B ", " D "}) {
    EXPECT_TRUE(std::any_of(base_rules.begin(), base_rules.end(),
                            [kind](const std::string& line) { return line.find(kind) != std::string::npos; }))
        << kind;
  }

  struct Case {
    const char* what;
    DegreeRect rect;
    bool all;  // every rule of the base; else only those of corner 11, the one crossing inside with rules
  };
  const Case cases[] = {
      {"the whole grid", DegreeRect{7.9995f, 48.9995f, 8.0025f, 49.0025f}, true},
      // Corners 0, 1, 10 and 11: the turn at corner 2 and the direction entries at 21 and 22 lie outside.
      {"the south-west square", DegreeRect{7.9995f, 48.9995f, 8.0015f, 49.0015f}, false},
  };
  for (const Case& c : cases) {
    platform::testing::TempFolder output("network_clip_output");
    auto job = OptimiserJobFactory();
    // The clip keeps the street ids, so the source's geometry places the output's crossings too.
    job->SetMapSetOpener([&geometry](const std::string& description, const EngineHandle&) {
      return MapSet::Current().Open(description, geometry.ptr);
    });
    const MapSetHandle clipped = job->Run(source, output.Path() + "/clip.rd", {c.rect});
    ASSERT_TRUE(clipped) << c.what;
    std::multiset<std::string> expected;
    for (const std::string& line : base_rules) {
      if (c.all || line.rfind("6.10.12.16. ", 0) == 0) expected.insert(line);
    }
    EXPECT_EQ(Rules(*clipped), expected) << c.what;
  }
}

}  // namespace
