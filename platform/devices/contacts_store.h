// The handheld's contacts store, a stand-in: the device's own store (reached on the device through its contacts
// application's object model) does not exist here, so the contacts come from a text file on the simulated device,
// at the device path the setting "contacts.file" names (default "\Windows\Contacts.tsv").
//
// Format: UTF-8, one contact per line, the twenty texts of a contact record in order, separated by TAB. In a text,
// "\t", "\n", "\r" and "\\" stand for TAB, LF, CR and a backslash (any other backslash stays as it is). A line
// beginning with "#" is a comment. Missing texts are empty, texts beyond twenty are ignored, a line over 64 KB is
// skipped with a debug line, and bytes that are not UTF-8 become U+FFFD. Lines end with LF or CR LF.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

constexpr size_t kContactTextCount = 20;
// Longer lines are skipped: no contact needs more, and a damaged file cannot make one text of megabytes.
constexpr size_t kMaxContactLineBytes = 64 * 1024;

using ContactTexts = std::array<std::u16string, kContactTextCount>;

// The store's contacts, in file order, appended to `contacts`.
void ParseContactsStore(std::string_view bytes, std::vector<ContactTexts>& contacts);

// Reads the store as it is now. False when it cannot be opened (missing, a folder, unreadable): nothing appended.
bool ReadContactsStore(std::vector<ContactTexts>& contacts);

}  // namespace platform
