// make_desktop_pictures: draws the desktop programs' pictures with the project's GDI and writes the resource bundles
// of the program folder, German.res and English.res, from every part's contribution (texts, dialog templates,
// pictures). Fails (exit 1) when two contributions give one id different contents.
#include <cstdio>
#include <cstring>
#include <string>

#include "desktop/resources/resource_catalog.h"

int main(int argc, char** argv) {
  if (argc != 3 || std::strcmp(argv[1], "--out-dir") != 0) {
    std::fprintf(stderr, "usage: make_desktop_pictures --out-dir FOLDER\n");
    return 2;
  }
  desktop_resources::ResourceCatalog catalog;
  for (const auto& [name, contribute] : desktop_resources::Contributors()) contribute(catalog);
  if (!catalog.Errors().empty()) {
    for (const std::string& error : catalog.Errors()) std::fprintf(stderr, "make_desktop_pictures: %s\n", error.c_str());
    return 1;
  }
  const std::string folder = argv[2];
  const std::pair<const char*, desktop_resources::Language> bundles[] = {
      {"/German.res", desktop_resources::Language::kGerman}, {"/English.res", desktop_resources::Language::kEnglish}};
  for (const auto& [file, language] : bundles) {
    if (!platform::WriteResourceBundle(folder + file, catalog.Bundle(language))) {
      std::fprintf(stderr, "make_desktop_pictures: cannot write %s%s\n", folder.c_str(), file);
      return 1;
    }
  }
  return 0;
}
