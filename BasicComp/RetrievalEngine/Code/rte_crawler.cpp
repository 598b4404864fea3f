// The object crawler: name components, visit marks and the depth-first walk over neighbouring boxes.
#include "BasicComp/RetrievalEngine/Code/rte_crawler.h"

#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "BasicComp/RetrievalEngine/Code/engine_flavour.h"
#include "BasicComp/RetrievalEngine/Code/opened_map.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "platform/kernel/debug.h"

namespace {

// The handheld's assertion box for a component that cannot be marked: the source file as its text, the line as its
// caption.
constexpr const char* kCrawlerSourcePath = "BasicComp/RetrievalEngine/Code/rte_crawler.cpp";
constexpr int kComponentAssertLine = 37;

constexpr size_t kTypeByteOffset = 10;
constexpr size_t kNameOffsetOffset = 12;

int32_t Saturated(int64_t value) {
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value);
}

// Points and areas are named things of their own; only lines continue into their neighbours.
bool StandsAlone(char type_letter) { return type_letter == 't' || type_letter == 'y' || type_letter == 'z'; }

std::string ReasonText(CrawlError::Reason reason, uint32_t cookie) {
  const char* what = reason == CrawlError::Reason::kVisitMarkConflict ? "visit-mark conflict" : "crawl failed";
  return std::string(what) + " at cookie " + std::to_string(cookie);
}

}  // namespace

IntRect Inflated(const IntRect& rect, int32_t dx, int32_t dy) {
  return IntRect{Saturated(static_cast<int64_t>(rect.x1) - dx), Saturated(static_cast<int64_t>(rect.y1) - dy),
                 Saturated(static_cast<int64_t>(rect.x2) + dx), Saturated(static_cast<int64_t>(rect.y2) + dy)};
}

TypeByteQuery MakeTypeByteQuery(OpenedMap& map, const IntRect& rect, uint8_t type_byte) {
  if (!map.Index().IsOpen() || !map.ObjectFile()) return TypeByteQuery();
  IntRect normal = rect;
  if (normal.x2 < normal.x1) std::swap(normal.x1, normal.x2);
  if (normal.y2 < normal.y1) std::swap(normal.y1, normal.y2);
  return TypeByteQuery(map.Index(), map.ObjectFile(), TypeByteTest{normal, type_byte}, normal);
}

// ---- visit marks ----

void VisitMarks::Reset(int32_t base, size_t count) {
  m_base = base;
  m_count = count;
  m_pairs.clear();
  if constexpr (kHandheldEngine) {
    m_masks.clear();
  } else {
    m_masks.assign(count, 0);
  }
}

bool VisitMarks::Covers(uint32_t cookie) const {
  const int64_t offset = static_cast<int64_t>(cookie) - m_base;
  return offset >= 0 && static_cast<uint64_t>(offset) < m_count;
}

bool VisitMarks::IsMarked(uint32_t cookie, int32_t component) const {
  if (component < 0 || !Covers(cookie)) return false;
  if constexpr (kHandheldEngine) {
    return m_pairs.count({cookie, component}) != 0;
  } else {
    return component < kComponents && (m_masks[Slot(cookie)] & (1u << component)) != 0;
  }
}

VisitMarks::MarkResult VisitMarks::Mark(uint32_t cookie, int32_t component) {
  // A negative component (an object whose name could not be read) names no mark: it is neither marked nor a
  // conflict.
  if (component < 0 || !Covers(cookie)) return MarkResult::kUntracked;
  if constexpr (kHandheldEngine) {
    if (component >= kComponents) {
      char caption[16];
      std::snprintf(caption, sizeof caption, "%d", kComponentAssertLine);
      MessageBoxA(nullptr, kCrawlerSourcePath, caption, MB_OK);
    }
    m_pairs.insert({cookie, component});
    return MarkResult::kMarked;
  } else {
    if (component >= kComponents) return MarkResult::kConflict;
    uint16_t& mask = m_masks[Slot(cookie)];
    const uint16_t bit = static_cast<uint16_t>(1u << component);
    if ((mask & bit) != 0) return MarkResult::kConflict;
    mask = static_cast<uint16_t>(mask | bit);
    return MarkResult::kMarked;
  }
}

