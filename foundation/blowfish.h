// The Blowfish block cipher (64-bit blocks, 16 rounds, keys of 1 to 56 bytes), with the buffer routines both
// programs use: electronic code book, cipher block chaining and 64-bit cipher feedback over whole 8-byte blocks.
// The handheld deciphers its point-of-interest files with it; the desktop enciphers them with the same object.
//
// Byte order: bytes 0 to 3 of a block make the left word (byte 0 most significant), bytes 4 to 7 the right one.
// Every buffer routine processes length / 8 whole blocks from the start and leaves the last length mod 8 bytes as
// they are (in place) or unwritten (source to destination); each call starts again from the start value, so no
// chaining state carries from one call to the next. Deciphered bytes are untrusted input for their parser.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

class Blowfish {
 public:
  enum Mode : int32_t {
    kElectronicCodeBook = 0,  // also every value other than 1 and 2
    kCipherBlockChaining = 1,
    kCipherFeedback = 2,
  };
  static constexpr size_t kMaxKeyBytes = 56;
  static constexpr size_t kBlockBytes = 8;

  // The key schedule of the published algorithm. A key longer than 56 bytes is cut to its first 56; an empty key
  // leaves the initial tables unkeyed (the published algorithm has no empty key). `start` is the chaining start
  // value as two words (left, right); null means zeros.
  Blowfish(const uint8_t* key, size_t key_length, const uint32_t* start = nullptr);

  // One block in place: block[0] the left word, block[1] the right word.
  void EncryptBlock(uint32_t block[2]) const;
  void DecryptBlock(uint32_t block[2]) const;

  void EncryptInPlace(uint8_t* buffer, size_t length, int32_t mode) const;
  void DecryptInPlace(uint8_t* buffer, size_t length, int32_t mode) const;
  // `source` and `destination` may be the same buffer.
  void Encrypt(const uint8_t* source, uint8_t* destination, size_t length, int32_t mode) const;
  void Decrypt(const uint8_t* source, uint8_t* destination, size_t length, int32_t mode) const;

  // The two words of an 8-byte start value in the block byte order.
  static std::array<uint32_t, 2> StartValue(const uint8_t bytes[8]);

 private:
  uint32_t Round(uint32_t x) const;

  std::array<uint32_t, 2> m_start{};
  std::array<uint32_t, 18> m_p{};
  std::array<std::array<uint32_t, 256>, 4> m_s{};
};
