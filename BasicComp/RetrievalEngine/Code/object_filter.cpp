// The type filter of the name-grouped queries and the filtered spatial query.
#include "BasicComp/RetrievalEngine/Code/object_filter.h"

#include <utility>

#include "BasicComp/RetrievalEngine/Code/rid_format.h"

bool ObjectFilter::Accepts(const QueryOptions& options, int16_t type) {
  if (!options.types.empty()) return options.types.count(type) != 0;
  return options.type_low == -1 || (options.type_low <= type && type < options.type_end);
}

bool ObjectFilter::Accepts(const QueryOptions& options, const uint8_t* entry) {
  // The cast turns a code of 0xFFFF into -1, so the set and the bounds see -1 and not 65535.
  return Accepts(options, static_cast<int16_t>(LoadU16(entry + 8)));
}

FilteredObjectQuery MakeFilteredQuery(const RidFile& index, PagedFilePtr object_file, const QuerySpec& request) {
  FilteredTest test{request};
  test.request.rect = rid::Normalised(request.rect);
  // Copied out first because `test` is moved from in the return statement; the cursor and the test
  // then hold the same normalised rectangle.
  const IntRect rect = test.request.rect;
  return FilteredObjectQuery(index, std::move(object_file), std::move(test), rect);
}
