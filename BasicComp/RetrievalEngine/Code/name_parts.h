// The parts of an object's name text: a text may list several names separated by '/', the primary name first and
// alternative names after it. The map-object handle lists them, the geometry objects pick the component they
// stand for, and the cross-street search compares first components. Both text forms are served: 8-bit texts on the
// desktop, UTF-16 on the handheld (split at the wide '/').
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Appends the text before the first '/' (the whole text when it has none) unless the text is empty or begins with
// '/'. Returns whether `list` is not empty afterwards (it may hold names from earlier calls).
bool AppendPrimaryName(const std::string& text, std::vector<std::string>& list);
bool AppendPrimaryName(const std::u16string& text, std::vector<std::u16string>& list);

// Appends, in order, every piece after the first '/' (an empty piece between two adjacent '/' as an empty string;
// the piece after the last '/' only when it is not empty). Nothing when the text has no '/'. Returns whether
// `list` is not empty afterwards.
bool AppendAlternativeNames(const std::string& text, std::vector<std::string>& list);
bool AppendAlternativeNames(const std::u16string& text, std::vector<std::u16string>& list);

// The text before the first '/': the text itself when it has none, empty when it begins with '/'.
std::string FirstNameComponent(const std::string& text);
std::u16string FirstNameComponent(const std::u16string& text);

// Component `index` of the text split at every '/' (0: before the first '/'); false when the text has fewer parts.
bool NameComponent(const std::string& text, uint32_t index, std::string& component);
bool NameComponent(const std::u16string& text, uint32_t index, std::u16string& component);

// The index of the first component of which `name` is a prefix, comparing letters after ASCII upper-casing (an
// empty name matches component 0); -1 when none matches. `component` (when given) receives the whole matching
// component.
int32_t SelectNameComponent(const std::string& text, const std::string& name, std::string* component = nullptr);
int32_t SelectNameComponent(const std::u16string& text, const std::u16string& name,
                            std::u16string* component = nullptr);
