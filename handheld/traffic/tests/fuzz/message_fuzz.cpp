// Fuzz target of message decoding: any 22 bytes and a reception time through TmcMessage decoding, Prepare and
// ComposeTmcMessageText against small tables written once at start (areas, lines and chains with cycles among them).
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "handheld/traffic/tests/tmc_fixture.h"
#include "handheld/traffic/tmc_message.h"
#include "platform/kernel/codepage.h"

namespace {

// Runs each input through message decoding and text composition against one table set, which is
// built on first use and then shared by later runs. An input is 22 record bytes followed by 4
// bytes of reception time, and the seeds follow the same layout. Shorter inputs leave the
// remaining record bytes and the time at zero.
traffic::TmcTableSetPtr& Tables() {
  static traffic::TmcTableSetPtr tables = [] {
    // A writable array, because mkdtemp replaces the X characters in place.
    char folder[] = "/tmp/tmc_message_fuzz_XXXXXX";
    const std::string root = mkdtemp(folder) != nullptr ? folder : "/tmp";
    const std::string mount = root + "/mount";
    const std::string data = root + "/data";
    std::filesystem::create_directories(mount);
    std::filesystem::create_directories(data);
    tmc_fixture::WriteLoose(tmc_fixture::Content(), mount, data);
    traffic::TmcTableSetPtr set = traffic::CreateTmcTableSet(FilePool::Create(256));
    set->Open(platform::Utf8ToUtf16(mount), platform::Utf8ToUtf16(data), 2);
    return set;
  }();
  return tables;
}

std::vector<uint8_t> Seed(uint16_t location, uint16_t event, bool single, std::vector<uint8_t> free_format) {
  std::vector<uint8_t> bytes(26, 0);
  bytes[0] = 0xD3;
  bytes[1] = 0x01;
  bytes[2] = 1 << 2;
  // 0x0B is the single-group flag with duration 3; 0 is what a finished multi-group record holds
  // once its index is cleared.
  bytes[3] = single ? 0x0B : 0x00;
  // 0x40 sets the direction bit alone; 0xC8 sets first group, direction and extent 1. Event 1200
  // (0x4B0) adds 4, giving 0xCC here and 0xB0 in the next byte.
  bytes[4] = static_cast<uint8_t>((single ? 0x40 : 0xC8) | (event >> 8));
  bytes[5] = static_cast<uint8_t>(event);
  bytes[6] = static_cast<uint8_t>(location >> 8);
  bytes[7] = static_cast<uint8_t>(location);
  // Stops at byte 21, so long free-format data cannot run into the time.
  for (size_t i = 0; i < free_format.size() && i < 14; ++i) bytes[8 + i] = free_format[i];
  bytes[24] = 0x30;  // reception time
  return bytes;
}

}  // namespace

size_t FuzzSeedCount() { return 5; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  switch (index) {
    case 0:
      return Seed(tmc_fixture::kNorth, 101, true, {});
    case 1:
      return Seed(tmc_fixture::kCycleChainA, 101, false, {0x16, 0x16, 0x16, 0x16, 0x12, 0x90, 0x20});
    case 2:
      return Seed(tmc_fixture::kCycleAreaA, 701, true, {});
    case 3:
      // The largest location and event codes their fields can hold.
      return Seed(65535, 2047, true, {});
    default:
      return Seed(tmc_fixture::kTriangle, 1200, false, {0x97, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  traffic::RdsTmcMessage record;
  if (size > 0) std::memcpy(record.bytes, data, size < sizeof record.bytes ? size : sizeof record.bytes);
  // Needs all four time bytes; with 22 to 25 bytes the time stays 0.
  if (size >= 26) std::memcpy(&record.time, data + 22, 4);
  traffic::TmcMessage message(record, Tables(), nullptr, 2);
  message.Prepare();
  traffic::ComposeTmcMessageText(message);
  (void)message.GetText();
  (void)message.MessageExtent();
  (void)traffic::FreeFormatFields(record);
  return 0;
}
