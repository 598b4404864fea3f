#include "routing/network/network_rect_iterator.h"

#include <cmath>

#include "BasicComp/RetrievalEngine/Code/geodesy.h"
#include "routing/network/network_file.h"

namespace {

bool InsideClosed(const IntRect& box, int32_t x, int32_t y) {
  return x >= box.x1 && x <= box.x2 && y >= box.y1 && y <= box.y2;
}

bool InsideClosed(const DegreeRect& box, GeoPoint p) {
  return p.x >= box.x1 && p.x <= box.x2 && p.y >= box.y1 && p.y <= box.y2;
}

}  // namespace

void NetworkRectIterator::Start(const DegreeRect& query, NetworkFile* file, ElementId start) {
  m_query = query;
  m_leaves.clear();
  m_leaf = 0;
  m_evaluated = 0;
  Attach(file, start);
  if (file == nullptr || file->EndId() == ElementId{0, 0}) {
    ClearRecord();
    return;
  }
  const ElementId end = file->EndId();
  // A leaf on the end page may still hold records before the end offset; pages after it hold none.
  m_leaves = CandidateLeaves(file->IndexTree(), query, file->Bounds(), end.page).leaves;
  if (m_leaves.empty()) {
    ClearRecord();
    return;
  }
  SetUpLeaf();
  if (HasRecord() && InsideClosed(m_query, m_file->Position(m_position))) return;
  Scan();
}

void NetworkRectIterator::SetUpLeaf() {
  const IndexLeaf& leaf = m_leaves[m_leaf];
  MoveTo(ElementId{leaf.page, 0});
  m_limit = m_leaf + 1 < m_leaves.size() ? ElementId{m_leaves[m_leaf + 1].page, 0} : m_file->EndId();
  m_leaf_box = leaf.cell.ToMapUnits();
  m_entered = false;
}

bool NetworkRectIterator::NextLeaf() {
  m_evaluated = 0;
  if (m_leaf + 1 >= m_leaves.size()) {
    m_leaf = m_leaves.size();
    ClearRecord();
    return false;
  }
  ++m_leaf;
  SetUpLeaf();
  return true;
}

void NetworkRectIterator::Advance() {
  const ElementId before = m_position;
  // The step from the record held, whose size was checked when it was taken (a level opened for reading does not
  // lay it out again).
  const uint8_t* next = HasRecord() ? m_file->NextRecord(m_position, RecordData(), Layout().size)
                                    : m_file->NextRecord(m_position);
  // A walk that does not move forward (a corrupt record) ends the cell instead of looping.
  if (!(before < m_position)) {
    ClearRecord();
    return;
  }
  LoadRecordAt(m_position.offset < m_file->PageSize() ? next : nullptr);
}

void NetworkRectIterator::Next() {
  if (!HasRecord()) return;
  Advance();
  Scan();
}

void NetworkRectIterator::Scan() {
  for (;;) {
    if (m_leaf >= m_leaves.size()) {
      ClearRecord();
      return;
    }
    if (!HasRecord() || !(m_position < m_limit)) {
      if (!NextLeaf()) return;
      continue;
    }
    ++m_evaluated;
    const GeoPoint point = m_file->Position(m_position);
    const int32_t x = DegreesToMapUnits(point.x);
    const int32_t y = DegreesToMapUnits(point.y);
    if (!m_entered) {
      if (InsideClosed(m_leaf_box, x, y)) m_entered = true;
      // The scan crossed into a later page without meeting the cell: its records are not here.
      if (m_leaves[m_leaf].page < m_position.page) {
        if (!NextLeaf()) return;
        continue;
      }
    }
    if (InsideClosed(m_query, point)) return;
    if (m_entered && !InsideClosed(m_leaf_box, x, y)) {
      // The cell's records have ended.
      if (!NextLeaf()) return;
      continue;
    }
    Advance();
  }
}

ElementId FindNearestRecord(NetworkFile& file, GeoPoint& point, float radius, int32_t wanted_id) {
  const DegreeRect box = MetricBox(point, radius);
  ElementId best = ElementId::None();
  GeoPoint best_position;
  double bound = radius;
  NetworkRectIterator walk;
  for (walk.Start(box, &file); walk.HasRecord(); walk.Next()) {
    if (wanted_id != -1) {
      // Read before the position: computing it may fetch other pages and move this record's page.
      const NetworkRecord record = walk.Record();
      bool has_link = false;
      for (uint32_t i = 0; i < record.Layout().link_count && !has_link; ++i) has_link = record.ItemAt(i) == wanted_id;
      if (!has_link) continue;
    }
    const GeoPoint position = file.Position(walk.Position());
    if (wanted_id != -1) {
      if (position.x == point.x && position.y == point.y) {
        point = position;
        return walk.Position();
      }
    }
    const double metres = std::trunc(GreatCircleDistance(point, position));
    if (metres < bound) {
      best = walk.Position();
      best_position = position;
      bound = metres;
    }
  }
  if (best.HasPage()) point = best_position;
  return best;
}
