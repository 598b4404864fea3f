// The desktop build's network files throw when a page cannot be read; the leg turns that into code 12 and the
// calculator stays usable.
#include <gtest/gtest.h>

#include <filesystem>

#include "routing/calculation/route_calculator.h"
#include "routing/calculation/tests/support/calc_test_network.h"

namespace {

using calc_test::AtPoint;

class PageFailureTest : public calc_test::CalcFixture {
 protected:
  calc_test::GridLevel m_grid{20, 20, 200.0f};
};

TEST_F(PageFailureTest, PageFileCutShortGivesAnInputOutputCode) {
  ASSERT_NO_FATAL_FAILURE(AddChangedLevel(m_grid.Level(), {}, 4));
  RouteCalculatorPtr calculator = NewCalculator();
  const RoutePosition start = AtPoint(m_grid.Position(0, 0));
  const RoutePosition destination = AtPoint(m_grid.Position(19, 19));
  ASSERT_EQ(calculator->Calculate(start, destination, RouteRequestFlags{}), RouteCode::kRouteFound);
  // Only the first two pages remain; the cache of 4 KB must read the others again.
  std::filesystem::resize_file(m_folder.Path() + "/level0.kwa", 2 * m_grid.Level().PageSize());
  EXPECT_EQ(calculator->Calculate(AtPoint(m_grid.Position(1, 0)), destination, RouteRequestFlags{}),
            RouteCode::kNetworkIoError);
  EXPECT_EQ(calculator->GetLength(), -1.0f);
  EXPECT_TRUE(calculator->GetResult(-1, true)->list.items.empty());
}

}  // namespace
