// The export's object type filter, from the export tool's settings "Export poly" (0 drops areas) and "Type Filter"
// (an expression over x, the entry's type code). The level compile driver hands it to every level's compiler, which
// keeps it without consulting it.
#pragma once

#include <memory>
#include <string>

#include "desktop/compiler/map_compiler.h"
#include "desktop/controls/expression.h"

struct TypeFilterSettings {
  int export_poly = 1;
  std::string text;  // empty: accept every type
};

// The export tool's settings section, HKCU "Software\Local AppWizard-Generated Applications\LoxbridgeZed\Settings".
// Missing values give the defaults.
TypeFilterSettings ReadTypeFilterSettings();

class TypeFilter final : public IndexEntryFilter {
 public:
  // The text the filter falls back to when the setting is empty or does not parse.
  static constexpr char kAcceptAll[] = "1 || x";

  explicit TypeFilter(const TypeFilterSettings& settings);
  bool Accepts(const rid::OldInfo& entry) const override;
  // The text actually compiled.
  const std::string& Text() const { return m_text; }

 private:
  bool m_export_poly;
  std::string m_text;
  NExpression::ExpressionPtr m_expression;
};
