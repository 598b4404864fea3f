// The cipher against the published reference vectors (ECB with keys of 4 to 24 bytes, CBC, CFB on whole blocks),
// and the buffer routines' rules: untouched tails, a fresh start value per call.
#include "foundation/blowfish.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Runs the cipher on known key, plaintext and ciphertext triples, a few written in the test and
// the rest read from vector files, then checks how the buffer routines treat tails, repeated calls
// and long keys. Vector files are parsed into maps of hex strings, which become bytes just before
// use; an odd last digit is dropped. The tests that need a vector file skip themselves when it
// yields no vectors, so a run without the files still covers the built-in cases and the buffer
// rules.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i + 1 < text.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return bytes;
}

// The vector files' records: "NAME = VALUE" lines, one blank-line separated group per vector; "#" comments.
std::vector<std::map<std::string, std::string>> ReadVectors(const std::string& path) {
  std::vector<std::map<std::string, std::string>> vectors;
  // A file that cannot be opened ends the loop at once and gives an empty list, which the callers
  // take as the reason to skip.
  std::ifstream in(path);
  std::map<std::string, std::string> current;
  std::string line;
  // A group counts only with both a key and a ciphertext, so repeated blank lines or a group of
  // other settings add no vector. Clearing in either case keeps values from leaking into the next
  // group.
  auto flush = [&]() {
    if (current.count("KEY") != 0 && current.count("CIPHERTEXT") != 0) vectors.push_back(current);
    current.clear();
  };
  while (std::getline(in, line)) {
    // Without this a blank line in a CRLF file would hold one character and not end its group, and
    // each value would carry a stray carriage return.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) {
      flush();
      continue;
    }
    if (line[0] == '#' || line[0] == '[') continue;
    const size_t equals = line.find(" = ");
    if (equals == std::string::npos) continue;
    // "KEY = 0123" is stored as KEY and 0123: the 3 skips the separator with both its spaces. A
    // name repeated within a group keeps the last value.
    current[line.substr(0, equals)] = line.substr(equals + 3);
  }
  // The last group may end with the file instead of a blank line.
  flush();
  return vectors;
}

std::string VectorPath(const char* name) { return std::string(BLOWFISH_VECTOR_DIR) + "/" + name; }

// The block is taken by value, so the caller's plaintext stays unchanged. No start value is given,
// as this mode does not chain blocks.
std::vector<uint8_t> EncryptEcb(const std::vector<uint8_t>& key, std::vector<uint8_t> block) {
  Blowfish cipher(key.data(), key.size());
  cipher.EncryptInPlace(block.data(), block.size(), Blowfish::kElectronicCodeBook);
  return block;
}

struct EcbCase {
  const char* key;
  const char* plain;
  const char* cipher;
};

