// OpenError: why a reader refused a file, kept by each reader and engine after a failed open so the tools can say
// which file is at fault and what is wrong with it ("level0.rid: truncated page table at offset 4096"). The FSR,
// FSX, RID and name readers, the level list and style set readers, both engines and the map check report through it.
#pragma once

#include <cstdint>
#include <string>

enum class OpenErrorCode : int {
  kNone,
  kMissing,        // the file cannot be opened
  kUnreadable,     // it opened but a read failed
  kBadHeader,      // the header is outside the format
  kTruncated,      // the file ends before what its header promises
  kSizeMismatch,   // the header's counts and the file's size disagree
  kBadRecord,      // a record or page is outside the format
  kEmpty,          // a file that must hold data holds none
  kCount
};

// The text of a code, such as "truncated file".
const char* OpenErrorCodeText(OpenErrorCode code);

struct OpenError {
  static constexpr uint64_t kNoOffset = UINT64_MAX;

  std::string file;
  int code = static_cast<int>(OpenErrorCode::kNone);
  uint64_t offset = kNoOffset;  // byte offset of the fault in the file, kNoOffset when it has no place
  std::string text;             // the particular fault; the code's text when empty

  OpenError() = default;
  OpenError(std::string file_name, OpenErrorCode error_code, std::string what, uint64_t at = kNoOffset)
      : file(std::move(file_name)), code(static_cast<int>(error_code)), offset(at), text(std::move(what)) {}

  bool IsSet() const { return code != static_cast<int>(OpenErrorCode::kNone); }
  OpenErrorCode Code() const { return static_cast<OpenErrorCode>(code); }
  // "file: text at offset N" (the offset part only when there is one); empty when no error is set.
  std::string Describe() const;
  void Clear() { *this = OpenError(); }
};

// The error of a file that cannot be opened: "cannot open: no such file".
OpenError MissingFile(std::string file);
