// The route tree: a root item at the start, the main route to the destination as a chain of route links, and the
// alternatives that leave it (and each other) at crossings, each a further chain below the link at whose end it
// leaves. A stretch that several routes share is held once and linked from the others as a reference.
//
// The graph numbers its items in the order of its byte stream (a 10-byte header, then one record per item,
// breadth-first from the root), keeps the stream's length current while the tree grows, produces the stream
// piecewise from any offset (Serialise), consumes it in chunks of any size (Parse), writes and reads it as a file,
// hands out a view on the root and walkers over the items inside a rectangle for drawing, and reports how complete
// it is. The route calculator fills it (RouteCalculator::CalculateRoute, through AddRoute).
//
// Threads: views, walkers, GetProgress, GetStreamLength and GetBounds may be used from other threads while a
// calculation or a Parse still adds items; they see only complete items (number 1 up to the last complete number),
// which the builder and the reader never change again. Serialise, Parse, the file operations, AddRoute and Clear are
// for one thread at a time. Items live until the graph is cleared, re-read from a header or destroyed: a view or
// walker must not outlive that. Lock order: the calculator's lock, then the graph's; the graph's lock is
// re-entrant.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/map_query.h"
#include "foundation/counted_lock.h"
#include "foundation/refcnt.h"
#include "foundation/signal.h"
#include "platform/kernel/types.h"
#include "routing/calculation/route_link.h"
#include "routing/calculation/route_polyline.h"
#include "routing/network/engine_link.h"
#include "routing/network/network_types.h"

class RoutingProfile;

// The box of all shape points of a tree, degrees.
struct RouteGraphBounds {
  float min_x = 0.0f;
  float min_y = 0.0f;
  float max_x = 0.0f;
  float max_y = 0.0f;
};

// A handle on one item of a tree, limited to the items complete when it was made.
class RouteGraphView {
 public:
  virtual ~RouteGraphView() = default;
  // Stores the item when it is given and its number is not above the limit, else the shared empty link.
  virtual void Set(const RouteLink* item) = 0;
  // Nothing stored, or the stored item's number is above the limit.
  virtual bool IsHidden() const = 0;
  // The stored item when its number is not above the limit; null otherwise.
  virtual const RouteLink* Get() const = 0;
  virtual six::RefCntPtr<RouteGraphView> Clone() const = 0;
};
using RouteGraphViewPtr = six::RefCntPtr<RouteGraphView>;

// Stream and file constants.
inline constexpr int32_t kRouteTreeHeaderBytes = 10;
inline constexpr int32_t kRouteTreeFileChunk = 2048;
// The longest record: word, child count, pair count and 255 pairs.
inline constexpr size_t kRouteTreeLongestRecord = 4 + 2 + 2 * 255;
// How far a reference may name an item beyond those read, and how many placeholders may wait for their records.
inline constexpr int32_t kRouteTreeMaxPlaceholders = 16384;
// Item speed for a route item's class code; the calculator's rule, handed in so the graph does not depend on it.
float RouteItemSpeed(const RoutingProfile& profile, uint8_t class_byte, uint8_t attribute_byte);
// Milliseconds ReadFile waits after a chunk of `bytes` at `bits_per_second` (integer division; 0 without pacing).
uint32_t RouteTreeChunkWaitMs(uint32_t bytes, int32_t bits_per_second);

class RouteGraph {
 public:
  RouteGraph();
  ~RouteGraph();
  RouteGraph(const RouteGraph&) = delete;
  RouteGraph& operator=(const RouteGraph&) = delete;

  // ---- The interface ----
  // A walker (a map query's result-set iterator) over the complete items whose shape meets the rectangle, the root
  // excepted; empty while nothing is complete or there is no root.
  ResultSetIteratorPtr CreateWalker(float x1, float y1, float x2, float y2);
  // A view on the root limited to the last complete number; empty while nothing is complete.
  RouteGraphViewPtr GetRootView();
  int32_t GetStreamLength() const { return m_stream_length.load(std::memory_order_acquire); }
  // True exactly when the whole stream was written and the file closed without error; written through an
  // AtomicOutput, so a failure at any step leaves the file that was there before.
  bool WriteFile(const WCHAR* name);
  // True exactly when every chunk parsed and the tree is complete. Paced to `bits_per_second` on the layer's clock
  // (0 or less: no pacing). What was read stays usable.
  bool ReadFile(const WCHAR* name, int32_t bits_per_second);
  // Bytes consumed, or -1 (the graph keeps what it read). With `first` the chunk begins with the header.
  int32_t Parse(const uint8_t* buffer, int32_t size, bool first);
  // Stream bytes from `offset` on, at most `size` (-1: no limit); fewer only at the stream's end; -1 when a shape
  // cannot be encoded. Nothing at offsets 1 to 9, into a buffer under 10 bytes at offset 0, or before the root is
  // complete.
  int32_t Serialise(uint8_t* buffer, int32_t offset, int32_t size);
  void Clear();
  // Available x 100 / expected; 0 when nothing is expected.
  int32_t GetProgress() const;
  // A copy taken under the graph's lock.
  RouteGraphBounds GetBounds();

