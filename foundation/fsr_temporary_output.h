// Output files written under "<name>.tmp" and renamed over <name> only when complete: the FSR and FSX writers and
// the address index rewrite use it, so a failed write never leaves a half-written table where a good one was.
#pragma once

#include <cstddef>
#include <string>

#include "platform/kernel/types.h"

namespace fsr {

class TemporaryOutput {
 public:
  explicit TemporaryOutput(std::string target);
  // Removes the temporary file unless it was committed.
  ~TemporaryOutput();
  TemporaryOutput(const TemporaryOutput&) = delete;
  TemporaryOutput& operator=(const TemporaryOutput&) = delete;

  // Creates (replaces) the temporary file for reading and writing.
  bool Create();
  // True when every byte was written.
  bool Write(const void* data, size_t size);
  bool Rewind();
  // Flushes, closes and renames the temporary file over the target.
  bool Commit();
  const std::string& TemporaryName() const { return m_temporary; }

 private:
  void Close();

  std::string m_target;
  std::string m_temporary;
  HANDLE m_handle;
  bool m_created = false;
  bool m_committed = false;
};

// Test seam: the write with this number (0 = the first, counted across all outputs from now on) fails as if the
// disk were full; -1 turns the fault off. Tests that set it restore it.
void SetWriteFaultForTesting(int write_number);

// Renames a completely written temporary file over target (which may exist). On failure the target is as it was.
bool ReplaceFileWithTemporary(const char* temporary, const char* target);

}  // namespace fsr
