// Little-endian numbers in byte buffers: plain loads and stores at a pointer, appends to a growing buffer and a
// bounds-checked reader over a span. This is the code base's one little-endian codec: every file format, resource
// and picture reader and writer takes its byte order from here. It is header-only and host-free so the platform
// layer, which may not include the foundation, can use it too; code above the platform includes
// foundation/byte_order.h, which only re-exports these names.
//
// Values are assembled byte by byte or copied with memcpy (no pointer casts), so unaligned fields are fine and the
// sanitizers stay quiet.
#pragma once

#include <bit>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

namespace platform {

namespace byte_order_detail {

template <std::unsigned_integral U>
constexpr U LoadUnsigned(const uint8_t* p) {
  // On a little-endian host outside constant evaluation one unaligned copy is the value; compilers do not always
  // fold the byte loop into a single load, and record decoding in the network walk runs this per field.
  if constexpr (std::endian::native == std::endian::little) {
    if (!std::is_constant_evaluated()) {
      U value;
      std::memcpy(&value, p, sizeof(U));
      return value;
    }
  }
  U value = 0;
  for (size_t i = 0; i < sizeof(U); ++i) value = static_cast<U>(value | (static_cast<U>(p[i]) << (8 * i)));
  return value;
}

template <std::unsigned_integral U>
constexpr void StoreUnsigned(uint8_t* p, U value) {
  for (size_t i = 0; i < sizeof(U); ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The buffers writers grow: bytes or 8-bit text.
template <typename Buffer>
concept ByteBuffer = std::same_as<Buffer, std::vector<uint8_t>> || std::same_as<Buffer, std::string>;

template <std::unsigned_integral U, ByteBuffer Buffer>
void AppendUnsigned(Buffer& out, U value) {
  for (size_t i = 0; i < sizeof(U); ++i) {
    out.push_back(static_cast<typename Buffer::value_type>(static_cast<uint8_t>(value >> (8 * i))));
  }
}

}  // namespace byte_order_detail

// Plain loads from at least as many bytes as the value has.
constexpr uint16_t LoadU16(const uint8_t* p) { return byte_order_detail::LoadUnsigned<uint16_t>(p); }
constexpr uint32_t LoadU32(const uint8_t* p) { return byte_order_detail::LoadUnsigned<uint32_t>(p); }
constexpr uint64_t LoadU64(const uint8_t* p) { return byte_order_detail::LoadUnsigned<uint64_t>(p); }
constexpr int16_t LoadI16(const uint8_t* p) { return static_cast<int16_t>(LoadU16(p)); }
constexpr int32_t LoadI32(const uint8_t* p) { return static_cast<int32_t>(LoadU32(p)); }
constexpr int64_t LoadI64(const uint8_t* p) { return static_cast<int64_t>(LoadU64(p)); }
constexpr float LoadF32(const uint8_t* p) { return std::bit_cast<float>(LoadU32(p)); }
constexpr double LoadF64(const uint8_t* p) { return std::bit_cast<double>(LoadU64(p)); }

// Plain stores.
constexpr void StoreU16(uint8_t* p, uint16_t value) { byte_order_detail::StoreUnsigned(p, value); }
constexpr void StoreU32(uint8_t* p, uint32_t value) { byte_order_detail::StoreUnsigned(p, value); }
constexpr void StoreU64(uint8_t* p, uint64_t value) { byte_order_detail::StoreUnsigned(p, value); }
constexpr void StoreI16(uint8_t* p, int16_t value) { StoreU16(p, static_cast<uint16_t>(value)); }
constexpr void StoreI32(uint8_t* p, int32_t value) { StoreU32(p, static_cast<uint32_t>(value)); }
constexpr void StoreI64(uint8_t* p, int64_t value) { StoreU64(p, static_cast<uint64_t>(value)); }
constexpr void StoreF32(uint8_t* p, float value) { StoreU32(p, std::bit_cast<uint32_t>(value)); }
constexpr void StoreF64(uint8_t* p, double value) { StoreU64(p, std::bit_cast<uint64_t>(value)); }

// Appends to a writer's buffer (std::vector<uint8_t> or std::string).
template <byte_order_detail::ByteBuffer Buffer>
void AppendU16(Buffer& out, uint16_t value) { byte_order_detail::AppendUnsigned(out, value); }
template <byte_order_detail::ByteBuffer Buffer>
void AppendU32(Buffer& out, uint32_t value) { byte_order_detail::AppendUnsigned(out, value); }
template <byte_order_detail::ByteBuffer Buffer>
void AppendU64(Buffer& out, uint64_t value) { byte_order_detail::AppendUnsigned(out, value); }
template <byte_order_detail::ByteBuffer Buffer>
void AppendI16(Buffer& out, int16_t value) { AppendU16(out, static_cast<uint16_t>(value)); }
template <byte_order_detail::ByteBuffer Buffer>
void AppendI32(Buffer& out, int32_t value) { AppendU32(out, static_cast<uint32_t>(value)); }
template <byte_order_detail::ByteBuffer Buffer>
void AppendF32(Buffer& out, float value) { AppendU32(out, std::bit_cast<uint32_t>(value)); }

// Reads numbers front to back from a span and never past its end: a read that does not fit returns false and
// leaves the position where it was, so a caller can report the offset of the field that was cut.
class ByteReader {
 public:
  explicit ByteReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}
  ByteReader(const uint8_t* data, size_t size) : m_bytes(data, size) {}

  bool ReadU8(uint8_t& value) { return Read(value, [](const uint8_t* p) { return *p; }); }
  bool ReadU16(uint16_t& value) { return Read(value, LoadU16); }
  bool ReadU32(uint32_t& value) { return Read(value, LoadU32); }
  bool ReadU64(uint64_t& value) { return Read(value, LoadU64); }
  bool ReadI16(int16_t& value) { return Read(value, LoadI16); }
  bool ReadI32(int32_t& value) { return Read(value, LoadI32); }
  bool ReadF32(float& value) { return Read(value, LoadF32); }

  // The next `count` bytes as a view into the span.
  bool ReadBytes(size_t count, std::span<const uint8_t>& bytes) {
    if (count > Remaining()) return false;
    bytes = m_bytes.subspan(m_offset, count);
    m_offset += count;
    return true;
  }
  bool Skip(size_t count) {
    if (count > Remaining()) return false;
    m_offset += count;
    return true;
  }
  // Moves to an absolute offset; the end itself is a valid position.
  bool Seek(size_t offset) {
    if (offset > m_bytes.size()) return false;
    m_offset = offset;
    return true;
  }

  size_t Offset() const { return m_offset; }
  size_t Remaining() const { return m_bytes.size() - m_offset; }
  size_t Size() const { return m_bytes.size(); }

 private:
  template <typename T, typename Load>
  bool Read(T& value, Load load) {
    if (sizeof(T) > Remaining()) return false;
    value = load(m_bytes.data() + m_offset);
    m_offset += sizeof(T);
    return true;
  }

  std::span<const uint8_t> m_bytes;
  size_t m_offset = 0;
};

}  // namespace platform
