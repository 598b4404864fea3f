// FsrValue: typed field values.
#include "foundation/fsr_value.h"

#include <algorithm>
#include <cstring>

#include "foundation/fsr_format.h"
#include "platform/kernel/codepage.h"

// Keeps one field as raw bytes beside a type code that decides how many bytes count and how the
// reads interpret them. Both constructors zero the buffer, so a short field or text is padded with
// zeros. The numeric reads use memcpy because the byte buffer has no alignment guarantee.
FsrValue::FsrValue() : m_buffer{}, m_type(fsr::kInvalidTypeCode) {}

FsrValue::FsrValue(const void* field, uint32_t type_code, size_t available) : m_buffer{}, m_type(fsr::kInvalidTypeCode) {
  if (type_code > fsr::kMaxTypeCode || field == nullptr) return;
  m_type = static_cast<uint8_t>(type_code);
  // A 4-byte number with only 2 bytes available copies those 2 and leaves the other 2 zero.
  const size_t size = std::min<size_t>(fsr::FieldTypeSize(type_code), available);
  const auto* bytes = static_cast<const uint8_t*>(field);
  if (fsr::IsTextType(type_code)) {
    const size_t length = strnlen(reinterpret_cast<const char*>(bytes), size);
    std::memcpy(m_buffer, bytes, length);  // The terminator, when there is one, is already zero.
  } else {
    std::memcpy(m_buffer, bytes, size);
  }
}

void FsrValue::SetString(std::string_view text) {
  if (!fsr::IsTextType(m_type)) {
    m_type = fsr::kInvalidTypeCode;
    return;
  }
  const size_t size = fsr::FieldTypeSize(m_type);
  const size_t length = std::min(text.size(), size - 1);
  // Clears the whole field first, so a shorter text leaves no tail of the old one in the key that
  // Bytes() returns.
  std::memset(m_buffer, 0, size);
  std::memcpy(m_buffer, text.data(), length);
}

void FsrValue::SetString(std::u16string_view text) { SetString(platform::Utf16ToCp1252(text)); }

void FsrValue::Assign(const FsrValue& other) {
  if (!IsValid()) return;
  std::memcpy(m_buffer, other.m_buffer, fsr::FieldTypeSize(m_type));
}

fsr::ByteRange FsrValue::Bytes() const {
  if (!IsValid()) return {};
  return {m_buffer, fsr::FieldTypeSize(m_type)};
}

int64_t FsrValue::AsInt64() const {
  switch (m_type) {
    case 0: return static_cast<int8_t>(m_buffer[0]);
    case 1: return m_buffer[0];
    case 2: { int16_t v; std::memcpy(&v, m_buffer, 2); return v; }
    case 3: { uint16_t v; std::memcpy(&v, m_buffer, 2); return v; }
    case 4: { int32_t v; std::memcpy(&v, m_buffer, 4); return v; }
    case 5: { uint32_t v; std::memcpy(&v, m_buffer, 4); return v; }
    case 14: case 15: { int64_t v; std::memcpy(&v, m_buffer, 8); return v; }
    // The fraction is dropped toward zero, so -2.7 gives -2. AsDouble handles these two codes
    // itself and does not call back here.
    case 6: case 7: return static_cast<int64_t>(AsDouble());
    default: return 0;
  }
}

uint64_t FsrValue::AsUInt64() const {
  if (m_type == 15) {
    uint64_t v;
    std::memcpy(&v, m_buffer, 8);
    return v;
  }
  // Signed values are sign-extended first: an 8-bit -1 becomes 0xFFFFFFFFFFFFFFFF, not 255.
  return static_cast<uint64_t>(AsInt64());
}

double FsrValue::AsDouble() const {
  if (m_type == 6) {
    float v;
    std::memcpy(&v, m_buffer, 4);
    return v;
  }
  if (m_type == 7) {
    double v;
    std::memcpy(&v, m_buffer, 8);
    return v;
  }
  // Read as unsigned first, or values from 2^63 up would come out negative.
  if (m_type == 15) return static_cast<double>(AsUInt64());
  return static_cast<double>(AsInt64());
}

std::string_view FsrValue::AsText() const {
  if (!fsr::IsTextType(m_type)) return {};
  const char* text = reinterpret_cast<const char*>(m_buffer);
  return {text, strnlen(text, fsr::FieldTypeSize(m_type))};
}