  // ---- The builder's operations ----
  // Counter + 1 becomes the item's number (level 0 items count as available); returns the counter.
  int32_t NumberItem(RouteLink* item);
  // Adds the item's record size to the stream length and makes it the last complete item; without an item, one
  // reference record (4 bytes). A shape the encoder refuses adds nothing and answers false.
  bool AccountRecord(const RouteLink* item);
  // Renumbers breadth-first from the root (the stream's order); once per graph.
  void Normalise();
  // Hangs the route `items` from `start_index` on below `parent` (null: the root, made on the first call). See the
  // source for the rules; returns the first item made, an unlinked copy when the route's first stretch already
  // follows the root, or null.
  CostedRouteLink* AddRoute(RouteLink* parent, const RouteItemList& items, uint32_t start_index, int32_t level,
                            EngineLinkPtr engine_link, float duration, float length, const RoutingProfile& profile);

  // ---- State ----
  RouteLink* Root() const { return m_root; }
  // The item with that number in the number index; null when there is none.
  RouteLink* ItemByNumber(int32_t number);
  int32_t ExpectedItems() const { return m_expected.load(std::memory_order_acquire); }
  int32_t AvailableItems() const { return m_available.load(std::memory_order_acquire); }
  void SetAvailableItems(int32_t count) { m_available.store(count, std::memory_order_release); }
  int32_t LastComplete() const { return m_last_complete.load(std::memory_order_acquire); }
  int32_t ItemCounter() const { return m_counter; }
  bool IsNormalised() const { return m_normalised; }
  // A read stream has filled every child slot.
  bool IsParsedComplete() const { return m_reader.complete; }
  // Items the graph owns (linked or not).
  size_t OwnedItemCount() const { return m_items.size(); }
  CountedLock& Lock() { return m_lock; }

  // Emitted by Clear and the destructor with a null argument; the graph does not emit the first signal.
  LockedSignal<void*> first_signal;
  LockedSignal<void*> cleared_signal;

 private:
  struct LinkIndexOrder {
    bool operator()(const RouteLink* a, const RouteLink* b) const { return RouteLinkOrder(*a, *b); }
  };
  struct WriterEntry {
    const RouteLink* item;
    bool reference;
  };
  struct Writer {
    bool started = false;
    int64_t position = kRouteTreeHeaderBytes;
    std::vector<WriterEntry> current;
    std::vector<WriterEntry> next;
    size_t index = 0;
    uint8_t spill[kRouteTreeLongestRecord] = {};
    size_t spill_begin = 0;
    size_t spill_end = 0;
  };
  struct ParentEntry {
    RouteLink* item;
    RouteUnitPoint end;
  };
  enum class Field { kWord, kChildCount, kPairCount, kPairs };
  struct Reader {
    bool header_read = false;
    bool complete = false;
    bool failed = false;
    std::vector<ParentEntry> current;
    std::vector<ParentEntry> next;
    size_t parent = 0;
    size_t slot = 0;
    Field field = Field::kWord;
    uint8_t pending[4] = {};
    size_t pending_count = 0;
    uint32_t word = 0;
    uint32_t child_count = 0;
    uint32_t pair_count = 0;
    uint32_t pairs_read = 0;
    RouteLink record;
    RouteUnitPoint header_point;
    RouteUnitPoint running;
    int32_t full_records = 0;
  };

  RouteLink* NewItem(bool costed);
  void DestroyItemsLocked();
  void ResetLocked();
  void WidenBoundsLocked(GeoPoint point);
  // The writer's bytes: `out` null discards them. Returns the count produced; -1 on an unencodable record.
  int64_t Produce(uint8_t* out, int64_t want);
  bool RestartWriter();
  // Encodes one entry's record; its size, 0 for nothing, -1 when it cannot be encoded.
  static int32_t EncodeRecord(const WriterEntry& entry, uint8_t* out);
  int32_t ParseRecords(const uint8_t* data, int32_t size);
  // Moves the reader to the next open child slot; false when none is left (the tree is complete).
  bool SeekOpenSlot();
  bool CompleteRecord();
  void FinishParentLocked(const ParentEntry& entry);
  // Shape prepared for a route item; false when it cannot stand in a stream even as its two end points.
  static bool FitShape(std::vector<GeoPoint>& shape);

  RouteLink* m_root = nullptr;
  std::vector<std::unique_ptr<RouteLink>> m_items;  // owns every item once
  std::set<RouteLink*, LinkIndexOrder> m_link_index;
  std::map<int32_t, RouteLink*> m_number_index;
  int32_t m_counter = 0;
  RouteGraphBounds m_bounds;
  EngineLinkPtr m_engine_link;
  Writer m_writer;
  Reader m_reader;
  std::atomic<int32_t> m_expected{0};
  std::atomic<int32_t> m_available{0};
  std::atomic<int32_t> m_last_complete{0};
  bool m_normalised = false;
  std::atomic<int32_t> m_stream_length{0};
  CountedLock m_lock;
};

using RouteGraphPtr = six::RefCntPtr<RouteGraph>;

// A new, empty graph, counted atomically (views, walkers and other threads hold it while it grows).
RouteGraphPtr CreateRouteGraph();

// The finished list of the tree builder: an item (or none, for a reference) and the pass in which it finished.
struct FinishedItem {
  RouteLink* item;
  int32_t pass;
};
// Accounts the finished items, in order, whose pass + 2 is below `limit` and whose children all have numbers;
// returns the reference slots counted. Items never linked into the tree (number 0) are dropped unaccounted.
int32_t FlushFinished(RouteGraph& graph, std::deque<FinishedItem>& finished, int32_t limit);
