/*
 * Turns the crossings an ExportNetwork visits into lines of text, one per link or one per
 * prohibited turn. The direction export walks the rectangles in order and lets WritesLinkFrom
 * decide which end of a link, in which rectangle, writes it; the turn export walks the whole
 * bounds once. In both, a failed write stops the walk from inside the visitor, and Commit is
 * reached only when no write has failed.
 */
#include "desktop/optimiser/network_exports.h"

#include <cstdio>

#include "desktop/optimiser/optimiser_job.h"
#include "foundation/progress_consumer.h"
#include "platform/kernel/atomic_file.h"

namespace {

constexpr int kCountInterval = 100;

// Edges count as inside, so neighbouring rectangles both contain a point on their common edge; the
// index order in InEarlier settles which one takes it.
bool Inside(const DegreeRect& rect, float x, float y) {
  return rect.x1 <= x && x <= rect.x2 && rect.y1 <= y && y <= rect.y2;
}

bool InEarlier(const std::vector<DegreeRect>& rects, size_t k, float x, float y) {
  for (size_t i = 0; i < k; ++i) {
    if (Inside(rects[i], x, y)) return true;
  }
  return false;
}

}  // namespace

// With C only in rectangle 1 and T only in rectangle 0, C's side is refused at k = 1 because T
// lies in an earlier one, and the link is written at k = 0 from T's side. With both in k and
// addresses 5 and 9, the crossing at 5 writes it.
bool WritesLinkFrom(const std::vector<DegreeRect>& rects, size_t k, float cx, float cy, ElementId c, float tx, float ty,
                    ElementId t) {
  if (!Inside(rects[k], cx, cy) || InEarlier(rects, k, cx, cy)) return false;
  if (InEarlier(rects, k, tx, ty)) return false;
  return !(Inside(rects[k], tx, ty) && t < c);
}

bool ExportDirections(ExportNetwork& network, const std::string& path, const std::vector<DegreeRect>& rects,
                      IdFilter* filter, IExtendedProgressConsumer* progress) {
  platform::AtomicOutput output;
  if (!output.OpenA(path, platform::TemporaryName::kUnique)) return false;
  if (progress != nullptr) progress->NextStep("Directions Export");
  bool written = true;
  int counted = 0;
  for (size_t k = 0; k < rects.size() && written; ++k) {
    network.ForEachCrossing(rects[k], [&](const ExportCrossing& crossing) {
      for (const ExportLink& link : crossing.links) {
        if (!WritesLinkFrom(rects, k, crossing.x, crossing.y, crossing.address, link.target_x, link.target_y,
                            link.target)) {
          continue;
        }
        bool accepted = true;
        const uint32_t id = filter != nullptr ? filter->Filter(link.street_id, &accepted) : link.street_id;
        if (!accepted) continue;
        if (++counted % kCountInterval == 0 && progress != nullptr) progress->SetMicroStepInfo(std::to_string(counted));
        char line[160];
        const int length = std::snprintf(line, sizeof line, "%f %f %f %f %d %d\n", static_cast<double>(crossing.x),
                                         static_cast<double>(crossing.y), static_cast<double>(link.target_x),
                                         static_cast<double>(link.target_y), static_cast<int>(id),
                                         link.direction == 3 ? 1 : 0);
        if (length <= 0 || !output.Write(line, static_cast<size_t>(length))) {
          written = false;
          // Ends only this rectangle's walk; the written flag in the outer loop's condition keeps
          // the next rectangle from starting.
          return false;
        }
      }
      return true;
    });
  }
  return written && output.Commit();
}

bool ExportCompoundTrafficRules(ExportNetwork& network, const std::string& path, IExtendedProgressConsumer* progress) {
  platform::AtomicOutput output;
  if (!output.OpenA(path, platform::TemporaryName::kUnique)) return false;
  if (progress != nullptr) progress->NextStep("Compound Traffic rules export");
  bool any = false;
  bool written = true;
  network.ForEachCrossing(network.Bounds(), [&](const ExportCrossing& crossing) {
    // Set before the turn block test, so a map whose crossings have no prohibited turns still
    // commits an output without lines.
    any = true;
    if (!crossing.has_turn_block) return true;
    for (const auto& [from, to] : crossing.prohibited_turns) {
      if (from == to || from >= crossing.links.size() || to >= crossing.links.size()) continue;
      char line[48];
      const int length = std::snprintf(line, sizeof line, "%d %d\n", static_cast<int>(crossing.links[from].street_id),
                                       static_cast<int>(crossing.links[to].street_id));
      if (length <= 0 || !output.Write(line, static_cast<size_t>(length))) {
        written = false;
        return false;
      }
    }
    return true;
  });
  return any && written && output.Commit();
}
