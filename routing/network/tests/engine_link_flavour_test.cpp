// The engine link over a retrieval engine, without an engine: nothing is available and no geometry is found, while
// identifiers still go through the store's translation. (Links over an opened engine are exercised where a base
// map is built, above this layer.)
#include "routing/network/engine_link.h"

#include <gtest/gtest.h>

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
}

}  // namespace
