#include "routing/calculation/route_calculator.h"

#include <cfloat>
#include <new>

#include "routing/calculation/route_search.h"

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

RouteCalculatorPtr CreateRouteCalculator() {
  auto* calculator = new (std::nothrow) RouteCalculatorImpl;
  if (calculator == nullptr) return RouteCalculatorPtr();
  return RouteCalculatorPtr(calculator);
}

namespace {
RouteCalculatorImpl* Own(RouteCalculator& calculator) { return dynamic_cast<RouteCalculatorImpl*>(&calculator); }
}  // namespace

uint32_t LinkPieceCounts::Pieces(const RoadNetworkStore& store, int32_t id) {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    const auto known = m_pieces.find(id);
    if (known != m_pieces.end()) return known->second;
  }
  const size_t chain = store.ReadChain(id).size();
  const auto pieces = static_cast<uint32_t>(chain == 0 ? 1 : chain > UINT32_MAX ? UINT32_MAX : chain);
  std::lock_guard<std::mutex> guard(m_mutex);
  m_pieces.emplace(id, pieces);
  return pieces;
}

void ShareLinkPieceCounts(RouteCalculator& calculator, const LinkPieceCountsPtr& counts) {
  if (RouteCalculatorImpl* own = Own(calculator); own != nullptr && counts) own->SetLinkPieceCounts(counts);
}

const RouteSearchStatistics* GetRouteStatistics(const RouteCalculator& calculator) {
  const auto* own = dynamic_cast<const RouteCalculatorImpl*>(&calculator);
  return own != nullptr ? &own->Statistics() : nullptr;
}

void SetLabelBudgetDivisorForTests(RouteCalculator& calculator, uint32_t divisor) {
  if (RouteCalculatorImpl* own = Own(calculator)) own->SetBudgetDivisor(divisor);
}

float CalculatorLinkCost(RouteCalculator& calculator, const NetworkCursor& cursor, bool forward) {
  RouteCalculatorImpl* own = Own(calculator);
  return own != nullptr ? own->LinkCost(cursor, forward) : FLT_MAX;
}

float CalculatorLinkSpeed(RouteCalculator& calculator, const NetworkCursor& cursor, bool forward, bool apply_factor) {
  RouteCalculatorImpl* own = Own(calculator);
  return own != nullptr ? own->LinkSpeed(cursor, forward, apply_factor) : 0.0f;
}

float CalculatorPartCost(RouteCalculator& calculator, const NetworkCursor& cursor, bool forward, float metres) {
  RouteCalculatorImpl* own = Own(calculator);
  return own != nullptr ? own->PartCost(own->LinkSpeed(cursor, forward, true), metres) : 0.0f;
}

void SetMarksEnabledForTests(RouteCalculator& calculator, bool enabled) {
  if (RouteCalculatorImpl* own = Own(calculator)) own->SetMarksEnabled(enabled);
}
