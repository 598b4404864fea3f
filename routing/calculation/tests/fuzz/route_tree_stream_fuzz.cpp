// Fuzz target of the route tree stream reader: any bytes, fed to Parse in chunkings chosen by the input's first
// byte, give results or -1 and never a crash, an overread, an endless walk or unbounded placeholders; a view, a
// walk over a rectangle, the progress, the bounds, a serialisation and a normalisation of what was read follow.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "routing/calculation/route_graph.h"
#include "routing/calculation/tests/support/route_tree_streams.h"

size_t FuzzSeedCount() { return 3; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  std::vector<uint8_t> seed{static_cast<uint8_t>(index * 37 + 1)};
  const route_tree_test::Bytes stream =
      index == 0 ? route_tree_test::SmallTree() : index == 1 ? route_tree_test::FiveThousandByteTree() : [] {
        route_tree_test::Bytes s;
        route_tree_test::Header(s, 0, 0, 3);
        route_tree_test::Full(s, route_tree_test::Word(1, 0, false), 2, {});
        route_tree_test::Reference(s, 1, 0, false);
        route_tree_test::Reference(s, 200, 0, false);
        return s;
      }();
  seed.insert(seed.end(), stream.begin(), stream.end());
  return seed;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint32_t state = data[0] * 2654435761u + 1;
  const uint8_t* stream = data + 1;
  const size_t length = size - 1;
  RouteGraph graph;
  size_t at = 0;
  bool first = true;
  while (at < length || first) {
    state = state * 1103515245u + 12345u;
    size_t chunk = 1 + (state >> 16) % 64;
    if (first && (state & 0x100) != 0) chunk = std::max<size_t>(chunk, 10);
    if (chunk > length - at) chunk = length - at;
    const int32_t consumed = graph.Parse(stream + at, static_cast<int32_t>(chunk), first);
    first = false;
    if (consumed < 0) break;
    if (static_cast<size_t>(consumed) > chunk) std::abort();
    if (consumed == 0 && chunk > 0) break;
    at += static_cast<size_t>(consumed);
    if (chunk == 0) break;
  }
  if (graph.GetProgress() < 0) std::abort();
  if (graph.LastComplete() < 0) std::abort();
  RouteGraphViewPtr view = graph.GetRootView();
  if (view && view->Get() != nullptr && view->Get()->ItemNumber() > graph.LastComplete()) std::abort();
  const RouteGraphBounds bounds = graph.GetBounds();
  ResultSetIteratorPtr walker = graph.CreateWalker(bounds.min_x, bounds.min_y, bounds.max_x + 1, bounds.max_y + 1);
  for (int steps = 0; walker && walker->IsValid(); walker->Step()) {
    float x = 0.0f;
    float y = 0.0f;
    walker->PointDegrees(walker->PointCount(), x, y);
    if (++steps > 1 << 20) std::abort();
  }
  std::vector<uint8_t> buffer(4096);
  int32_t offset = 0;
  for (int calls = 0; calls < 64; ++calls) {
    const int32_t produced = graph.Serialise(buffer.data(), offset, static_cast<int32_t>(buffer.size()));
    if (produced <= 0) break;
    offset += produced;
  }
  graph.Normalise();
  return 0;
}
