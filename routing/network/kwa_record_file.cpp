/*
 * Creates a uniquely named scratch file and serves fixed-size records from it through a page
 * cache. The constructor creates the file and hands its handle, wrapped in a backend, to the
 * cache, which does the page reads and writes from then on. Both record accessors first run
 * CreateUp, which initialises the missing records in order, and then fetch the page of the wanted
 * one. The destructor flushes, closes and, for a temporary file, deletes, in that order.
 */
#include "routing/network/kwa_record_file.h"

#include <atomic>
#include <cstring>
#include <random>

#include "foundation/byte_order.h"
#include "platform/kernel/errors.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"

namespace {

// A backend over a handle the record file created itself: the file is never opened a second time by name, so
// nothing can be swapped in between its creation and its use.
class CreatedFileBackend : public NetworkFileBackend {
 public:
  explicit CreatedFileBackend(HANDLE handle) : m_handle(handle) {}
  ~CreatedFileBackend() override { Close(); }

  // The handle arrives through the constructor, so opening by name is refused.
  bool Open(const NetworkChar* /*path*/, int /*mode*/) override { return false; }
  long Seek(long offset, int origin) override {
    if (!IsOpen()) return -1;
    const DWORD method = origin == 0 ? FILE_BEGIN : origin == 1 ? FILE_CURRENT : FILE_END;
    // SetFilePointer takes the distance as two halves and returns the new position's upper half in
    // `high`. An offset of -4 gives high -1 and low 0xFFFFFFFC, a move four bytes back.
    LONG high = static_cast<LONG>(static_cast<int64_t>(offset) >> 32);
    const DWORD low = SetFilePointer(m_handle, static_cast<LONG>(offset & 0xFFFFFFFF), &high, method);
    return static_cast<long>((static_cast<int64_t>(high) << 32) | low);
  }
  bool ReadBlock(void* buffer, uint32_t count) override {
    DWORD got = 0;
    // ReadFile also succeeds at the end of the file with fewer bytes, so the count is compared: a
    // partial block is a failure.
    return IsOpen() && ReadFile(m_handle, buffer, count, &got, nullptr) && got == count;
  }
  bool WriteBlock(const void* buffer, uint32_t count) override {
    DWORD put = 0;
    return IsOpen() && WriteFile(m_handle, buffer, count, &put, nullptr) && put == count;
  }
  bool IsOpen() const override { return m_handle != INVALID_HANDLE_VALUE; }
  long Tell() override { return Seek(0, 1); }
  bool Close() override {
    if (!IsOpen()) return false;
    const bool closed = CloseHandle(m_handle) != FALSE;
    // Marks the backend closed, so the destructor's Close after an explicit one does not close the
    // handle twice.
    m_handle = INVALID_HANDLE_VALUE;
    return closed;
  }

