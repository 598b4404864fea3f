// Fuzz target of the sentence parser: any bytes, cut where the input's own control bytes say, fed to a parser of
// the shipped receiver description; every completed cycle is extracted and formatted back.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "handheld/positioning/sentence_parser.h"
#include "platform/kernel/codepage.h"

namespace {

using namespace std::string_view_literals;

constexpr std::string_view kSeeds[] = {
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\r\n"sv,
    "\x03$GPGGA,235959,nan,S,inf,W,0,99999,-1e39*00\r\n\x01$GPVTG,,,,,1e30*1\r\n$$$\r\n*\r\n"sv,
    "$GPVTG,1*00\r\n$GPGGA,1,2,3,4,5,6,7,8,9,10,11,12,13,14*7A\r\n\0\0\0\xff\xfe$GPVTG"sv,
};

const std::u16string& DescriptionFile() {
  static const std::u16string path = [] {
    char name[] = "/tmp/sentence_fuzz_XXXXXX";
    const int fd = mkstemp(name);
    if (fd >= 0) close(fd);
    std::FILE* file = std::fopen(name, "wb");
    if (file != nullptr) {
      std::fputs("[NMEA]\r\nInput1=GPGGA,utctime,latitude,ns,longitude,ew,quality,satellites,hdop\r\n"
                 "Input2=GPVTG,course,,,,speed\r\nspeedMultiplier=1.852\r\n",
                 file);
      std::fclose(file);
    }
    return platform::Cp1252ToUtf16(name);
  }();
  return path;
}

}  // namespace

size_t FuzzSeedCount() { return sizeof kSeeds / sizeof kSeeds[0]; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  return std::vector<uint8_t>(kSeeds[index].begin(), kSeeds[index].end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static SentenceParser* parser = [] {
    auto* p = new SentenceParser();
    p->Load(DescriptionFile(), u"NMEA");
    return p;
  }();
  parser->ResetCycle();
  // A byte below 4 cuts the input there (and is fed too), so the fuzzer chooses where reads end.
  size_t start = 0;
  for (size_t i = 0; i <= size; ++i) {
    if (i < size && data[i] >= 4) continue;
    const size_t end = i < size ? i + 1 : size;
    parser->Feed(reinterpret_cast<const char*>(data + start), end - start);
    start = end;
    if (parser->IsComplete()) {
      GpsFix fix;
      parser->ExtractGpsFields(&fix);
      std::vector<std::u16string> sentences;
      parser->FormatGpsFields(fix, &sentences);
      parser->ResetCycle();
    }
  }
  return 0;
}
