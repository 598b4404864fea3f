// The route cursor's indexed shape look-up answers as its search back along the route does, at every junction of
// fixture routes: every route link (those ahead of the cursor included, which neither finds), every branch, and a
// branch's link from another start point. The start turn's route holds one link twice, from its two ends.
// Runs on the junction fixtures (GUIDANCE_JUNCTION_FIXTURES), in the handheld builds.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tools/guidecli/guide_session.h"

namespace {

bool RouteOf(const std::string& fixture, const std::string& route, guidecli::Session& session) {
  std::ifstream in(fixture + "/routes/" + route + ".args");
  std::string line;
  std::getline(in, line);
  GeoPoint from{}, to{};
  float heading = 0.0f;
  const int read = std::sscanf(line.c_str(), "--from %f,%f --to %f,%f --heading %f", &from.x, &from.y, &to.x, &to.y,
                               &heading);
  if (read < 4) return false;
  std::optional<double> vehicle;
  if (read == 5) vehicle = heading;
  return guidecli::OpenAndRoute(fixture, from, to, vehicle, session).empty();
}

TEST(IndexedLinkShape, AnswersAsTheSearchBackAlongTheRoute) {
  const struct {
    const char* fixture;
    const char* route;
  } routes[] = {{"block", "start_turn"}, {"divided_road", "left"}, {"roundabout", "third_exit"}};
  for (const auto& [fixture, name] : routes) {
    SCOPED_TRACE(std::string(fixture) + " " + name);
    guidecli::Session session;
    ASSERT_TRUE(RouteOf(std::string(GUIDANCE_JUNCTION_FIXTURES) + "/" + fixture, name, session));
    std::vector<RouteItem> items;
    for (RouteCursorPtr walk = session.route.route->Rewind(); walk && walk->IsValid(); walk->Next()) {
      items.push_back(walk->Current());
    }
    ASSERT_GE(items.size(), 3u);
    size_t branches_seen = 0;
    for (RouteCursorPtr cursor = session.route.route->Rewind(); cursor && cursor->IsValid(); cursor->Next()) {
      std::vector<RouteItem> first, second, asked = items;
      cursor->GetBranches(first, second);
      asked.insert(asked.end(), first.begin(), first.end());
      asked.insert(asked.end(), second.begin(), second.end());
      branches_seen += first.size() + second.size();
      if (!first.empty()) {
        RouteItem elsewhere = first.front();
        elsewhere.start.x += 0.001f;
        asked.push_back(elsewhere);
      }
      for (const RouteItem& link : asked) {
        std::vector<GeoPoint> searched, indexed;
        const bool found = cursor->GetLinkShape(link, searched);
        EXPECT_EQ(cursor->GetLinkShapeIndexed(link, indexed), found)
            << "link " << link.link_id << " at item " << cursor->Index();
        EXPECT_EQ(indexed, searched) << "link " << link.link_id << " at item " << cursor->Index();
      }
    }
    EXPECT_GT(branches_seen, 0u);
  }
}

}  // namespace