CrawlError::CrawlError(Reason reason, uint32_t cookie)
    : std::runtime_error(ReasonText(reason, cookie)), m_reason(reason), m_cookie(cookie) {}

// ---- names ----

int32_t FindNameComponent(const std::string& text, const std::string& name) {
  size_t from = 0;
  while (from <= text.size()) {
    const size_t at = text.find(name, from);
    if (at == std::string::npos) return -1;
    const size_t end = at + name.size();
    const bool starts = at == 0 || text[at - 1] == '/';
    const bool ends = end == text.size() || text[end] == '/';
    if (starts && ends) {
      int32_t slashes = 0;
      for (size_t i = 0; i < at; ++i) slashes += text[i] == '/' ? 1 : 0;
      return slashes;
    }
    // An empty name found nowhere as a whole component would otherwise be found at the same place again.
    from = name.empty() ? at + 1 : end;
  }
  return -1;
}

RTECrawler::RTECrawler(OpenedMap* map, VisitMarks* marks) : m_map(map), m_marks(marks) {}

int32_t RTECrawler::FindNameComponent(const MapObject& object, const std::string& name) const {
  const NameFilePtr& names = m_map->NameFileHandle();
  if (!names || !names->IsOpen()) return kNoNameData;
  std::string text;
  if (!names->GetRawName(rid::ReadU32(object.Entry() + kNameOffsetOffset), text) || text.empty()) {
    return kNoNameData;
  }
  return ::FindNameComponent(text, name);
}

// ---- the walk ----

bool RTECrawler::Collect(uint32_t cookie, const std::string& name, std::vector<uint32_t>& out, int32_t area_filter) {
  if (name.empty()) return false;
  out.clear();
  std::vector<Item> stack;
  {
    // The start object is released before the walk: each neighbour query needs a slot of the thread's pool.
    const MapObjectHandlePtr start = m_map->MakeObject(cookie);
    if (!start) return false;
    const MapObject& object = *start->Object();
    const int32_t component = FindNameComponent(object, name);
    if (component == kNameNotFound) return false;
    if (StandsAlone(object.TypeLetter())) {
      out.push_back(cookie);
      return true;
    }
    m_name = name;
    m_visited.clear();
    m_type_byte = object.Entry()[kTypeByteOffset];
    stack.push_back(Item{cookie, component, object.Bounds()});
  }
  try {
    Walk(stack, area_filter);
  } catch (const CrawlError& error) {
    if (error.GetReason() != CrawlError::Reason::kVisitMarkConflict) throw;
    char text[96];
    std::snprintf(text, sizeof text, "Exception caught in RTECrawler::Collect cookie=%ld\n",
                  static_cast<long>(error.Cookie()));
    OutputDebugStringA(text);
  }
  out.assign(m_visited.begin(), m_visited.end());
  return true;
}

int32_t RTECrawler::LevelTwoArea(uint32_t cookie) {
  return m_map->GetParentArea(m_map->GetAreaId(cookie), 2);
}

void RTECrawler::Walk(std::vector<Item>& stack, int32_t area_filter) {
  while (!stack.empty()) {
    const Item item = stack.back();
    stack.pop_back();
    // An item pushed twice is expanded once: its neighbours were all pushed when it was first taken, so querying
    // them again could add nothing.
    if (!m_visited.insert(item.cookie).second) continue;
    if (m_marks != nullptr && m_marks->Mark(item.cookie, item.component) == VisitMarks::MarkResult::kConflict) {
      throw CrawlError(CrawlError::Reason::kVisitMarkConflict, item.cookie);
    }
    for (TypeByteQuery query = MakeTypeByteQuery(*m_map, Inflated(item.box, kMargin, kMargin), m_type_byte);
         query.IsValid(); query.Next(), query.Advance()) {
      const uint32_t hit = query.CurrentId();
      if (m_visited.count(hit) != 0) continue;
      const int32_t component = FindNameComponent(*query.Object(), m_name);
      if (component < 0) continue;
      if (area_filter != kNoAreaFilter && LevelTwoArea(hit) != area_filter) continue;
      stack.push_back(Item{hit, component, query.Object()->Bounds()});
    }
  }
}
