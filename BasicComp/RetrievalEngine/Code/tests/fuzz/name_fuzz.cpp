// Fuzz target of the name file reader: the input is the tail of a name file page (so records run into the page
// end), and every text, record and code operation runs on every offset of it and stays inside the page.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/name_file.h"
#include "BasicComp/RetrievalEngine/Code/name_record.h"
#include "platform/testing/temp_folder.h"

namespace {

// Long enough for records of the longest texts, short enough that every offset is tried in each run.
constexpr size_t kMaxInput = 384;

const std::string& Folder() {
  static platform::testing::TempFolder folder("name_fuzz");
  return folder.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size = std::min(size, kMaxInput);
  std::string page(NameFile::kPageSize, '\0');
  const size_t start = page.size() - size;
  if (size > 0) std::copy(data, data + size, page.begin() + static_cast<std::ptrdiff_t>(start));
  {
    std::ofstream out(Folder() + "/input.nam", std::ios::binary | std::ios::trunc);
    out.write(page.data(), static_cast<std::streamsize>(page.size()));
  }
  // One pool for every run: closing the name file drops its pages, so the next run reads its own bytes.
  static const FilePoolPtr pool = FilePool::Create(64);
  NameFile names(pool);
  if (!names.Open(Folder() + "/input")) return 0;
  std::vector<uint32_t> offsets = {NameFile::kNoName, NameFile::kPageSize, 0};
  for (size_t i = start; i < page.size(); ++i) offsets.push_back(static_cast<uint32_t>(i));
  for (const uint32_t offset : offsets) {
    std::string text, selected, first;
    std::u16string wide, wide_first;
    (void)names.GetName(offset, text);
    (void)names.GetRawName(offset, text);
    (void)names.GetNameAfterSlash(offset, text);
    (void)names.GetText(offset, wide, true, false);
    (void)names.GetRecord(offset, text, true);
    (void)names.GetRecord(offset, text, false);
    (void)names.CollectCodes(offset);
    for (const uint16_t code : {uint16_t{0}, uint16_t{1}, uint16_t{200}}) {
      uint16_t in_out = code;
      (void)names.SelectText(offset, selected, first, in_out);
    }
    uint16_t code = 2;
    (void)names.GetNameForCode(offset, wide, wide_first, code);
  }
  return 0;
}

size_t FuzzSeedCount() { return 2; }

// Well-formed records packed so that the last one ends on the page end.
std::vector<uint8_t> FuzzSeed(size_t index) {
  std::string bytes;
  const std::vector<std::vector<NameEntry>> records =
      index == 0 ? std::vector<std::vector<NameEntry>>{{{"A/B", 5}}, {{"/X", 3}}, {{"First", 1}, {"Second", 2}}}
                 : std::vector<std::vector<NameEntry>>{{{std::string(200, 'n'), 1}, {"M\xFCller", 200}},
                                                       {{"", 0}, {"x", 1}, {"y", 2}}};
  for (const auto& record : records) bytes += EncodeNameRecord(record);
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}
