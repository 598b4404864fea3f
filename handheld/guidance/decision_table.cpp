#include "handheld/guidance/decision_table.h"

#include <utility>

#include "platform/kernel/codepage.h"

namespace guidance {

bool DecisionTable::Build(std::u16string name, std::vector<std::u16string> conditions,
                          std::vector<std::u16string> keys, std::vector<std::u16string> results) {
  m_name = std::move(name);
  m_conditions = std::move(conditions);
  m_keys = std::move(keys);
  m_results = std::move(results);
  m_results.resize(m_keys.size());
  m_rows.clear();
  for (size_t i = 0; i < m_keys.size(); ++i) InsertFirst(m_rows, m_keys[i], m_results[i]);
  return !m_keys.empty();
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (platform::Utf16Lower(a[i]) != platform::Utf16Lower(b[i])) return false;
  }
  return true;
}

DecisionTableSet& DecisionTableSet::Instance() {
  static DecisionTableSet set;
  return set;
}

const DecisionTable* DecisionTableSet::Find(std::u16string_view kind) const {
  for (const DecisionTable& table : m_tables) {
    if (EqualsNoCase(table.Name(), kind)) return &table;
  }
  return nullptr;
}

std::vector<std::u16string> DecisionTableSet::ConditionsOf(std::u16string_view kind) const {
  const DecisionTable* table = Find(kind);
  return table ? table->Conditions() : std::vector<std::u16string>();
}

std::u16string DecisionTableSet::Evaluate(const JunctionRecord& record) const {
  const DecisionTable* table = Find(record.kind);
  if (table == nullptr) return {};
  std::u16string key;
  for (size_t i = 0; i < table->Conditions().size(); ++i) {
    if (i > 0) key += u'.';
    key += Lookup(record.parameters, table->Conditions()[i]);
  }
  return table->Lookup(key);
}

namespace {

bool StartsWithModule(const std::string& line) { return line.compare(0, 6, "Module") == 0; }

}  // namespace

void ReadDecisionTables(LineReader& reader, DecisionTableSet& set) {
  std::string line;
  bool have_line = reader.ReadTableLine(line);
  while (have_line) {
    FieldSplitter module_fields(line);
    if (module_fields.Next() != "Module") {
      have_line = reader.ReadTableLine(line);
      continue;
    }
    std::u16string name = WideStringFromNarrow(module_fields.Next());
    if (!reader.ReadTableLine(line)) break;
    FieldSplitter condition_fields(line);
    if (condition_fields.Next() != "Condition") {
      // The module line and this one are both dropped; the table's rows are skipped as ordinary lines.
      have_line = reader.ReadTableLine(line);
      continue;
    }
    std::vector<std::u16string> conditions;
    for (std::string_view field = condition_fields.Next(); !field.empty(); field = condition_fields.Next()) {
      conditions.push_back(WideStringFromNarrow(field));
    }
    std::vector<std::u16string> keys;
    std::vector<std::u16string> results;
    while ((have_line = reader.ReadTableLine(line)) && !StartsWithModule(line)) {
      FieldSplitter row(line);
      if (row.Next() != "Value") continue;
      std::string key;
      for (size_t i = 0; i < conditions.size(); ++i) {
        if (i > 0) key += '.';
        key += row.Next();
      }
      keys.push_back(WideStringFromNarrow(key));
      results.push_back(WideStringFromNarrow(row.Next()));
    }
    DecisionTable table;
    table.Build(std::move(name), std::move(conditions), std::move(keys), std::move(results));
    set.Append(std::move(table));
  }
}

}  // namespace guidance
