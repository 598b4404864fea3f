// A table-driven engine link for the network tests: geometries and id translations come from maps the test
// fills, and each call is counted, so a test can show which identifiers a computation asked for.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "routing/network/engine_link.h"

namespace network_test {

class TableEngineLink final : public EngineLink {
 public:
  // Not available: IsAvailable answers false and Geometry finds nothing.
  bool available = true;
  // Source geometry by source identifier.
  std::map<int32_t, EnginePoints> geometries;
  // Translations; an identifier not listed comes back unchanged.
  std::map<int32_t, int32_t> translations;
  // Every identifier Geometry was asked for, in order.
  std::vector<int32_t> asked;

  int32_t TranslateId(int32_t id) override {
    const auto found = translations.find(id);
    return found == translations.end() ? id : found->second;
  }
  bool IsAvailable() override { return available; }
  bool Geometry(int32_t id, EnginePoints& points) override {
    asked.push_back(id);
    points.clear();
    if (!available) return false;
    const auto found = geometries.find(id);
    if (found == geometries.end()) return false;
    points = found->second;
    return true;
  }
};

// A counted table link: `ptr` is what the network files and the store take, `link` the same object for the test
// to fill and inspect (alive while `ptr` or a copy of it is).
struct TableLinkHandle {
  TableEngineLink* link = new TableEngineLink;
  EngineLinkPtr ptr{link};
};

}  // namespace network_test
