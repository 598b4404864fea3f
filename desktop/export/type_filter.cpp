/*
 * Turns two per-user registry values into a yes-or-no decision on an index entry.
 * ReadTypeFilterSettings fetches them and leaves the default for a value that is missing or of
 * another type. The constructor compiles the text once, and Accepts then evaluates it with x set
 * to the entry's code.
 */
#include "desktop/export/type_filter.h"

#include <vector>

#include "platform/kernel/registry.h"

namespace {

constexpr char kSettingsKey[] = "Software\\Local AppWizard-Generated Applications\\LoxbridgeZed\\Settings";

}  // namespace

TypeFilterSettings ReadTypeFilterSettings() {
  TypeFilterSettings settings;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return settings;
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  if (RegQueryValueExA(key, "Export poly", nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size) ==
          ERROR_SUCCESS &&
      type == REG_DWORD && size == sizeof value) {
    settings.export_poly = static_cast<int>(value);
  }
  size = 0;
  if (RegQueryValueExA(key, "Type Filter", nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ &&
      size > 0) {
    // Registry strings may be stored without a terminator; the extra zero byte ends the text in
    // that case.
    std::vector<char> text(size + 1, '\0');
    if (RegQueryValueExA(key, "Type Filter", nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) ==
        ERROR_SUCCESS) {
      settings.text = text.data();
    }
  }
  RegCloseKey(key);
  return settings;
}

TypeFilter::TypeFilter(const TypeFilterSettings& settings) : m_export_poly(settings.export_poly != 0) {
  if (!settings.text.empty()) {
    try {
      m_expression = NExpression::Expression::Create(settings.text.c_str());
      m_text = settings.text;
    } catch (const NExpression::XError&) {
      m_expression.reset();
    }
  }
  // Reached both for an empty text and for one that did not parse, so m_text and m_expression
  // change together.
  if (!m_expression) {
    m_text = kAcceptAll;
    m_expression = NExpression::Expression::Create(kAcceptAll);
  }
}

bool TypeFilter::Accepts(const rid::OldInfo& entry) const {
  if (!m_export_poly && (entry.type_letter == 'y' || entry.type_letter == 'z')) return false;
  m_expression->Set("x", entry.code);
  try {
    return m_expression->Evaluate() != 0.0;
  } catch (const NExpression::XError&) {
    // An expression that parses but fails on this code refuses the entry, whereas one that does
    // not parse was replaced by kAcceptAll.
    return false;
  }
}
