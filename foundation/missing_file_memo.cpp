/*
 * Remembers, per thread, which file names are known not to exist, from single failed lookups and
 * from whole folder listings. Notes are taken and answered only while a Scope is alive, and the
 * end of the outermost one drops them all. Within a scope nothing is forgotten, so a file created
 * after its absence was noted still counts as missing. A false answer means "not known", never
 * "exists". The state is thread-local and needs no lock.
 */
#include "foundation/missing_file_memo.h"

#include <algorithm>
#include <new>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace missing_file_memo {

namespace {

// The cast matters where char is signed: bytes from 0x80 up would be negative and pass the test.
bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

// One folder's listing: its ASCII names upper-cased and sorted. A name with other characters cannot match an
// ASCII name, so it is left out.
struct Listing {
  std::string folder;
  std::vector<std::string> upper_names;
  bool all_ascii = true;

  // Whether `name` lies below the folder under a first name the folder does not list in any case.
  bool Lacks(std::string_view name) const {
    if (name.size() <= folder.size() + 1 || name.compare(0, folder.size(), folder) != 0) return false;
    // Keeps folder "maps" from claiming "maps2/a", which shares its first four characters.
    if (!IsSeparator(name[folder.size()])) return false;
    name.remove_prefix(folder.size() + 1);
    // A separator not found gives npos, the largest value, so the other one wins or the whole rest
    // is taken: "kwa/x.dat" yields "kwa".
    const std::string_view first = name.substr(0, std::min(name.find('/'), name.find('\\')));
    // Such first names prove nothing by being absent from the list, so the answer stays "not
    // known".
    if (first.empty() || first == "." || first == ".." || !IsAscii(first)) return false;
    return !std::binary_search(upper_names.begin(), upper_names.end(), AsciiUpper(first));
  }
};

struct Memo {
  // Counts nested scopes, so an inner one ending leaves the outer one's notes alone.
  int depth = 0;
  std::set<std::string, std::less<>> names;
  std::vector<Listing> listings;
};

Memo& ThreadMemo() {
  thread_local Memo memo;
  return memo;
}

}  // namespace

Scope::Scope() { ++ThreadMemo().depth; }

Scope::~Scope() {
  Memo& memo = ThreadMemo();
  if (--memo.depth == 0) {
    memo.names.clear();
    memo.listings.clear();
  }
}

bool KnownMissing(const char* name) {
  const Memo& memo = ThreadMemo();
  if (name == nullptr || memo.depth == 0) return false;
  // The names match byte for byte here, while a listing ignores ASCII case in the first name below
  // its folder.
  if (memo.names.find(std::string_view(name)) != memo.names.end()) return true;
  return std::any_of(memo.listings.begin(), memo.listings.end(),
                     [&](const Listing& listing) { return listing.Lacks(name); });
}

bool ListsNoNameEndingIn(std::string_view folder, std::string_view upper_suffix) {
  const Memo& memo = ThreadMemo();
  if (memo.depth == 0) return false;
  while (folder.size() > 1 && IsSeparator(folder.back())) folder.remove_suffix(1);
  for (const Listing& listing : memo.listings) {
    // One name left out for its other characters could have the suffix, so such a listing cannot
    // settle the question.
    if (listing.folder != folder || !listing.all_ascii) continue;
    // `upper_suffix` must already be in upper case, as the stored names are.
    return std::none_of(listing.upper_names.begin(), listing.upper_names.end(), [&](const std::string& name) {
      return name.size() >= upper_suffix.size() &&
             name.compare(name.size() - upper_suffix.size(), upper_suffix.size(), upper_suffix) == 0;
    });
  }
  return false;
}

void NoteFolderListing(std::string_view folder, const std::vector<std::string>& names) {
  Memo& memo = ThreadMemo();
  while (folder.size() > 1 && IsSeparator(folder.back())) folder.remove_suffix(1);
  // The trimming stops at one character, so a bare "/" gets here and is refused: Lacks expects a
  // separator after the folder.
  if (memo.depth == 0 || folder.empty() || IsSeparator(folder.back())) return;
  try {
    Listing listing{std::string(folder), {}, true};
    for (const std::string& entry : names) {
      if (IsAscii(entry)) {
        listing.upper_names.push_back(AsciiUpper(entry));
      } else {
        listing.all_ascii = false;
      }
    }
    // Lacks searches by halving, which needs this order.
    std::sort(listing.upper_names.begin(), listing.upper_names.end());
    memo.listings.push_back(std::move(listing));
  } catch (const std::bad_alloc&) {
    // Without the listing each name is only looked for.
  }
}

void NoteMissing(const char* name) {
  Memo& memo = ThreadMemo();
  if (name == nullptr || memo.depth == 0) return;
  try {
    memo.names.emplace(name);
  } catch (const std::bad_alloc&) {
    // Without the entry the name is only looked for again.
  }
}

}  // namespace missing_file_memo
