// Fuzz target of the receiver description reader: any ini text as SPGPS.ini, read with ReadSentenceDescription,
// then a fixed stream of sentences through it.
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

// Writes each input to a temporary file, reads it as a receiver description and drives the
// resulting SentenceSet through feeding, extraction and formatting. The set is new on each run,
// while the file name is kept for the whole process. The seeds are sv literals, so the NUL bytes
// of the UTF-16 one count towards its length.
constexpr std::string_view kSeeds[] = {
    "[T]\r\nInput1=GPGGA,utctime,latitude,ns,longitude,ew,quality,satellites,hdop\r\nInput2=GPVTG,course,,,,speed\r\n"
    "speedMultiplier=1.852\r\nInit1=PSRF100,1\r\n"sv,
    "[T]\r\nStartDelimiter=^\r\nEndDelimiter=^^\r\nFieldDelimiter=^2\r\nChecksumDelimiter=$\r\nInput1=A,,,,a,a,b\r\n"
    "Input2=A,b\r\nbMultiplier=0\r\naOffset=nan\r\nInput3=,\r\n"sv,
    "\xFF\xFE[\0T\0]\0\r\0\n\0I\0n\0p\0u\0t\0\x31\0=\0X\0,\0x\0"sv,
};

// The first two sentences have matching checksums, so a description naming them gets values to
// scale; the third is framed by the delimiters of the second seed.
constexpr std::string_view kStream =
    "$GPGGA,123519,4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,*47\r\n$GPVTG,054.7,T,034.4,M,005.5,N,010.2,K*48\r\n"
    "^GPGGA,1*00^^$A,1,2,3*00\r\n$X,1,2*5C\r\n"sv;

std::string TempName() {
  char name[] = "/tmp/description_fuzz_XXXXXX";
  const int fd = mkstemp(name);
  if (fd >= 0) close(fd);
  return name;
}

}  // namespace

size_t FuzzSeedCount() { return sizeof kSeeds / sizeof kSeeds[0]; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  return std::vector<uint8_t>(kSeeds[index].begin(), kSeeds[index].end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = TempName();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return 0;
  // An empty input may come with a null pointer; "wb" has already truncated the file, so it is
  // then read as empty.
  if (size > 0) std::fwrite(data, 1, size, file);
  std::fclose(file);
  SentenceSet set;
  set.ReadSentenceDescription(platform::Cp1252ToUtf16(path), u"T");
  set.Feed(kStream.data(), kStream.size());
  GpsFix fix;
  // IsComplete is not asked first, so extraction also runs on unfinished cycles.
  set.ExtractGpsFields(&fix);
  std::vector<std::u16string> sentences;
  set.FormatGpsFields(fix, &sentences);
  return 0;
}
