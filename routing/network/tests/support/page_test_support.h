// Test support for the network page tests: files written and read through the layer's file functions in either
// build's path form, and a compact (defragmented) page laid out from expanded records, which the tests need until
// the export's defragmenter exists.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "routing/network/network_flavour.h"
#include "routing/network/network_record.h"

namespace network_test {

// A host path in this build's path form.
NetworkPath ToNetworkPath(const std::string& path);

// A Win32 file backend of this build opened at `path` with the backend's `mode` (0 read, 2 read and write).
std::unique_ptr<NetworkFileBackend> OpenNetworkFile(const std::string& path, int mode);

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> ReadBytes(const std::string& path);

// One record of a page: its expanded bytes (BuildRecord) and whether the compact page stores its link entries in
// the 6-byte form (which sets header bit 28 in both forms).
struct CompactSource {
  std::vector<uint8_t> record;
  bool short_entries = false;
};

// The expanded page the records make at `page` of `page_size` bytes: records in order from offset 0, node numbers
// counting up from the first record's, bit 28 set for short-entry records, then the end header when 4 bytes are
// left. None when they do not fit.
std::optional<std::vector<uint8_t>> ExpandedPage(const std::vector<CompactSource>& records, uint32_t page_size);

// The same records in the compact form: the first record's header word whole, later records only its top byte,
// short entries as {signed offset from the record's expanded place, length word, class word}, and a final top
// byte 0. None when a short entry's target is further than a signed 16-bit offset reaches.
std::optional<std::vector<uint8_t>> CompactPage(const std::vector<CompactSource>& records, uint32_t page_size,
                                                uint16_t page);

}  // namespace network_test
