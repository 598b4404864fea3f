// Fuzz target of the point-of-interest category file as the type list reads it: the first bytes choose a few
// cities' code sets, the rest is the file, padded to whole blocks and deciphered with a fixed test key, parsed into
// the list and shown for each city. The index names existing records only, records 0 and 1 lead it, and every
// further entry's category holds a code of the city.
#include <cstdint>
#include <cstdlib>
#include <set>
#include <vector>

#include "foundation/blowfish.h"
#include "handheld/navigation/poi_category.h"

namespace {

class Codes : public PoiCategorySource {
 public:
  int32_t Language() override { return 1; }
  std::set<int32_t> PoiTypeCodes(int32_t) override { return codes; }
  std::set<int32_t> codes;
};

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

size_t FuzzSeedCount() { return 2; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  const char* const texts[] = {"\x05\x10\x20Streets|-1|-1#All|100|930#Fuel|400|410#Caf\xE9|310|330#",
                               "\x02\x01Z|1|2#A|3|4#b|-1|5#c|7|6#"};
  const std::string text = texts[index];
  std::vector<uint8_t> bytes(text.begin(), text.end());
  return bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // Up to 8 code sets of up to 16 codes, taken from the input's head.
  const size_t sets = data[0] % 8;
  size_t at = 1;
  std::vector<std::set<int32_t>> cities;
  for (size_t s = 0; s < sets && at < size; ++s) {
    std::set<int32_t> codes;
    const size_t count = data[at++] % 16;
    for (size_t i = 0; i < count && at < size; ++i) codes.insert(static_cast<int32_t>(data[at++]) * 4);
    cities.push_back(codes);
  }
  std::vector<uint8_t> file(data + at, data + size);
  file.resize((file.size() + 7) / 8 * 8, 0);
  static const uint8_t kKey[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
  const Blowfish cipher(kKey, sizeof kKey);
  cipher.DecryptInPlace(file.data(), file.size(), Blowfish::kElectronicCodeBook);

  Codes source;
  PoiTypeList list(source);
  list.SetRecords(PoiCategoriesFromText(file));
  Check(!list.Records().empty());
  for (const PoiTypeRecord& record : list.Records()) Check(record.name.size() <= kMaxPoiTypeName);
  int32_t area = 0;
  for (const std::set<int32_t>& codes : cities) {
    source.codes = codes;
    list.RefreshForCity(++area);
    const std::vector<int32_t>& index = list.Index();
    for (size_t i = 0; i < index.size(); ++i) {
      PoiTypeRecord record;
      Check(list.GetAt(i, record));
      if (i < 2) {
        Check(index[i] == static_cast<int32_t>(i));
        continue;
      }
      bool holds = false;
      for (int32_t code : codes) holds = holds || record.Contains(code);
      Check(holds);
    }
  }
  list.RefreshForCity(-1);
  Check(list.Index().size() == list.Records().size());
  return 0;
}
