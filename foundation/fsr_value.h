// FsrValue: one typed field value of an FSR or FSX record, used to read fields and to build lookup keys.
#pragma once

#include <cstdint>
#include <string_view>

#include "foundation/fsr_key.h"

class FsrValue {
 public:
  static constexpr size_t kBufferSize = 256;

  // An invalid value (type code 16).
  FsrValue();
  // The value of one field: numbers copy their size, texts up to and including the terminator but never more
  // than the field's size (a text that fills its field has no terminator). Codes above 15 give an invalid value.
  // `available` bounds the bytes read from `field` (a field cut short by its record reads as zeros beyond).
  FsrValue(const void* field, uint32_t type_code, size_t available = kBufferSize);

  // For a text code, the text with its terminator, cut to the code's size less one; any other code invalidates.
  void SetString(std::string_view text);
  // The handheld's form: a UTF-16 text, converted to Windows-1252 ('?' for what it cannot hold) first.
  void SetString(std::u16string_view text);
  // Copies other's bytes as this value's own code; an invalid value stays invalid.
  void Assign(const FsrValue& other);
  // The bytes as a lookup key: {buffer, size of the code}; {nullptr, 0} when invalid.
  fsr::ByteRange Bytes() const;

  uint32_t Type() const { return m_type; }
  bool IsValid() const { return m_type <= 15; }
  const uint8_t* Data() const { return m_buffer; }
  // Typed reads; the caller knows the code.
  int64_t AsInt64() const;
  uint64_t AsUInt64() const;
  double AsDouble() const;
  std::string_view AsText() const;

 private:
  uint8_t m_buffer[kBufferSize];
  uint8_t m_type;
};
