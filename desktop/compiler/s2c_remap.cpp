// Remapping of a coarser level's spatial index through S2C.fsr.
#include "desktop/compiler/s2c_remap.h"

#include "BasicComp/RetrievalEngine/Code/rid_file.h"
#include "BasicComp/RetrievalEngine/Code/rid_format.h"
#include "foundation/file_pool.h"
#include "foundation/byte_order.h"
#include "foundation/fsr_reader.h"

namespace {

// The index and the table share one pool; 8 MB holds the table's working set and a run of index pages.
constexpr uint32_t kPoolKB = 8192;
constexpr uint32_t kObjectWordOffset = 0;
constexpr uint32_t kCodeOffset = 8;
// The S2C record: source key (u32), then the level-0 position number (u32).
constexpr uint32_t kS2CRecordSize = 8;
constexpr uint32_t kPositionOffset = 4;
constexpr uint32_t kKeySize = 4;

uint32_t LookUp(const FsrFile& table, uint32_t key) {
  uint8_t bytes[4];
  StoreU32(bytes, key);
  const FsrRecordSet found = table.LowerBound(fsr::ByteRange{bytes, sizeof(bytes)}, false);
  return found.IsValid() ? LoadU32(found.Record() + kPositionOffset) : 0;
}

}  // namespace

bool IsRemappedCode(uint16_t code) { return code <= 1099 || (code >= 1400 && code <= 1420); }

bool MapRidThroughS2C(const std::string& index_path, const std::string& s2c_path) {
  FilePoolPtr pool = FilePool::Create(kPoolKB);
  RidFile index(pool);
  if (!index.Open(index_path, false)) return false;
  FsrFile table(pool);
  // A table of another layout would be read past its records or searched with a key of the wrong size.
  if (!table.Open(s2c_path.c_str()) || table.RecordSize() != kS2CRecordSize || table.Header().key_size != kKeySize) {
    index.Close();
    return false;
  }
  bool ok = true;
  for (IndexCursor walk = index.OpenWalk(); walk.IsValid(); walk.Next()) {
    uint8_t* entry = walk.MutableEntry();
    if (entry == nullptr) {
      ok = false;
      break;
    }
    const uint16_t code = LoadU16(entry + kCodeOffset);
    const uint32_t key = LoadU32(entry + kObjectWordOffset);
    StoreU32(entry + kObjectWordOffset, IsRemappedCode(code) ? LookUp(table, key) : 0);
  }
  if (ok) ok = index.SetIndexState(kRemappedIndexState);
  table.Close();
  index.Close();
  return ok;
}
