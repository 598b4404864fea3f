// The catalog of the desktop programs' resources (resource_catalog.h).
#include "desktop/resources/resource_catalog.h"

#include "platform/kernel/codepage.h"

namespace desktop_resources {
namespace {

// Collects texts and resources under their ids and refuses an id that comes back with other
// contents. AddText and AddResource compare first, store second and log a refusal in m_errors;
// Bundle and Text read the same maps. Put leaves a taken id untouched and reports success if the
// text is equal.
bool Put(std::map<WORD, std::u16string>& table, WORD id, const std::u16string& text) {
  const auto [it, added] = table.emplace(id, text);
  return added || it->second == text;
}

}  // namespace

bool ResourceCatalog::AddText(WORD id, std::string_view german, std::string_view english) {
  const std::u16string german_text = platform::Utf8ToUtf16(german);
  const std::u16string english_text = platform::Utf8ToUtf16(english);
  const bool german_ok = m_german.count(id) == 0 || m_german[id] == german_text;
  const bool english_ok = m_english.count(id) == 0 || m_english[id] == english_text;
  // Both languages are checked before either is stored, so a refusal changes neither table: with
  // 100 held as Abbrechen/Cancel, adding Abbrechen/Stop only logs an error.
  if (!german_ok || !english_ok) {
    m_errors.push_back("text " + std::to_string(id) + " given twice: \"" + std::string(german) + "\"");
    return false;
  }
  Put(m_german, id, german_text);
  Put(m_english, id, english_text);
  return true;
}

bool ResourceCatalog::AddResource(const platform::ResourceName& type, const platform::ResourceName& name,
                                  std::vector<uint8_t> bytes) {
  // Type and name form the key together, so resources of different types may carry the same
  // number.
  const auto key = std::make_pair(platform::ResourceKey(type), platform::ResourceKey(name));
  const auto found = m_resources.find(key);
  if (found != m_resources.end()) {
    if (found->second.bytes == bytes) return true;
    m_errors.push_back("resource " + key.second + " of type " + key.first + " given twice");
    return false;
  }
  m_resources.emplace(key, platform::BundleResource{type, name, std::move(bytes)});
  return true;
}

std::vector<platform::BundleResource> ResourceCatalog::Bundle(Language language) const {
  std::vector<platform::BundleResource> bundle =
      platform::StringTableResources(language == Language::kGerman ? m_german : m_english);
  // Copied in key order, so the order in which the parts added them does not show in the bundle.
  for (const auto& [key, resource] : m_resources) bundle.push_back(resource);
  return bundle;
}

std::u16string ResourceCatalog::Text(Language language, WORD id) const {
  const auto& table = language == Language::kGerman ? m_german : m_english;
  const auto found = table.find(id);
  return found != table.end() ? found->second : std::u16string();
}

}  // namespace desktop_resources
