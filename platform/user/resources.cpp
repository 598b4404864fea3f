// LoadString and LoadAccelerators over a module's RT_STRING and RT_ACCELERATOR resources.

#include "platform/user/resources.h"

#include <algorithm>
#include <string>

#include "platform/kernel/byte_order.h"
#include "platform/kernel/codepage.h"
#include "platform/kernel/errors.h"
#include "platform/user/input.h"

namespace {

using platform::LoadU16;

// Reads string and accelerator resources straight from their bytes and builds the results from
// them. ResourceBytes turns a resource handle into a pointer and size, empty on failure;
// FindString walks a string block within those bounds, and the LoadString pair copies, converts or
// hands out what it finds. AcceleratorsFrom decodes the entry layout that
// EncodeAcceleratorResource writes, so the two have to change together.
struct Bytes {
  const uint8_t* data = nullptr;
  size_t size = 0;
};

Bytes ResourceBytes(HINSTANCE instance, HRSRC resource) {
  if (resource == nullptr) return {};
  HGLOBAL loaded = LoadResource(instance, resource);
  if (loaded == nullptr) return {};
  return {static_cast<const uint8_t*>(LockResource(loaded)), SizeofResource(instance, resource)};
}

// Where the string `id` lies in its RT_STRING block: its first character and length, or nullptr when the string
// is missing, empty or its block is malformed (last error ERROR_RESOURCE_NAME_NOT_FOUND).
const uint8_t* FindString(HINSTANCE instance, UINT id, size_t* length) {
  *length = 0;
  if (id <= 0xFFFF) {
    // Strings lie in blocks of sixteen, numbered from 1: id 37 is in block 3 at index 5.
    const WORD block = static_cast<WORD>(id / 16 + 1);
    const Bytes bytes = ResourceBytes(instance, FindResourceW(instance, MAKEINTRESOURCE(block), RT_STRING));
    size_t at = 0;
    for (UINT index = 0; bytes.data != nullptr && index < 16; ++index) {
      // The checks keep `at` from passing the size, so this unsigned subtraction cannot wrap
      // around.
      if (bytes.size - at < 2) break;
      const size_t count = LoadU16(bytes.data + at);
      at += 2;
      // Comparing the count with the characters that remain rejects a string running past the
      // block before anything of it is read.
      if ((bytes.size - at) / 2 < count) break;
      if (index == id % 16) {
        if (count == 0) break;
        *length = count;
        return bytes.data + at;
      }
      at += count * 2;
    }
  }
  SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

// Reads through LoadU16, so the text may start at an odd address. A length of 0 touches no memory,
// which lets callers pass the null pointer of a missing string.
std::u16string StringAt(const uint8_t* at, size_t length) {
  std::u16string text(length, u'\0');
  for (size_t i = 0; i < length; ++i) text[i] = static_cast<char16_t>(LoadU16(at + 2 * i));
  return text;
}

template <class Char>
int CopyCut(const std::basic_string<Char>& text, Char* buffer, int size) {
  // Needs a size of at least 1, which both callers ensure. Ten characters into a buffer of 5 copy
  // 4, put the terminator at index 4 and return 4.
  const size_t count = std::min(text.size(), static_cast<size_t>(size - 1));
  std::copy(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(count), buffer);
  buffer[count] = 0;
  return static_cast<int>(count);
}

HACCEL AcceleratorsFrom(HINSTANCE instance, HRSRC resource) {
  const Bytes bytes = ResourceBytes(instance, resource);
  if (bytes.data == nullptr) return nullptr;
  std::vector<ACCEL> entries;
  // Entries take 8 bytes. The loop ends at the entry marked 0x80 or when fewer than 8 bytes
  // remain, so a table without the mark is still read to its end.
  for (size_t at = 0; bytes.size - at >= 8; at += 8) {
    const uint16_t flags = LoadU16(bytes.data + at);
    entries.push_back(
        ACCEL{static_cast<BYTE>(flags & 0x7F), LoadU16(bytes.data + at + 2), LoadU16(bytes.data + at + 4)});
    if (flags & 0x80) break;
  }
  if (entries.empty()) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  return CreateAcceleratorTableW(entries.data(), static_cast<int>(entries.size()));
}

}  // namespace

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size) {
  if (buffer == nullptr || size < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t length = 0;
  const uint8_t* at = FindString(instance, id, &length);
  if (size == 0) {
    // The pointer form hands out the resource's own UTF-16 (little-endian, as the hosts are); a string at an odd
    // address cannot be handed out as WCHARs and is reported missing.
    if (at != nullptr && reinterpret_cast<uintptr_t>(at) % alignof(WCHAR) != 0) at = nullptr;
    *reinterpret_cast<const WCHAR**>(buffer) = reinterpret_cast<const WCHAR*>(at);
    return at == nullptr ? 0 : static_cast<int>(length);
  }
  return CopyCut(StringAt(at, length), buffer, size);
}

int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  size_t length = 0;
  const uint8_t* at = FindString(instance, id, &length);
  // Converted before it is cut, so the size counts Windows-1252 bytes. A missing string arrives
  // here as empty text and leaves just a terminator.
  return CopyCut(platform::Utf16ToCp1252(StringAt(at, length)), buffer, size);
}

HACCEL LoadAcceleratorsA(HINSTANCE instance, LPCSTR name) {
  return AcceleratorsFrom(instance, FindResourceA(instance, name, RT_ACCELERATOR));
}

HACCEL LoadAcceleratorsW(HINSTANCE instance, LPCWSTR name) {
  return AcceleratorsFrom(instance, FindResourceW(instance, name, RT_ACCELERATOR));
}

namespace platform {

std::vector<uint8_t> EncodeAcceleratorResource(const std::vector<ACCEL>& entries) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < entries.size(); ++i) {
    // The last entry carries the end mark in its flags, so a single entry with fVirt 1 is stored
    // as 0x81. AcceleratorsFrom masks the mark off again.
    const uint16_t flags = static_cast<uint16_t>(entries[i].fVirt | (i + 1 == entries.size() ? 0x80 : 0));
    for (uint16_t value : {flags, entries[i].key, entries[i].cmd, uint16_t{0}}) AppendU16(out, value);
  }
  return out;
}

}  // namespace platform
