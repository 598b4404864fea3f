// OpenError: code texts and the one-line description the tools print.
#include "foundation/open_error.h"

#include <iterator>

namespace {

// Turns an error code into words and builds the one-line message from file, fault and offset. The
// texts are indexed by the enum's value, so they must keep its order; the assertion checks only
// their number.
constexpr const char* kCodeTexts[] = {
    "no error",
    "cannot open: no such file",
    "cannot read",
    "header refused",
    "truncated file",
    "counts disagree with the file size",
    "corrupt record",
    "empty file",
};
static_assert(std::size(kCodeTexts) == static_cast<size_t>(OpenErrorCode::kCount));

}  // namespace

const char* OpenErrorCodeText(OpenErrorCode code) {
  const auto index = static_cast<size_t>(code);
  // A negative code wraps to a huge index here and so also gets "unknown error".
  return index < std::size(kCodeTexts) ? kCodeTexts[index] : "unknown error";
}

std::string OpenError::Describe() const {
  if (!IsSet()) return {};
  std::string line = file.empty() ? std::string("(no file)") : file;
  line += ": ";
  line += text.empty() ? OpenErrorCodeText(Code()) : text;
  if (offset != kNoOffset) line += " at offset " + std::to_string(offset);
  return line;
}

OpenError MissingFile(std::string file) {
  return OpenError(std::move(file), OpenErrorCode::kMissing, OpenErrorCodeText(OpenErrorCode::kMissing));
}