 private:
  HANDLE m_handle;
};

HANDLE CreateNew(const NetworkPath& path) {
  constexpr DWORD kAccess = GENERIC_READ | GENERIC_WRITE;
  // Outside a template both branches are compiled, so the casts let the one with the other
  // character width compile.
  if constexpr (kHandheldNetwork) {
    return CreateFileW(reinterpret_cast<LPCWSTR>(path.c_str()), kAccess, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  } else {
    return CreateFileA(reinterpret_cast<LPCSTR>(path.c_str()), kAccess, 0, nullptr, CREATE_NEW,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  }
}

bool DeleteByName(const NetworkPath& path) {
  if constexpr (kHandheldNetwork) {
    return DeleteFileW(reinterpret_cast<LPCWSTR>(path.c_str())) != FALSE;
  } else {
    return DeleteFileA(reinterpret_cast<LPCSTR>(path.c_str())) != FALSE;
  }
}

// The given name plus "." and six characters; a name that exists already is skipped, never opened.
HANDLE CreateUnique(const NetworkPath& prefix, NetworkPath& created) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::atomic<uint32_t> counter{0};
  std::random_device device;
  // The counter gives calls in one process different seeds even if the device repeats a value.
  std::mt19937 random(device() ^ (counter.fetch_add(1) * 0x9E3779B9u));
  // Enough tries that only a folder that refuses every name (missing, read-only) gives up.
  for (int attempt = 0; attempt < 64; ++attempt) {
    NetworkPath name = prefix;
    name.push_back(static_cast<NetworkChar>('.'));
    for (int i = 0; i < 6; ++i) name.push_back(static_cast<NetworkChar>(kAlphabet[random() % 36]));
    const HANDLE handle = CreateNew(name);
    if (handle != INVALID_HANDLE_VALUE) {
      created = name;
      return handle;
    }
    const DWORD error = GetLastError();
    // Only a name collision is worth another try; another error would meet the next name too.
    if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

}  // namespace

template <uint32_t kRecordSize>
KwaRecordFile<kRecordSize>::KwaRecordFile(uint32_t page_size, uint16_t page_budget, const NetworkPath& path,
                                          bool temporary)
    : m_cache(page_size, false), m_records_per_page(page_size / kRecordSize), m_temporary(temporary) {
  m_cache.SetPageBudget(page_budget);
  // A page smaller than one record gives zero records per page and is refused before a file is
  // created.
  const HANDLE handle = m_records_per_page > 0 ? CreateUnique(path, m_path) : INVALID_HANDLE_VALUE;
  if (handle == INVALID_HANDLE_VALUE) {
    RaisePageFailure(PageFailure::kWrite);
    // Reached where the failure is reported rather than thrown; m_open stays false.
    return;
  }
  m_cache.Attach(std::make_unique<CreatedFileBackend>(handle));
  m_open = true;
}

template <uint32_t kRecordSize>
KwaRecordFile<kRecordSize>::~KwaRecordFile() {
  if (!m_open) return;
  // A temporary file is deleted next: writing its pages would be wasted.
  if (m_temporary) m_cache.SetNoWriteBack(true);
  // An exception leaving a destructor ends the program, so a failed flush is repeated with writing
  // back turned off.
  try {
    m_cache.FlushAll();
  } catch (const KWAException&) {
    m_cache.SetNoWriteBack(true);
    m_cache.FlushAll();
  }
  // The handle was opened without sharing, so the file must be closed before it can be deleted.
  m_cache.CloseFile();
  if (m_temporary) DeleteByName(m_path);
}

template <uint32_t kRecordSize>
RecordPageNode<kRecordSize>* KwaRecordFile<kRecordSize>::PageOf(uint32_t n) {
  const uint32_t page = n / m_records_per_page;
  // Page numbers are 16 bits: without this check page 65536 would become page 0.
  if (page > 0xFFFF) return nullptr;
  return m_cache.GetPage(static_cast<uint16_t>(page));
}

// Continues from m_next_record: with 3 records present, n = 5 initialises 3, 4 and 5, and n = 2
// does nothing. The count advances after each record, so a call that fails midway can be resumed
// by a later one.
template <uint32_t kRecordSize>
bool KwaRecordFile<kRecordSize>::CreateUp(uint32_t n) {
  if (!m_open || n / m_records_per_page > 0xFFFF) return false;
  // The unsigned comparison of the records' numbers: nothing to do once n lies below the next record.
  for (uint32_t i = m_next_record; i <= n; ++i) {
    RecordPageNode<kRecordSize>* node = PageOf(i);
    if (node == nullptr) return false;
    uint8_t* record = node->RecordForWrite(static_cast<uint16_t>(i % m_records_per_page));
    // Only bytes 8 to 15 of a 16-byte record are set here; a 6-byte record is set whole.
    if constexpr (kRecordSize == 16) {
      StoreU16(record + 8, 0xFFFF);
      StoreU16(record + 10, 0xFFFF);
      StoreU32(record + 12, 0);
    } else {
      StoreU16(record, 0xFFFF);
      StoreU16(record + 2, 0xFFFF);
      StoreU16(record + 4, 0xFFFF);
    }
    m_next_record = i + 1;
    // Incrementing the largest number would wrap to 0 and the loop would never end.
    if (i == 0xFFFFFFFFu) break;
  }
  return true;
}

// With 4096-byte pages of 16-byte records, n = 1000 is slot 232 of page 3. Reading a record that
// does not exist yet also dirties pages, since CreateUp writes it first.
template <uint32_t kRecordSize>
const uint8_t* KwaRecordFile<kRecordSize>::Record(uint32_t n) {
  if (!CreateUp(n)) return nullptr;
  RecordPageNode<kRecordSize>* node = PageOf(n);
  return node != nullptr ? node->Record(static_cast<uint16_t>(n % m_records_per_page)) : nullptr;
}

template <uint32_t kRecordSize>
uint8_t* KwaRecordFile<kRecordSize>::RecordForWrite(uint32_t n) {
  if (!CreateUp(n)) return nullptr;
  RecordPageNode<kRecordSize>* node = PageOf(n);
  return node != nullptr ? node->RecordForWrite(static_cast<uint16_t>(n % m_records_per_page)) : nullptr;
}

// The member templates are defined in this file, so both sizes are instantiated here for the
// header's extern declarations.
template class KwaRecordFile<16>;
template class KwaRecordFile<6>;