TEST(Blowfish, EcbVectorsInTheTest) {
  const EcbCase cases[] = {
      {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
      {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
      {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
      {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
  };
  for (const EcbCase& c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(EncryptEcb(Hex(c.key), Hex(c.plain)), Hex(c.cipher));
    const std::vector<uint8_t> key = Hex(c.key);
    Blowfish cipher(key.data(), key.size());
    std::vector<uint8_t> block = Hex(c.cipher);
    cipher.DecryptInPlace(block.data(), block.size(), Blowfish::kElectronicCodeBook);
    EXPECT_EQ(block, Hex(c.plain));
  }
}

TEST(Blowfish, PublishedEcbVectors) {
  const auto vectors = ReadVectors(VectorPath("bf-ecb.txt"));
  if (vectors.empty()) GTEST_SKIP() << "no vector file at " << VectorPath("bf-ecb.txt");
  // Starts above any real key length so that the first vector replaces it.
  size_t shortest = 1000;
  size_t longest = 0;
  for (const auto& v : vectors) {
    const std::vector<uint8_t> key = Hex(v.at("KEY"));
    SCOPED_TRACE(v.at("KEY"));
    shortest = std::min(shortest, key.size());
    longest = std::max(longest, key.size());
    const std::vector<uint8_t> plain = Hex(v.at("PLAINTEXT"));
    EXPECT_EQ(EncryptEcb(key, plain), Hex(v.at("CIPHERTEXT")));
    // The block routine itself, on the two big-endian words.
    Blowfish cipher(key.data(), key.size());
    uint32_t block[2];
    // StartValue serves here just to load eight bytes as two words; no chaining is involved.
    const auto start = Blowfish::StartValue(plain.data());
    block[0] = start[0];
    block[1] = start[1];
    // This pair shows only that decryption undoes encryption; the ciphertext itself was compared
    // above through the buffer routine.
    cipher.EncryptBlock(block);
    cipher.DecryptBlock(block);
    EXPECT_EQ(block[0], start[0]);
    EXPECT_EQ(block[1], start[1]);
  }
  // These bounds catch a parser that silently loses groups or a cut-down file, which the loop
  // alone would pass.
  EXPECT_GE(vectors.size(), 30u);
  EXPECT_EQ(shortest, 4u);
  EXPECT_EQ(longest, 24u);
}

TEST(Blowfish, PublishedChainingVectors) {
  struct File {
    const char* name;
    int32_t mode;
  };
  for (const File file : {File{"bf-cbc.txt", Blowfish::kCipherBlockChaining}, File{"bf-cfb.txt", Blowfish::kCipherFeedback}}) {
    SCOPED_TRACE(file.name);
    const auto vectors = ReadVectors(VectorPath(file.name));
    // GTEST_SKIP returns from the whole test, so a missing first file leaves the second mode
    // unchecked as well.
    if (vectors.empty()) GTEST_SKIP() << "no vector file at " << VectorPath(file.name);
    ASSERT_EQ(vectors.size(), 1u);
    const auto& v = vectors[0];
    const std::vector<uint8_t> key = Hex(v.at("KEY"));
    const std::vector<uint8_t> iv = Hex(v.at("IV"));
    const std::vector<uint8_t> plain = Hex(v.at("PLAINTEXT"));
    const std::vector<uint8_t> expected = Hex(v.at("CIPHERTEXT"));
    const auto start = Blowfish::StartValue(iv.data());
    Blowfish cipher(key.data(), key.size(), start.data());

    std::vector<uint8_t> buffer = plain;
    cipher.EncryptInPlace(buffer.data(), buffer.size(), file.mode);
    // Rounds down to full blocks: 29 bytes would give 29 / 8 * 8 = 24 and leave a tail of 5.
    const size_t whole = plain.size() / 8 * 8;
    // Whole blocks as published; a tail shorter than a block stays as it was.
    EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + static_cast<long>(whole), expected.begin()));
    EXPECT_TRUE(std::equal(buffer.begin() + static_cast<long>(whole), buffer.end(), plain.begin() + static_cast<long>(whole)));
    // The same object decrypts without any reset, which works because each call begins again from
    // the start value.
    cipher.DecryptInPlace(buffer.data(), buffer.size(), file.mode);
    EXPECT_EQ(buffer, plain);
  }
}

TEST(Blowfish, TailsAndRestartsPerCall) {
  const uint8_t key[] = {'4', '7', '3', '0', '5', '8', '5', '2'};
  const uint32_t start[2] = {0x01234567, 0x89ABCDEF};
  const Blowfish cipher(key, sizeof key, start);

  // Each code, 7 included, must keep the tail rules and round-trip; the test does not say which
  // mode 7 acts as.
  for (int32_t mode : {0, 1, 2, 7}) {
    SCOPED_TRACE(mode);
    // Seven bytes are never touched.
    uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
    uint8_t copy[7];
    std::memcpy(copy, seven, 7);
    cipher.EncryptInPlace(seven, 7, mode);
    EXPECT_EQ(std::memcmp(seven, copy, 7), 0);
    cipher.DecryptInPlace(seven, 7, mode);
    EXPECT_EQ(std::memcmp(seven, copy, 7), 0);
    uint8_t destination[7] = {};
    cipher.Encrypt(copy, destination, 7, mode);
    // The source begins with 1, so a tail copied to the destination would show here.
    EXPECT_EQ(destination[0], 0);

    // Twenty bytes: two blocks round-trip, the four-byte tail stays as stored.
    std::vector<uint8_t> twenty(20);
    for (size_t i = 0; i < twenty.size(); ++i) twenty[i] = static_cast<uint8_t>(i * 13 + 1);
    std::vector<uint8_t> buffer = twenty;
    cipher.EncryptInPlace(buffer.data(), buffer.size(), mode);
    // Without this check a cipher that did nothing would pass the round trip.
    EXPECT_NE(std::vector<uint8_t>(buffer.begin(), buffer.begin() + 16), std::vector<uint8_t>(twenty.begin(), twenty.begin() + 16));
    EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 16, buffer.end()), std::vector<uint8_t>(twenty.begin() + 16, twenty.end()));
    std::vector<uint8_t> out(20, 0xEE);
    cipher.Decrypt(buffer.data(), out.data(), 20, mode);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 16), std::vector<uint8_t>(twenty.begin(), twenty.begin() + 16));
    // In place the tail survives, but between two buffers it is not carried over, so a caller must
    // copy it. A copied tail would put 16 * 13 + 1 = 209 here.
    EXPECT_EQ(out[16], 0xEE);  // not written
  }

  // Each call starts from the start value: two half calls in CBC differ from one whole call on the second half.
  std::vector<uint8_t> whole(16, 0x5A);
  std::vector<uint8_t> halves = whole;
  cipher.EncryptInPlace(whole.data(), 16, Blowfish::kCipherBlockChaining);
  cipher.EncryptInPlace(halves.data(), 8, Blowfish::kCipherBlockChaining);
  // Both plain blocks are equal, so this repeats the first half's ciphertext, while the whole call
  // mixes its second block with the first cipher block. Data encrypted in one call must therefore
  // be decrypted in one call.
  cipher.EncryptInPlace(halves.data() + 8, 8, Blowfish::kCipherBlockChaining);
  EXPECT_TRUE(std::equal(whole.begin(), whole.begin() + 8, halves.begin()));
  EXPECT_FALSE(std::equal(whole.begin() + 8, whole.end(), halves.begin() + 8));
}

TEST(Blowfish, KeysBeyondFiftySixBytesAreCut) {
  std::vector<uint8_t> long_key(72);
  // The key schedule takes 72 key bytes, repeating a shorter key. Uncut, byte 56 would be 139 (395
  // modulo 256); cut, the key wraps to its first byte, 3, so a missing cut changes the result.
  for (size_t i = 0; i < long_key.size(); ++i) long_key[i] = static_cast<uint8_t>(i * 7 + 3);
  const std::vector<uint8_t> cut(long_key.begin(), long_key.begin() + 56);
  const std::vector<uint8_t> block = Hex("FEDCBA9876543210");
  EXPECT_EQ(EncryptEcb(long_key, block), EncryptEcb(cut, block));
}

}  // namespace
