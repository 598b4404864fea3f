// Encoding of ".nam" name records.
#include "BasicComp/RetrievalEngine/Code/name_record.h"

namespace {

constexpr size_t kMaxTextLength = 255;  // the length byte
constexpr char kRecordEnd = '|';

}  // namespace

std::string EncodeNameRecord(const std::vector<NameEntry>& entries) {
  if (entries.empty()) return {};
  std::string record;
  for (size_t i = 0; i < entries.size(); ++i) {
    const NameEntry& entry = entries[i];
    if (entry.text.size() > kMaxTextLength) return {};
    // Readers take a '|' after a code as the record's end, so a later entry cannot start with that byte.
    if (i > 0 && entry.text.size() == static_cast<unsigned char>(kRecordEnd)) return {};
    record.push_back(static_cast<char>(entry.text.size()));
    record += entry.text;
    record.push_back(static_cast<char>(entry.code));
  }
  record.push_back(kRecordEnd);
  return record;
}
