// The registry's tree of keys and values and its text file format (described in registry.h). The registry
// functions keep one tree per root; the fuzz target and tests drive the parser directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/types.h"

namespace platform {

// Names compare without regard to case, through the layer's one case mapping.
bool RegistryNamesEqual(std::u16string_view a, std::u16string_view b);

// The components of a key path: separated by '\', empty components (a leading '\', doubled separators) dropped.
std::vector<std::u16string> SplitRegistryPath(std::u16string_view path);

struct RegistryValue {
  std::u16string name;
  DWORD type = 0;
  // Raw bytes as the W functions see them: REG_SZ / REG_EXPAND_SZ text is UTF-16LE ending in one zero character.
  std::vector<uint8_t> data;
};

// Invariants: sub-keys sorted by upper-cased name with no two names equal without regard to case; no two values
// with names equal without regard to case; string values hold exactly one terminator, at the end.
class RegistryKey {
 public:
  explicit RegistryKey(std::u16string name = {}) : m_name(std::move(name)) {}

  const std::u16string& Name() const { return m_name; }
  const std::vector<std::unique_ptr<RegistryKey>>& SubKeys() const { return m_sub_keys; }
  const std::vector<RegistryValue>& Values() const { return m_values; }

  RegistryKey* FindSubKey(std::u16string_view name) const;
  // The sub-key of that name, created when missing; `created` tells which.
  RegistryKey& AddSubKey(std::u16string_view name, bool* created = nullptr);
  bool RemoveSubKey(std::u16string_view name);

  const RegistryValue* FindValue(std::u16string_view name) const;
  // Adds or replaces a value (a replaced value keeps its place and its first spelling). String data is cut at
  // its first zero character and given its terminator.
  void SetValue(std::u16string_view name, DWORD type, std::vector<uint8_t> data);
  bool RemoveValue(std::u16string_view name);

  void Clear();

 private:
  std::u16string m_name;
  std::vector<std::unique_ptr<RegistryKey>> m_sub_keys;
  std::vector<RegistryValue> m_values;
};

// UTF-16 text as the stored bytes of a string value (UTF-16LE, cut at the first zero, one terminator).
std::vector<uint8_t> RegistryStringData(std::u16string_view text);
// The text of a stored string value, without its terminator.
std::u16string RegistryStringText(const std::vector<uint8_t>& data);

// Merges the text into the tree under `root`. Lines that do not parse are skipped; returns how many were.
size_t ParseRegistryText(std::string_view text, RegistryKey& root);
// The whole tree under `root` in the text format; parsing it into an empty tree gives the same tree.
std::string FormatRegistryText(const RegistryKey& root);

}  // namespace platform
