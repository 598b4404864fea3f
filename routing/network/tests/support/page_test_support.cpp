/*
 * Moves test files through the network layer's own file backend and lays out the same records as
 * an expanded and as a compact page. Both page builders take their headers from HeaderOf and
 * number the records upwards from the first one's node number, so the two results describe the
 * same page and can be compared.
 */
#include "routing/network/tests/support/page_test_support.h"

#include <cstring>

#include "foundation/byte_order.h"
#include "platform/kernel/codepage.h"

namespace network_test {

NetworkPath ToNetworkPath(const std::string& path) {
  // Both branches compile in both builds; only the build's own one runs.
  if constexpr (kHandheldNetwork) {
    const std::u16string wide = platform::Utf8ToUtf16(path);
    return NetworkPath(wide.begin(), wide.end());
  } else {
    return NetworkPath(path.begin(), path.end());
  }
}

std::unique_ptr<NetworkFileBackend> OpenNetworkFile(const std::string& path, int mode) {
  auto file = std::make_unique<BasicWin32FileBackend<NetworkChar>>();
  if (!file->Open(ToNetworkPath(path).c_str(), mode)) return nullptr;
  return file;
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  auto file = OpenNetworkFile(path, 3);
  if (file == nullptr) file = OpenNetworkFile(path, 2);
  if (file != nullptr && !bytes.empty()) file->WriteBlock(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// An empty vector stands for a file that does not open, an empty file and a failed read alike.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  auto file = OpenNetworkFile(path, 0);
  if (file == nullptr) return {};
  file->Seek(0, 2);
  const long size = file->Tell();
  std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
  file->Seek(0, 0);
  if (!bytes.empty() && !file->ReadBlock(bytes.data(), static_cast<uint32_t>(bytes.size()))) return {};
  return bytes;
}

namespace {

// Keeps the record's top byte and replaces its node number. The compact bit is only ever added: a
// record that already carries it keeps it when short_entries is false.
uint32_t HeaderOf(const CompactSource& source, uint32_t node_number) {
  uint32_t header = (LoadU32(source.record.data()) & 0xFF000000u) | (node_number & kMaxNodeNumber);
  if (source.short_entries) header |= kHeaderCompactBit;
  return header;
}

}  // namespace

std::optional<std::vector<uint8_t>> ExpandedPage(const std::vector<CompactSource>& records, uint32_t page_size) {
  std::vector<uint8_t> page(page_size, 0);
  if (records.empty()) return std::nullopt;
  const uint32_t first_node = LoadU32(records.front().record.data()) & kMaxNodeNumber;
  size_t at = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const std::vector<uint8_t>& record = records[i].record;
    if (at + record.size() > page_size) return std::nullopt;
    std::memcpy(page.data() + at, record.data(), record.size());
    StoreU32(page.data() + at, HeaderOf(records[i], first_node + static_cast<uint32_t>(i)));
    at += record.size();
  }
  // A page with fewer than 4 bytes left gets no end header; its tail stays zero.
  if (page_size - at >= 4) StoreEndHeader(page.data() + at);
  return page;
}

std::optional<std::vector<uint8_t>> CompactPage(const std::vector<CompactSource>& records, uint32_t page_size,
                                                uint16_t page) {
  std::vector<uint8_t> out;
  if (records.empty()) return std::nullopt;
  const uint32_t first_node = LoadU32(records.front().record.data()) & kMaxNodeNumber;
  uint64_t expanded_at = 0;
  for (size_t i = 0; i < records.size(); ++i) {
    const CompactSource& source = records[i];
    const auto layout = ComputeRecordLayout(source.record.data(), source.record.size());
    if (!layout) return std::nullopt;
    const uint32_t header = HeaderOf(source, first_node + static_cast<uint32_t>(i));
    if (i == 0) {
      AppendU32(out, header);
    } else {
      out.push_back(static_cast<uint8_t>(header >> 24));
    }
    for (uint32_t l = 0; l < layout->link_count; ++l) {
      const PackedNetworkRecord link = PackedNetworkRecord::Load(source.record.data() + layout->LinkEntryOffset(l));
      if (source.short_entries) {
        // Measured from the record's place in the expanded file, not from its place in this page.
        // With 256-byte pages, a record at expanded offset 40 of page 1 lies at 296, so a target
        // at file position 16 gives -280; signed 64-bit arithmetic keeps such backward offsets
        // from wrapping.
        const int64_t offset = static_cast<int64_t>(FilePosition(link.target, page_size)) -
                               static_cast<int64_t>(static_cast<uint64_t>(page) * page_size + expanded_at);
        if (offset < INT16_MIN || offset > INT16_MAX) return std::nullopt;
        AppendI16(out, static_cast<int16_t>(offset));
        AppendU16(out, link.length_word);
        AppendU16(out, link.class_word);
      } else {
        out.insert(out.end(), source.record.begin() + layout->LinkEntryOffset(l),
                   source.record.begin() + layout->LinkEntryOffset(l) + kLinkEntryBytes);
      }
    }
    const uint32_t rest_from = layout->LinkEntryOffset(layout->link_count);
    out.insert(out.end(), source.record.begin() + rest_from, source.record.end());
    // Grows by the expanded size, although fewer bytes may have been written, because the next
    // record's short offsets count from its expanded place.
    expanded_at += source.record.size();
  }
  // Sits where the next record's top byte would be. It is added before the size check, so the page
  // must have room for it as well.
  out.push_back(0);
  if (out.size() > page_size) return std::nullopt;
  out.resize(page_size, 0);
  return out;
}

}  // namespace network_test
