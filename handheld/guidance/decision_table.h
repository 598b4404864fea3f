// Decision tables: which sentence the guidance speaks at a junction is data, not code. A table is named by a
// junction kind (or "driverRequest"), lists its conditions, and maps the joined condition values (the row key,
// "Right.Simple_Fork") to a sentence name or "NoAdvice".
//
// Like the rest of the guidance, the tables take no lock: callers serialise (the onboard server's lock).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "handheld/guidance/guidance_files.h"

namespace guidance {

class DecisionTable {
 public:
  // Sets name, conditions and rows; row i is keys[i] -> results[i] (the first row of a key wins). True when the
  // table has at least one row. `results` shorter than `keys` gives empty results for the rest.
  bool Build(std::u16string name, std::vector<std::u16string> conditions, std::vector<std::u16string> keys,
             std::vector<std::u16string> results);
  // The result of the row with `key`, or the empty text.
  std::u16string Lookup(std::u16string_view key) const { return guidance::Lookup(m_rows, key); }

  const std::u16string& Name() const { return m_name; }
  const std::vector<std::u16string>& Conditions() const { return m_conditions; }
  const std::vector<std::u16string>& Keys() const { return m_keys; }
  const std::vector<std::u16string>& Results() const { return m_results; }

 private:
  std::u16string m_name;
  std::vector<std::u16string> m_conditions;
  KeyedTable m_rows;
  std::vector<std::u16string> m_keys;
  std::vector<std::u16string> m_results;
};

// The input of an evaluation: a junction kind and the value of each condition. `text` and `number` travel with
// the record for the advisor and are not read by the evaluation.
struct JunctionRecord {
  std::u16string kind;
  KeyedTable parameters;
  std::u16string text;
  int number = 0;
};

using JunctionRecordList = std::vector<JunctionRecord>;

// The tables in the order they were read.
class DecisionTableSet {
 public:
  // The process-wide set the guidance configuration loads into (made on first use).
  static DecisionTableSet& Instance();

  void Append(DecisionTable table);
  void Clear() {
    m_tables.clear();
    m_lower_names.clear();
  }
  size_t Size() const { return m_tables.size(); }
  const DecisionTable& At(size_t index) const { return m_tables.at(index); }

  // The first table whose name equals `kind` without regard to case; null when there is none.
  const DecisionTable* Find(std::u16string_view kind) const;
  // The conditions of that table; empty when there is none.
  const std::vector<std::u16string>& ConditionsOf(std::u16string_view kind) const;
  // The sentence name for the record: the row of its kind's table whose key is the record's condition values
  // joined with "." (a condition missing from the record counts as the empty value). Empty when no table or no
  // row applies.
  std::u16string Evaluate(const JunctionRecord& record) const;

 private:
  std::vector<DecisionTable> m_tables;
  // Each table's name in lower case, so that a search lowers only the kind it looks for: the advisor searches
  // twice per junction.
  std::vector<std::u16string> m_lower_names;
};

// Reads "DecisionTables.csv" lines and appends every complete table to `set`. A table is a "Module" line naming
// it, a "Condition" line right after it listing the conditions up to the first empty field, and "Value" rows of one
// value per condition followed by the result. A table ends at the next line beginning with "Module" or at the end.
// A module line not followed by a condition line is skipped with that line; other lines are skipped.
void ReadDecisionTables(LineReader& reader, DecisionTableSet& set);

// Table names compare without regard to case (the layer's one case mapping): `text` in its lower case.
std::u16string LowerCase(std::u16string_view text);

}  // namespace guidance
