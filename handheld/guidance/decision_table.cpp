/*
 * Reads decision tables from text and answers a junction's decision from them. ReadDecisionTables
 * turns a Module line, a Condition line and the Value lines after them into one table, whose keys
 * are a row's values joined by dots. Evaluate joins a junction record's parameters in the same
 * condition order, so that the two keys can meet; a change of separator or order on one side must
 * be made on the other too.
 */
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
  // Keys without a result get an empty one and surplus results are dropped, so the loop can index
  // both lists alike.
  m_results.resize(m_keys.size());
  m_rows.clear();
  for (size_t i = 0; i < m_keys.size(); ++i) InsertFirst(m_rows, m_keys[i], m_results[i]);
  return !m_keys.empty();
}

std::u16string LowerCase(std::u16string_view text) {
  std::u16string lower(text);
  for (char16_t& c : lower) c = platform::Utf16Lower(c);
  return lower;
}

DecisionTableSet& DecisionTableSet::Instance() {
  static DecisionTableSet set;
  return set;
}

void DecisionTableSet::Append(DecisionTable table) {
  // Both lists must grow together, as Find uses one index for the two.
  m_lower_names.push_back(LowerCase(table.Name()));
  m_tables.push_back(std::move(table));
}

const DecisionTable* DecisionTableSet::Find(std::u16string_view kind) const {
  for (size_t i = 0; i < m_tables.size(); ++i) {
    const std::u16string& name = m_lower_names[i];
    // Lower-casing works unit by unit and keeps the length, so names of different length cannot
    // match.
    if (name.size() != kind.size()) continue;
    // The stored name is lower case already (lowering twice changes nothing): a unit equal to it needs no mapping.
    size_t k = 0;
    while (k < name.size() && (name[k] == kind[k] || name[k] == platform::Utf16Lower(kind[k]))) ++k;
    if (k == name.size()) return &m_tables[i];
  }
  return nullptr;
}

const std::vector<std::u16string>& DecisionTableSet::ConditionsOf(std::u16string_view kind) const {
  static const std::vector<std::u16string> kNone;
  const DecisionTable* table = Find(kind);
  return table ? table->Conditions() : kNone;
}

std::u16string DecisionTableSet::Evaluate(const JunctionRecord& record) const {
  const DecisionTable* table = Find(record.kind);
  if (table == nullptr) return {};
  std::u16string key;
  for (size_t i = 0; i < table->Conditions().size(); ++i) {
    if (i > 0) key += u'.';
    auto value = record.parameters.find(table->Conditions()[i]);
    // A missing parameter leaves its place empty but keeps the dot: values a and c around a
    // missing one give the key "a..c".
    if (value != record.parameters.end()) key += value->second;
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
    // The Module line that ends this table stays in `line`, so the outer loop starts the next
    // table from it without reading on.
    while ((have_line = reader.ReadTableLine(line)) && !StartsWithModule(line)) {
      FieldSplitter row(line);
      if (row.Next() != "Value") continue;
      std::string key;
      for (size_t i = 0; i < conditions.size(); ++i) {
        if (i > 0) key += '.';
        // As many fields as there are conditions form the key, and the next one is the result:
        // with two conditions, the fields Left, Yes and Turn give the key "Left.Yes" and the
        // result "Turn".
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
