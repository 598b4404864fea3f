// Fuzz target of the wide text readers: any bytes read through fgetws in every encoding, mode and buffer size
// without an overread or an endless loop, and parse through the wide number and scanf functions as UTF-16 text.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/byte_order.h"
#include "platform/kernel/wcrt.h"

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kSeeds[] = {
    "[Stra\xDF"
    "e]\r\nName=\xC4rger \x80\r\nlast\r"sv,
    "\xEF\xBB\xBFk=M\xC3\xBCnchen\n\xF0\x9F\x98\x80\n"sv,
    "\xFF\xFE"
    "1\0.\0"
    "5\0\r\0\n\0=\0\x3D\xD8\x00\xDE"sv,
    "  -12.5e3x 0x1F 077 z,rest"sv,
};

void ReadAllLines(const uint8_t* data, size_t size, bool text, int count) {
  FILE* file = fmemopen(const_cast<uint8_t*>(data), size, "rb");
  if (file == nullptr) return;
  platform::MarkWideTextStream(file, text);
  std::vector<WCHAR> buffer(static_cast<size_t>(count));
  size_t lines = 0;
  while (fgetws(buffer.data(), count, file) != nullptr) {
    // A line may hold a zero character, so its length only has an upper bound.
    if (wcslen(buffer.data()) >= static_cast<size_t>(count)) std::abort();
    if (count == 1) break;
    // Every line consumes at least one byte: more lines than bytes is a loop that does not advance.
    if (++lines > size) std::abort();
  }
  platform::ForgetWideStream(file);
  std::fclose(file);
}

void ParseAsUtf16(const uint8_t* data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) text += static_cast<char16_t>(platform::LoadU16(data + i));
  const WCHAR* begin = text.c_str();
  const WCHAR* limit = begin + text.size();
  WCHAR* end = nullptr;
  wcstod(begin, &end);
  if (end < begin || end > limit) std::abort();
  wcstol(begin, &end, 0);
  if (end < begin || end > limit) std::abort();
  wcstoul(begin, &end, 16);
  if (end < begin || end > limit) std::abort();
  _wtol(begin);

  std::vector<WCHAR> word(text.size() + 1);
  std::vector<char> narrow(text.size() + 1);
  WCHAR c = 0;
  int i = 0;
  unsigned u = 0;
  float f = 0;
  double d = 0;
  swscanf(begin, u"%d %f %lf %s", &i, &f, &d, word.data());
  swscanf(begin, u"%x%c%u%S", &u, &c, &u, narrow.data());
  swscanf(begin, u"%[^,],%3s", word.data(), word.data());
}

}  // namespace

size_t FuzzSeedCount() { return sizeof kSeeds / sizeof kSeeds[0]; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  return std::vector<uint8_t>(kSeeds[index].begin(), kSeeds[index].end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0) {
    for (const bool text : {false, true}) {
      for (const int count : {1, 2, 3, 1024}) ReadAllLines(data, size, text, count);
    }
  }
  ParseAsUtf16(data, size);
  return 0;
}
