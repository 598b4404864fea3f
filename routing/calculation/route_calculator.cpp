#include "routing/calculation/route_calculator.h"

#include <cfloat>

const char* RouteCodeText(int32_t code) {
  for (const RouteCodeInfo& row : kRouteCodeTable) {
    if (static_cast<int32_t>(row.code) == code) return row.text;
  }
  return "unknown route code";
}

void CalculatedRoute::ResetFilledFlags() {
  m_filled_count = list.items.size();
  m_filled.reset(m_filled_count == 0 ? nullptr : new std::atomic<uint8_t>[m_filled_count]);
  for (size_t i = 0; i < m_filled_count; ++i) m_filled[i].store(0, std::memory_order_relaxed);
}

// The search is being built: until it lands, no calculator is made.
RouteCalculatorPtr CreateRouteCalculator() { return RouteCalculatorPtr(); }

const RouteSearchStatistics* GetRouteStatistics(const RouteCalculator&) { return nullptr; }
void SetLabelBudgetDivisorForTests(RouteCalculator&, uint32_t) {}
float CalculatorLinkCost(RouteCalculator&, const NetworkCursor&, bool) { return FLT_MAX; }
float CalculatorLinkSpeed(RouteCalculator&, const NetworkCursor&, bool, bool) { return 0.0f; }
float CalculatorPartCost(RouteCalculator&, const NetworkCursor&, bool, float) { return 0.0f; }
void SetMarksEnabledForTests(RouteCalculator&, bool) {}
