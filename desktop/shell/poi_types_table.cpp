// The point-of-interest type tables and the category list (poi_types_table.h).
#include "desktop/shell/poi_types_table.h"

#include "foundation/blowfish.h"
#include "platform/kernel/files.h"

// Each call starts over: the old records, the read position and the error go first, so a failed
// reload leaves nothing of the former table for Next to hand out.
bool PoiTypeTableReader::Load() {
  m_records.clear();
  m_next = 0;
  m_error.clear();
  if (!m_has_key) {
    m_error = "no key for the POI type table " + m_path;
    return false;
  }
  HANDLE file = CreateFileA(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    m_error = "cannot open the POI type table " + m_path;
    return false;
  }
  DWORD high = 0;
  const DWORD size = GetFileSize(file, &high);
  // The high half must be zero as well, since a file of 4 GB and 10 bytes would otherwise pass as
  // one of 10 bytes.
  if (size == INVALID_FILE_SIZE || high != 0 || size > kMaxFileBytes) {
    CloseHandle(file);
    m_error = "the POI type table " + m_path + " is larger than " + std::to_string(kMaxFileBytes) + " bytes";
    return false;
  }
  std::vector<uint8_t> bytes(size);
  DWORD read = 0;
  // An empty file skips the read and still passes the check below, because read stays 0 and equals
  // size.
  const BOOL ok = size == 0 || ReadFile(file, bytes.data(), size, &read, nullptr);
  CloseHandle(file);
  if (!ok || read != size) {
    m_error = "cannot read the POI type table " + m_path;
    return false;
  }
  m_records = Decode(std::move(bytes), m_key).records;
  return true;
}

bool PoiTypeTableReader::Next(PoiRecord& record) {
  if (m_next >= m_records.size()) return false;
  record = m_records[m_next++];
  return true;
}

// Integer division rounds the length up: with 8-byte blocks 13 bytes become 20 / 8 * 8 = 16, while
// 16 stay 16 and 0 stay 0.
PoiTable PoiTypeTableReader::Decode(std::vector<uint8_t> bytes, const PoiKey& key) {
  // The writer pads to whole blocks; a cut file gets zeros, which decipher to noise in its last block only.
  bytes.resize((bytes.size() + Blowfish::kBlockBytes - 1) / Blowfish::kBlockBytes * Blowfish::kBlockBytes, 0);
  Blowfish(key.data(), key.size()).DecryptInPlace(bytes.data(), bytes.size(), Blowfish::kElectronicCodeBook);
  return ParsePoiTable(bytes);
}

BEGIN_MESSAGE_MAP(PoiCategoryList, CComboBox)
  ON_CONTROL_REFLECT(CBN_SELENDOK, OnSelEndOk)
END_MESSAGE_MAP()

const char* PoiCategoryList::TableFileName(int language) {
  switch (language) {
    case 1: return "English_Poitypes.bin";
    case 2: return "German_Poitypes.bin";
    case 3: return "French_Poitypes.bin";
    case 4: return "Spanish_Poitypes.bin";
    case 5: return "Italian_Poitypes.bin";
    case 6: return "Dutch_Poitypes.bin";
    default: return "poitypes.bin";
  }
}

void PoiCategoryList::Clear() {
  // The entries go before m_ranges, because their item data points into it.
  if (GetSafeHwnd() != nullptr) ResetContent();
  m_selection = nullptr;
  m_ranges.clear();
}

int PoiCategoryList::Fill(int language, const CString& folder) {
  Clear();
  m_fill_error.clear();
  PoiTypeTableReader reader(std::string(static_cast<const char*>(folder)) + "\\" + TableFileName(language));
  // Without the installation's key no table can be read: the list stays empty, and nothing asks the user.
  if (const std::optional<PoiKey> key = PoiCipherKey()) reader.SetKey(*key);
  if (!reader.Load()) {
    m_fill_error = reader.Error();
    return 0;
  }
  PoiRecord record;
  while (reader.Next(record)) {
    const int index = AddString(record.name.c_str());
    if (index < 0) break;
    // Each range has its own allocation, so a growing vector moves only the owning pointers and
    // the addresses kept as item data stay valid.
    m_ranges.push_back(std::make_unique<PoiTypeRange>(PoiTypeRange{record.first, record.second}));
    // The index AddString returned is used, not a running count, since a sorted box may insert an
    // entry before others.
    SetItemData(index, reinterpret_cast<DWORD_PTR>(m_ranges.back().get()));
  }
  if (GetCount() > 0) {
    // Selecting from code sends no CBN_SELENDOK, so OnSelEndOk does not run and m_selection is set
    // here.
    SetCurSel(0);
    m_selection = reinterpret_cast<const PoiTypeRange*>(GetItemData(0));
  }
  return GetCount();
}

void PoiCategoryList::OnSelEndOk() {
  const int index = GetCurSel();
  m_selection = index >= 0 ? reinterpret_cast<const PoiTypeRange*>(GetItemData(index)) : nullptr;
  if (CWnd* parent = GetParent()) {
    // SendMessage returns only after the parent has handled the message, so m_selection must be
    // set before it for the parent to read the new choice.
    parent->SendMessage(WM_COMMAND, kSelectionChanged, reinterpret_cast<LPARAM>(GetSafeHwnd()));
  }
}
