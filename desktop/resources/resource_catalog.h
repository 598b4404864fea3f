// The resources of the desktop programs as code: every part (the control kit, the progress window, the programs)
// adds its texts, dialog templates and pictures to one catalog, and the generator writes one German and one English
// bundle from it. A text id or a resource key given twice with different contents is an error the generator
// reports and fails on, so two parts cannot silently claim the same id.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/kernel/resource_bundle.h"

namespace desktop_resources {

enum class Language { kGerman, kEnglish };

class ResourceCatalog {
 public:
  // Texts are given in UTF-8 and stored as the bundles' UTF-16 string tables. The same text again is accepted.
  bool AddText(WORD id, std::string_view german, std::string_view english);
  // Dialog templates, pictures and the other language-neutral resources, the same in both bundles.
  bool AddResource(const platform::ResourceName& type, const platform::ResourceName& name,
                   std::vector<uint8_t> bytes);

  // What was refused, one line each ("text 61269 given twice: ...").
  const std::vector<std::string>& Errors() const { return m_errors; }
  // The bundle's resources: the string tables of the language and every other resource.
  std::vector<platform::BundleResource> Bundle(Language language) const;
  // The UTF-16 text of an id in a language; empty when there is none.
  std::u16string Text(Language language, WORD id) const;
  size_t TextCount() const { return m_german.size(); }

 private:
  std::map<WORD, std::u16string> m_german;
  std::map<WORD, std::u16string> m_english;
  std::map<std::pair<std::string, std::string>, platform::BundleResource> m_resources;
  std::vector<std::string> m_errors;
};

// A part's contribution to the catalog.
using Contributor = void (*)(ResourceCatalog& catalog);

// The contributors the generator runs, in this order: the control kit first, then the parts built on it.
const std::vector<std::pair<const char*, Contributor>>& Contributors();
// The name of the export tool's own program resources among them (the viewer leaves them out: same numbers).
inline constexpr const char* kExportToolContributor = "export tool";

}  // namespace desktop_resources
