// The engine link over a retrieval engine, without an engine: nothing is available and no geometry or ends are
// found, while identifiers still go through the store's translation, read once per identifier; the ends a link gives
// by default. (Links over an opened engine are exercised where a base map is built, above this layer.)
#include "routing/network/engine_link.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(RetrievalEngineLink, WithoutEngineAnswersNothingButTranslates) {
  RetrievalEngineLink link(six::IntfPtr<RetrievalEngine::IRetrievalEngine>(),
                           [](int32_t id) { return id >= 1000 ? id - 1000 : id; });
  EXPECT_FALSE(link.IsAvailable());
  EnginePoints points = {{1.0f, 2.0f}};
  EXPECT_FALSE(link.Geometry(5, points));
  EXPECT_TRUE(points.empty()) << "a failed call leaves no stale points";
  EXPECT_EQ(link.TranslateId(1005), 5);
  EXPECT_EQ(link.TranslateId(-1), -1);

  RetrievalEngineLink untranslated(six::IntfPtr<RetrievalEngine::IRetrievalEngine>(), nullptr);
  EXPECT_EQ(untranslated.TranslateId(1005), 1005);
  EngineEnds ends;
  EXPECT_FALSE(link.Ends(5, ends));
}

// Every crossing of a piece, on every level, asks for the same identifier: the link reads the store's id tables
// once per identifier and answers the kept translation and chain after that.
TEST(RetrievalEngineLink, ReadsEachTranslationAndChainOnce) {
  int translations = 0;
  int chains = 0;
  RetrievalEngineLink link(
      six::IntfPtr<RetrievalEngine::IRetrievalEngine>(),
      [&translations](int32_t id) {
        ++translations;
        return id >= 1000 ? id - 1000 : id;
      },
      [&chains](int32_t id) {
        ++chains;
        return id >= 1000 ? std::vector<int32_t>{id - 1000, id - 999} : std::vector<int32_t>{};
      });
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(link.TranslateId(1005), 5);
    EXPECT_EQ(link.TranslateId(7), 7);
    EXPECT_EQ(link.Chain(1005), (std::vector<int32_t>{5, 6}));
    EXPECT_TRUE(link.Chain(7).empty());
  }
  EXPECT_EQ(translations, 2);
  EXPECT_EQ(chains, 2);
}

// The ends every crossing position is made of: a geometry's first and last point, none for fewer than two points.
TEST(EngineLink, EndsAreTheGeometrysFirstAndLastPoint) {
  struct Shapes final : EngineLink {
    int32_t TranslateId(int32_t id) override { return id; }
    bool IsAvailable() override { return true; }
    bool Geometry(int32_t id, EnginePoints& points) override {
      if (id == 1) points = {{1.0f, 2.0f}, {3.0f, 4.0f}, {5.0f, 6.0f}};
      else if (id == 2) points = {{7.0f, 8.0f}};
      else points.clear();
      return !points.empty();
    }
  } shapes;
  EngineEnds ends;
  ASSERT_TRUE(shapes.Ends(1, ends));
  EXPECT_EQ(ends.front, std::make_pair(1.0f, 2.0f));
  EXPECT_EQ(ends.back, std::make_pair(5.0f, 6.0f));
  EXPECT_FALSE(shapes.Ends(2, ends)) << "one point has no two ends";
  EXPECT_FALSE(shapes.Ends(3, ends));
}

}  // namespace
