#include "foundation/missing_file_memo.h"

#include <new>
#include <set>
#include <string>
#include <string_view>

namespace missing_file_memo {

namespace {

struct Memo {
  int depth = 0;
  std::set<std::string, std::less<>> names;
};

Memo& ThreadMemo() {
  thread_local Memo memo;
  return memo;
}

}  // namespace

Scope::Scope() { ++ThreadMemo().depth; }

Scope::~Scope() {
  Memo& memo = ThreadMemo();
  if (--memo.depth == 0) memo.names.clear();
}

bool KnownMissing(const char* name) {
  const Memo& memo = ThreadMemo();
  return name != nullptr && memo.depth > 0 && memo.names.find(std::string_view(name)) != memo.names.end();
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
