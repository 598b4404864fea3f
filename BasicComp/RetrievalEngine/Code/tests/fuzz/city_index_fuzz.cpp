// Fuzz target of the city name index search: the input is one index file, searched with several texts, with and
// without a country filter, against a small well-formed area tree; every search ends, each step moving forward.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/city_search.h"
#include "BasicComp/RetrievalEngine/Code/tests/city_index_fixtures.h"
#include "platform/testing/temp_folder.h"

namespace {

std::vector<city_fixture::Place> SeedPlaces() {
  std::vector<city_fixture::Place> places;
  int32_t id = 10;
  for (const char* name : {"Aberdeen", "B\xE4rnau", "Berg", "Berlin", "M\xFCller", "Mueller", "Murnau"}) {
    city_fixture::Place place;
    place.name = name;
    place.place_id = ++id;
    place.country = static_cast<uint16_t>(1 + id % 2);
    place.with_node = id % 3 != 0;
    places.push_back(place);
  }
  return places;
}

const city_fixture::Files& SeedFiles() {
  static const city_fixture::Files files = city_fixture::Build(SeedPlaces());
  return files;
}

// The tree of the seed places, opened once through a pool of its own.
const PagedFilePtr& Tree() {
  static platform::testing::TempFolder folder("city_index_fuzz");
  static FilePoolPtr pool = FilePool::Create(256);
  static PagedFilePtr tree = [] {
    const std::string path = folder.Path() + "/EAreaI.tre";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(SeedFiles().tree.data()),
              static_cast<std::streamsize>(SeedFiles().tree.size()));
    out.close();
    return pool->Open(path, 2, 0, 1, area_tree_node::kPageSize);
  }();
  return tree;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t input_size) {
  if (input_size > (1u << 16)) return 0;
  // An input without the end mark is refused; the search then runs over it with the mark appended, so that
  // mutations that lose the last byte still reach the scans.
  CityIndexBytes refused{CachedPagePtr(), input, static_cast<uint32_t>(input_size), nullptr};
  const std::vector<uint8_t> marked = [&] {
    std::vector<uint8_t> copy(input, input + input_size);
    if (!refused.IsUsable()) copy.push_back(0x00);
    return copy;
  }();
  const uint8_t* data = marked.data();
  const size_t size = marked.size();
  CityIndexBytes bytes{CachedPagePtr(), data, static_cast<uint32_t>(size), nullptr};
  if (!bytes.IsUsable()) std::abort();
  for (const char* text : {"Ber", "M\xFC", "B\xE9", "A\xDF", "Mueller", "a", "--"}) {
    for (const int16_t filter : {int16_t{0}, int16_t{1}, int16_t{-3}}) {
      CityIndexSearch search(bytes, Tree(), filter, text, nullptr);
      size_t steps = 0;
      for (bool found = search.Start(); found; found = search.Next()) {
        // Every step reads at least one byte further: more steps than bytes means the search went round.
        if (++steps > size) std::abort();
        (void)search.EntryKey();
        (void)search.CurrentNode();
      }
      if (search.IsValid()) std::abort();
    }
  }
  return 0;
}

size_t FuzzSeedCount() { return 2; }

std::vector<uint8_t> FuzzSeed(size_t index) { return index == 0 ? SeedFiles().by_name : SeedFiles().by_country; }
