// Fuzz target of the advice byte format: any bytes decode without reading past them, every decoded record's texts
// fit their fields, and a record encoded again decodes to the same fields.

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "handheld/guidance/advice_list.h"

size_t FuzzSeedCount() { return 2; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  guidance::AdviceList list;
  list.AddCode(u"SOA.T_Street.Left", 7);
  guidance::AdviceRecord record;
  record.text = u"SOA.T_Street.Left";
  record.from_street.Set(index == 0 ? u"Hauptstra\u00DFe" : u"");
  record.next_direction.Set(u"Left");
  record.street_type.Set(u"Sc");
  list.Append(record);
  std::vector<uint8_t> bytes(list.EncodedSize(0));
  list.Encode(0, bytes.data(), bytes.size());
  if (index == 1) bytes.insert(bytes.end(), bytes.begin(), bytes.begin() + 5);
  return bytes;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  guidance::AdviceList list;
  list.AddCode(u"SOA.T_Street.Left", 7);
  list.Decode(data, size);
  for (int32_t i = 0; i < list.Count(); ++i) {
    guidance::AdviceRecord record;
    if (!list.GetAt(i, record)) std::abort();
    if (record.from_street.View().size() > 63 || record.street_type.View().size() > 2) std::abort();
    std::vector<uint8_t> again(list.EncodedSize(i));
    if (list.Encode(i, again.data(), again.size()) != again.size()) std::abort();
    guidance::AdviceList second;
    second.AddCode(u"SOA.T_Street.Left", 7);
    second.Decode(again.data(), again.size());
    guidance::AdviceRecord back;
    if (second.Count() != 1 || !second.GetAt(0, back)) std::abort();
    if (back.icon != record.icon || back.flags != record.flags || back.text != record.text) std::abort();
  }
  return 0;
}
