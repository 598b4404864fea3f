// BlockFile: block alignment, zero padding and the buffered temporary output.
#include "desktop/compiler/block_file.h"

#include <algorithm>

namespace {

// Bytes collected before they go to the output: a few blocks per system call instead of one call per name.
constexpr size_t kFlushSize = 64 * 1024;

}  // namespace

BlockFile::BlockFile(const std::string& path, uint32_t block_size) : m_block_size(block_size) {
  m_failed = block_size == 0 || !m_output.OpenA(path);
  // Between calls the buffer holds fewer than kFlushSize bytes, and a record or a padding run adds
  // at most one block, so this capacity spares later reallocations.
  if (!m_failed) m_buffer.reserve(kFlushSize + block_size);
}

BlockFile::~BlockFile() { Close(); }

uint32_t BlockFile::Align(size_t length) {
  if (m_failed) return kNoOffset;
  const uint64_t block = m_position / m_block_size;
  // Compares the block holding the start with the block holding the byte just past the end. With
  // blocks of 4096, position 4000 and length 96, 4096 / 4096 is 1 against 0, so 96 zeros are added
  // and the record starts at 4096.
  if (block != (m_position + length) / m_block_size) AppendZeros(m_block_size * (block + 1) - m_position);
  // An offset equal to kNoOffset would read as a refusal, so the limit lies one below the 32-bit
  // maximum.
  if (m_failed || m_position >= kNoOffset) {
    m_failed = true;
    return kNoOffset;
  }
  return static_cast<uint32_t>(m_position);
}

uint32_t BlockFile::Write(const void* data, size_t length) {
  // One oversized record fails the whole file, so Close will not commit it.
  if (m_failed || length > m_block_size) {
    m_failed = true;
    return kNoOffset;
  }
  const uint32_t offset = Align(length);
  if (offset == kNoOffset) return kNoOffset;
  Append(static_cast<const uint8_t*>(data), length);
  // Append may flush, and a failed flush makes the offset worthless.
  return m_failed ? kNoOffset : offset;
}

void BlockFile::PadToBlock() {
  if (m_failed) return;
  AppendZeros(m_block_size * (m_position / m_block_size + 1) - m_position);
}

bool BlockFile::Close() {
  if (m_closed) return m_result;
  m_closed = true;
  PadToBlock();
  Flush();
  m_result = !m_failed && m_output.Commit();
  m_buffer = std::vector<uint8_t>();
  return m_result;
}

void BlockFile::Discard() {
  if (m_closed) return;
  m_closed = true;
  m_failed = true;
  m_result = false;
  m_buffer = std::vector<uint8_t>();
}

void BlockFile::AppendZeros(uint64_t count) {
  while (count > 0 && !m_failed) {
    const size_t step = static_cast<size_t>(std::min<uint64_t>(count, kFlushSize));
    m_buffer.insert(m_buffer.end(), step, uint8_t{0});
    // Counts buffered bytes too, so offsets do not depend on when flushes happen.
    m_position += step;
    count -= step;
    if (m_buffer.size() >= kFlushSize) Flush();
  }
}

void BlockFile::Append(const uint8_t* data, size_t length) {
  if (length == 0) return;
  m_buffer.insert(m_buffer.end(), data, data + length);
  m_position += length;
  if (m_buffer.size() >= kFlushSize) Flush();
}

void BlockFile::Flush() {
  if (!m_failed && !m_buffer.empty() && !m_output.Write(m_buffer.data(), m_buffer.size())) m_failed = true;
  // Cleared after a failure as well, since those bytes will never be written.
  m_buffer.clear();
}
