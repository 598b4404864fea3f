// A route given by a test for the junction analysis: items with shapes, the branches at the junction where each
// item begins, and map objects by element id. The cursor behaves as the route cursor does (shapes of route links
// up to the current one and of the current junction's branches; a zeroed item when not valid).
#pragma once

#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "handheld/guidance/street_item.h"
#include "routing/access/route_cursor.h"

namespace guidance_test {

struct ScriptedStep {
  RouteItem item;                   // with its shape
  std::vector<RouteItem> first;     // branches the vehicle may take where the item begins
  std::vector<RouteItem> second;
};

using ScriptedSteps = std::shared_ptr<const std::vector<ScriptedStep>>;

class ScriptedCursor final : public RouteCursor {
 public:
  ScriptedCursor(ScriptedSteps steps, int32_t index)
      : RouteCursor(RouteCalculatorPtr(), CalculatedRoutePtr(), RouteEnginePtr(), 1, false),
        m_steps(std::move(steps)),
        m_at(index) {}

  bool Next() override {
    if (m_at < Count()) ++m_at;
    return IsValid();
  }
  bool Previous() override {
    if (m_at >= 0) --m_at;
    return IsValid();
  }
  const RouteItem& Current() const override {
    static const RouteItem kZero = [] {
      RouteItem zero;
      zero.link_id = 0;
      return zero;
    }();
    return IsValid() ? (*m_steps)[static_cast<size_t>(m_at)].item : kZero;
  }
  bool IsValid() const override { return m_at >= 0 && m_at < Count(); }
  int32_t Index() const override { return m_at; }
  void GetBranches(std::vector<RouteItem>& first, std::vector<RouteItem>& second) override {
    first.clear();
    second.clear();
    if (!IsValid()) return;
    first = (*m_steps)[static_cast<size_t>(m_at)].first;
    second = (*m_steps)[static_cast<size_t>(m_at)].second;
  }
  bool GetLinkShape(const RouteItem& link, std::vector<GeoPoint>& shape) const override {
    if (!IsValid()) return false;
    for (int32_t i = m_at; i >= 0; --i) {
      const RouteItem& item = (*m_steps)[static_cast<size_t>(i)].item;
      if (item.link_id == link.link_id && item.start.x == link.start.x && item.start.y == link.start.y) {
        shape = item.shape;
        return true;
      }
    }
    for (const auto* list : {&(*m_steps)[static_cast<size_t>(m_at)].first, &(*m_steps)[static_cast<size_t>(m_at)].second}) {
      for (const RouteItem& branch : *list) {
        if (branch.link_id == link.link_id && branch.start.x == link.start.x && branch.start.y == link.start.y) {
          shape = branch.shape;
          return true;
        }
      }
    }
    return false;
  }
  RouteCursorPtr Rewind() const override { return RouteCursorPtr(new ScriptedCursor(m_steps, 0)); }
  RouteCursorPtr Clone() const override { return RouteCursorPtr(new ScriptedCursor(m_steps, m_at)); }

 private:
  int32_t Count() const { return static_cast<int32_t>(m_steps->size()); }
  ScriptedSteps m_steps;
  int32_t m_at;
};

class TableObjects final : public guidance::StreetObjectSource {
 public:
  std::map<int32_t, guidance::StreetObject> objects;
  std::map<int32_t, std::vector<guidance::Signpost>> signposts;
  std::u16string intersection_name;
  std::vector<int32_t> street_elements;  // the pieces of every named street asked for

  guidance::StreetObject Object(int32_t id) override {
    auto found = objects.find(id);
    return found == objects.end() ? guidance::StreetObject() : found->second;
  }
  std::vector<guidance::Signpost> Signposts(int32_t id) override {
    auto found = signposts.find(id);
    return found == signposts.end() ? std::vector<guidance::Signpost>() : found->second;
  }
  std::u16string IntersectionObjectName(const DegreeRect&) override { return intersection_name; }
  std::vector<int32_t> StreetElements(int32_t, const std::u16string&) override { return street_elements; }
  std::u16string SecondaryText(int32_t) override { return {}; }
};

}  // namespace guidance_test
