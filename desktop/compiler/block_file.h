// An output file of variable-length records in which no record crosses a block boundary, so a reader fetches one
// block (offset / block size) and finds the record whole inside it. The level finalisation writes each level's
// object file (".dat") and name file (".nam") through it; the offsets it returns are the references stored in the
// spatial index entries.
//
// The file is written under a temporary name and renamed over the target only by a successful Close (the
// destructor closes), so a failed or refused write never leaves a half-written level file under the real name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/kernel/atomic_file.h"

class BlockFile {
 public:
  // What Write returns for a record it did not write.
  static constexpr uint32_t kNoOffset = 0xFFFFFFFFu;

  // Creates the temporary output for `path`. A block size of 0, or an output that cannot be created, leaves the
  // file failed: every later write is refused and Close answers false.
  BlockFile(const std::string& path, uint32_t block_size);
  // Closes (pads and renames) unless Close or Discard was called.
  ~BlockFile();
  BlockFile(const BlockFile&) = delete;
  BlockFile& operator=(const BlockFile&) = delete;

  // Makes room for a record of `length` bytes and returns the offset at which it will start: when the record
  // would not end inside the current block (ending exactly on the boundary counts as not inside), the rest of the
  // block is filled with zeros and the record starts at the next block.
  uint32_t Align(size_t length);
  // Align, then the bytes. The offset of the record's first byte, or kNoOffset when the file has failed, the
  // record is longer than a block (a reader fetches one block only), or the offset would not fit 32 bits.
  uint32_t Write(const void* data, size_t length);
  // Appends zeros up to the next block boundary; a file already on a boundary (the empty file too) gains a
  // whole block, so every closed file is at least one block long.
  void PadToBlock();
  // PadToBlock, then writes everything out and renames the file over its target. True when every record was
  // written and the rename succeeded; later calls repeat the answer.
  bool Close();
  // Drops everything written: the temporary file goes, the target stays as it was, and Close answers false.
  void Discard();

  // True once a write was refused or failed; the target is then not replaced.
  bool Failed() const { return m_failed; }
  // The current write position (the length the file has so far).
  uint64_t Position() const { return m_position; }
  uint32_t BlockSize() const { return m_block_size; }

 private:
  void AppendZeros(uint64_t count);
  void Append(const uint8_t* data, size_t length);
  void Flush();

  // Removes its temporary file unless committed.
  platform::AtomicOutput m_output;
  uint32_t m_block_size;
  uint64_t m_position = 0;
  std::vector<uint8_t> m_buffer;
  bool m_failed = false;
  bool m_closed = false;
  bool m_result = false;
};
