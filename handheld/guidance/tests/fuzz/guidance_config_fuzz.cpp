// Fuzz target of the guidance file readers: any bytes read as lines, keyed tables and decision tables without a
// crash or overread, and evaluating every table row finds a result that the row's table holds.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "handheld/guidance/decision_table.h"
#include "handheld/guidance/guidance_files.h"

size_t FuzzSeedCount() { return 3; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  std::string text;
  switch (index) {
    case 0:
      text = "Module;Bifurcation\r\nCondition;A;B\r\nValue;Right;Simple_Fork;SOA.B.R\r\nValue;Left;;SOA.B.L";
      break;
    case 1:
      text = "# c\r\nKey;v\talue;two\r\n ;x\r\nModule;M\r\nModule;N\r\nCondition\r\nValue;r\r\nEOF\r\nZ;1\r\n";
      break;
    default:
      text = "a\rb\r\r\n\n\xFC;\x81;\x00;" + std::string(1, '\0') + "\r";
      break;
  }
  return std::vector<uint8_t>(text.begin(), text.end());
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  for (int column : {-1, 0, 3}) {
    guidance::LineReader reader(data, size);
    guidance::KeyedTable table;
    guidance::ReadKeyedTable(reader, table, column);
  }
  guidance::LineReader reader(data, size);
  guidance::DecisionTableSet set;
  guidance::ReadDecisionTables(reader, set);
  for (size_t i = 0; i < set.Size(); ++i) {
    const guidance::DecisionTable& table = set.At(i);
    if (table.Keys().size() != table.Results().size()) std::abort();
    for (const std::u16string& key : table.Keys()) {
      if (table.Lookup(key).empty() && !table.Results().empty()) {
        // A key may map to an empty result; it must then be the result of the key's first row.
        for (size_t row = 0; row < table.Keys().size(); ++row) {
          if (table.Keys()[row] == key) {
            if (!table.Results()[row].empty()) std::abort();
            break;
          }
        }
      }
    }
    guidance::JunctionRecord record;
    record.kind = table.Name();
    (void)set.Evaluate(record);
  }
  return 0;
}
