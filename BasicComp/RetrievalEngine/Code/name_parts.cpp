// Splitting of '/'-separated name texts, one template over both text forms.
#include "BasicComp/RetrievalEngine/Code/name_parts.h"

namespace {

// The length given to substr is the position of the first '/'; with none, find gives npos and the
// whole text is taken. The char literal '/' widens unchanged to char16_t, so one template serves
// both text forms.
template <class Text>
bool AppendPrimary(const Text& text, std::vector<Text>& list) {
  // An empty text answers false at once, even when `list` already holds names, and keeps text[0]
  // below from being read.
  if (text.empty()) return false;
  if (text[0] != '/') list.push_back(text.substr(0, text.find('/')));
  return !list.empty();
}

template <class Text>
bool AppendAlternatives(const Text& text, std::vector<Text>& list) {
  if (text.empty()) return false;
  size_t start = text.find('/');
  if (start == Text::npos) return false;
  ++start;
  // For "A/B//C/" the loop appends "B", "" and "C", leaving `start` at 7, the text's size, so no
  // piece follows the last '/'.
  for (size_t slash = text.find('/', start); slash != Text::npos; slash = text.find('/', start)) {
    list.push_back(text.substr(start, slash - start));
    start = slash + 1;
  }
  if (start < text.size()) list.push_back(text.substr(start));
  return !list.empty();
}

// Steps over `index` separators, then cuts at the next one. "A/B" has no component 2, and
// `component` stays untouched; "A/" has an empty component 1, since substr accepts a start equal
// to the size.
template <class Text>
bool Component(const Text& text, uint32_t index, Text& component) {
  size_t start = 0;
  for (uint32_t i = 0; i < index; ++i) {
    const size_t slash = text.find('/', start);
    if (slash == Text::npos) return false;
    start = slash + 1;
  }
  const size_t end = text.find('/', start);
  component = text.substr(start, end == Text::npos ? Text::npos : end - start);
  return true;
}

// Locale-independent: the names are compared the same way whatever the host's settings.
template <class Char>
Char Upper(Char c) {
  return c >= 'a' && c <= 'z' ? static_cast<Char>(c - 'a' + 'A') : c;
}

// Tests the components from left to right, so the first match wins: in "Elm St/Route 66" the name
// "route" gives 1 and `component` becomes "Route 66".
template <class Text>
int32_t Select(const Text& text, const Text& name, Text* component) {
  size_t start = 0;
  for (int32_t index = 0;; ++index) {
    const size_t slash = text.find('/', start);
    const size_t end = slash == Text::npos ? text.size() : slash;
    // The length test comes first so that text[start + i] stays inside this component. As no
    // component holds a '/', a name containing one never matches.
    bool match = name.size() <= end - start;
    for (size_t i = 0; match && i < name.size(); ++i) match = Upper(text[start + i]) == Upper(name[i]);
    if (match) {
      if (component != nullptr) *component = text.substr(start, end - start);
      return index;
    }
    if (slash == Text::npos) return -1;
    start = slash + 1;
  }
}

}  // namespace

bool AppendPrimaryName(const std::string& text, std::vector<std::string>& list) { return AppendPrimary(text, list); }
bool AppendPrimaryName(const std::u16string& text, std::vector<std::u16string>& list) {
  return AppendPrimary(text, list);
}

bool AppendAlternativeNames(const std::string& text, std::vector<std::string>& list) {
  return AppendAlternatives(text, list);
}
bool AppendAlternativeNames(const std::u16string& text, std::vector<std::u16string>& list) {
  return AppendAlternatives(text, list);
}

std::string FirstNameComponent(const std::string& text) { return text.substr(0, text.find('/')); }
std::u16string FirstNameComponent(const std::u16string& text) { return text.substr(0, text.find(u'/')); }

bool NameComponent(const std::string& text, uint32_t index, std::string& component) {
  return Component(text, index, component);
}
bool NameComponent(const std::u16string& text, uint32_t index, std::u16string& component) {
  return Component(text, index, component);
}

int32_t SelectNameComponent(const std::string& text, const std::string& name, std::string* component) {
  return Select(text, name, component);
}
int32_t SelectNameComponent(const std::u16string& text, const std::u16string& name, std::u16string* component) {
  return Select(text, name, component);
}
