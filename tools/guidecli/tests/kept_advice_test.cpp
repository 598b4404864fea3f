// An advice kept across a second route calculation on the same routing module still reads its own route: the
// advice's junction cursor holds its route's item list, which the next calculation must neither free nor replace.
// Runs on the crossroads junction fixture (GUIDANCE_JUNCTION_FIXTURES), in the handheld builds.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/codepage.h"
#include "tools/guidecli/guide_session.h"

namespace {

struct Ends {
  GeoPoint from;
  GeoPoint to;
};

Ends RouteEnds(const std::string& fixture, const std::string& route) {
  std::ifstream in(fixture + "/routes/" + route + ".args");
  std::string line;
  std::getline(in, line);
  Ends ends{};
  EXPECT_EQ(std::sscanf(line.c_str(), "--from %f,%f --to %f,%f", &ends.from.x, &ends.from.y, &ends.to.x, &ends.to.y), 4)
      << line;
  return ends;
}

// The link ids of every item of the route a cursor walks.
std::vector<int32_t> LinkIds(const RouteCursorPtr& cursor) {
  std::vector<int32_t> ids;
  for (RouteCursorPtr walk = cursor->Rewind(); walk && walk->IsValid(); walk->Next()) ids.push_back(walk->Current().link_id);
  return ids;
}

TEST(KeptAdvice, ReadsItsOwnRouteAfterASecondCalculation) {
  const std::string fixture = std::string(GUIDANCE_JUNCTION_FIXTURES) + "/crossroads";
  const Ends right = RouteEnds(fixture, "right");
  const Ends straight = RouteEnds(fixture, "straight");
  guidecli::Session session;
  ASSERT_EQ(guidecli::OpenAndRoute(fixture, right.from, right.to, std::nullopt, session), "");
  const std::vector<int32_t> first_route = LinkIds(session.route.route);
  ASSERT_GE(first_route.size(), 2u);

  guidance::GuidanceSettings settings;
  guidance::AdvisorPtr advisor = guidance::CreateAdvisorHolder(
      session.interface, session.route, platform::Utf8ToUtf16(std::string(GUIDANCE_CONFIG_DIR)), settings);
  ASSERT_TRUE(advisor);
  guidance::AdvicePtr advice = advisor->BuildAdvices();
  ASSERT_TRUE(advice && advice->HasContent());
  const RouteCursorPtr kept = advice->Current().junction_cursor;
  ASSERT_TRUE(kept && kept->IsValid());
  const int32_t kept_link = kept->Current().link_id;
  std::vector<GeoPoint> kept_shape;
  ASSERT_TRUE(kept->GetLinkShape(kept->Current(), kept_shape));

  // The second calculation on the same module; the first result is dropped, the advisor with it.
  advisor = guidance::AdvisorPtr();
  PositionQueryPtr start = session.module->CreatePositionQueryForPoint(straight.from, -1);
  PositionQueryPtr destination = session.module->CreatePositionQueryForPoint(straight.to, -1);
  session.route = session.module->CalculateRouteEx(start, destination, nullptr);
  ASSERT_EQ(session.route.kind, RouteResultKind::kFound);
  ASSERT_NE(LinkIds(session.route.route), first_route);

  EXPECT_EQ(kept->Current().link_id, kept_link);
  EXPECT_EQ(LinkIds(kept), first_route);
  std::vector<GeoPoint> shape;
  ASSERT_TRUE(kept->GetLinkShape(kept->Current(), shape));
  EXPECT_EQ(shape, kept_shape);
  // The advice itself is still the first route's turn to the right (straight on would give none).
  EXPECT_EQ(platform::Utf16ToUtf8(advice->Current().junction_kind.Text()), "Geometric_Setting_3");
  EXPECT_NE(platform::Utf16ToUtf8(advice->CreateSpokenAdvice()->GetText()).find("Turn"), std::string::npos);
}

}  // namespace
