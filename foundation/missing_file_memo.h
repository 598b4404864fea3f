// The files found missing while a map opens, remembered on the opening thread: the levels of a map share their
// folder and each looks for the same optional tables beside it, and every look for a missing name costs the
// platform a walk of the path and a listing of the folder (names are matched without regard to case). Inside a
// Scope a read of a name already found missing fails at once, as the look would; once the outermost scope ends
// every name is looked for again, so a file that appears later is seen by the next opening. The opening may also
// note the listing of its folder: a name below it that no entry can match is then missing without a first look.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace missing_file_memo {

// Keeps the memo of this thread while it lives; scopes nest, the outermost one forgets the names.
class Scope {
 public:
  Scope();
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;
};

// Whether `name` was found missing on this thread inside the current scope; false outside any scope.
bool KnownMissing(const char* name);
// Records `name` as missing while a scope lives on this thread; outside any scope nothing is kept.
void NoteMissing(const char* name);
// Records what the folder `folder` (a path as the opening names files below it, with or without a closing
// separator) lists, as on disk, while a scope lives on this thread. A read of `folder` + separator + a name that no
// entry matches without regard to case is then missing, as is everything below such a name. Only ASCII names are
// judged (they match only ASCII names of their length); any other is looked for.
void NoteFolderListing(std::string_view folder, const std::vector<std::string>& names);
// Whether this scope holds a listing of `folder` whose names are all ASCII and none ends in `upper_suffix` (ASCII,
// upper case) without regard to case: a search of the folder for "*" + suffix would find nothing.
bool ListsNoNameEndingIn(std::string_view folder, std::string_view upper_suffix);

}  // namespace missing_file_memo
