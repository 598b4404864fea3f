// The files found missing while a map opens, remembered on the opening thread: the levels of a map share their
// folder and each looks for the same optional tables beside it, and every look for a missing name costs the
// platform a walk of the path and a listing of the folder (names are matched without regard to case). Inside a
// Scope a read of a name already found missing fails at once, as the look would; once the outermost scope ends
// every name is looked for again, so a file that appears later is seen by the next opening.
#pragma once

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

}  // namespace missing_file_memo
