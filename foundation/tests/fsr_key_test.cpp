// Tests of the FSR key layer: collation variants, the name collation, field comparators, FsrKey and FsrValue.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "foundation/fsr_collation.h"
#include "foundation/fsr_format.h"
#include "foundation/fsr_key.h"
#include "foundation/fsr_value.h"

namespace {

// Compares two texts as one text field of `size` bytes under a variant (exact or prefix), the way a table key does.
int CompareText(const std::string& a, const std::string& b, uint32_t variant, bool prefix = false,
                uint16_t type = 11) {
  // The type code decides the field width; the default type 11 is a text of 64 bytes.
  const uint32_t size = fsr::FieldTypeSize(type);
  // Zero padding to the full width matters: a table record is laid out this way, and in an exact
  // comparison the zeros after "Ber" make it sort before "Berlin".
  std::string fa(size, '\0'), fb(size, '\0');
  // A longer text is cut to the field width and then has no terminating zero.
  std::memcpy(fa.data(), a.data(), std::min<size_t>(a.size(), size));
  std::memcpy(fb.data(), b.data(), std::min<size_t>(b.size(), size));
  const auto fields = fsr::FsrFieldTable::FromTypes(&type, 1, 1);
  const FsrKey key(variant, *fields, prefix);
  return key.Compare({fa.data(), fa.size()}, {fb.data(), fb.size()});
}

// Latin-1 bytes from a UTF-8 literal of Latin-1 letters.
std::string L1(const char* utf8) {
  std::string out;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(utf8); *p != 0; ++p) {
    // In UTF-8 these letters take two bytes. For ä, 0xC3 0xA4, the low bits give (3 << 6) | 0x24 =
    // 0xE4. Characters above U+00FF would come out wrong, so the literals must stay within
    // Latin-1. The test of p[1] keeps a cut-off sequence from running past the terminator.
    if (*p >= 0xC0 && p[1] != 0) {
      out.push_back(static_cast<char>(((*p & 0x1F) << 6) | (p[1] & 0x3F)));
      ++p;
    } else {
      out.push_back(static_cast<char>(*p));
    }
  }
  return out;
}

struct CollationCase {
  const char* a;
  const char* b;
  uint32_t variant;
  bool prefix;
  int expected;  // Sign of the comparison.
};

// Reduces a result to -1, 0 or 1, so the cases depend on the direction of the comparison and not
// on its size.
int Sign(int v) { return (v > 0) - (v < 0); }

TEST(FsrCollation, VariantsOrderTextsAsDocumented) {
  const CollationCase cases[] = {
      // Variant 3: case-insensitive, umlauts right after their base letter.
      {"müller", "MÜLLER", 3, false, 0},
      {"Mumm", "Müller", 3, false, -1},
      {"Müller", "Mv", 3, false, -1},
      {"Ärger", "Azur", 3, false, 1},
      {"Ärger", "Bach", 3, false, -1},
      {"Straße", "Strasse", 3, false, 1},
      {"Straße", "Strat", 3, false, 1},  // ß weighs more than every unaccented letter.
      {"ß", "{", 3, false, -1},
      {"é", "É", 3, false, 0},
      // Variant 1: case folding only.
      {"é", "É", 1, false, 0},
      {"é", "e", 1, false, 1},
      {"berlin", "BERLIN", 1, false, 0},
      {"ä", "b", 1, false, 1},
      // Variant 2: case kept, umlauts after their base letter of the same case.
      {"ä", "a", 2, false, 1},
      {"ä", "b", 2, false, -1},
      {"Ä", "B", 2, false, -1},
      {"ß", "t", 2, false, -1},
      {"ß", "s", 2, false, 1},
      {"a", "A", 2, false, 1},
      // Variant 0: plain bytes.
      {"a", "B", 0, false, 1},
      {"Ä", "B", 0, false, 1},
      // Prefix comparison: the first operand is the key.
      {"Ber", "Berlin", 3, true, 0},
      {"Ber", "Bern", 3, true, 0},
      {"Ber", "Berlin", 3, false, -1},
      {"Ber", "Ber", 3, false, 0},
      {"ber", "BERLIN", 3, true, 0},
      {"Bes", "Berlin", 3, true, 1},
      {"", "anything", 3, true, 0},
  };
  for (const CollationCase& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b + " variant " + std::to_string(c.variant) +
                 (c.prefix ? " prefix" : " exact"));
    // The literals are UTF-8, but the weights are looked up by single byte, so both texts go
    // through L1 first. The first text takes the role of the lookup key, which matters for the
    // prefix cases: they are not symmetric.
    EXPECT_EQ(Sign(CompareText(L1(c.a), L1(c.b), c.variant, c.prefix)), c.expected);
  }
}

// A plain character weighs 32 times its code, which leaves 31 places after it for accented forms.
// In variant 3, ä is 65 * 32 + 1 = 2081, just after A at 2080 and well before B at 2112. In
// variant 2, ß is 115 * 32 + 1 = 3681, just after s.
TEST(FsrCollation, TableWeightsMatchTheDocumentedValues) {
  EXPECT_EQ(fsr::KeyCollation(2)[0xC4], 2081);  // Ä
  EXPECT_EQ(fsr::KeyCollation(2)[0xDF], 3681);  // ß
  EXPECT_EQ(fsr::KeyCollation(3)[0xE4], 2081);  // ä
  EXPECT_EQ(fsr::KeyCollation(3)[0xF6], 2529);  // ö
  // The division sign stands among the lower-case letters of Latin-1 but has no upper case.
  // Folding it like a letter, by subtracting 0x20, would turn it into the multiplication sign.
  EXPECT_EQ(fsr::KeyCollation(1)[0xF7], 0xF7 * 32);  // ÷ keeps its weight
  EXPECT_EQ(fsr::NameCollation()[0xC4], 2085);  // Ä after A, À, Á, Â, Ã
  EXPECT_EQ(fsr::NameCollation()[0xD0], 0xD0 * 32);  // Ð keeps its weight
}

TEST(CollateCompare, OrdersNamesAccentAware) {
  EXPECT_EQ(CollateCompare("Abc", "Abc"), 0);
  EXPECT_LT(CollateCompare("Ab", "abc"), 0);
  EXPECT_GT(CollateCompare("abc", "Ab"), 0);
  EXPECT_GT(CollateCompare(L1("é").c_str(), "e"), 0);
  EXPECT_EQ(CollateCompare(L1("é").c_str(), L1("É").c_str()), 0);
  EXPECT_LT(CollateCompare(L1("Ä").c_str(), "B"), 0);
  // Unlike the key variants, the name collation gives each accented form of a letter its own
  // place: Ä is 2080 + 5.
  EXPECT_GT(CollateCompare(L1("Ä").c_str(), L1("Ã").c_str()), 0);
  EXPECT_EQ(CollateCompare("", ""), 0);
}

// Passes the raw bytes of both numbers, so T must have exactly the size and signedness that the
// type code stands for.
template <typename T>
int CompareNumbers(uint16_t type, T a, T b) {
  const auto fields = fsr::FsrFieldTable::FromTypes(&type, 1, 1);
  const FsrKey key(0, *fields, false);
  return key.Compare({&a, sizeof a}, {&b, sizeof b});
}

TEST(FsrKeyTest, NumericComparatorsFollowTheirType) {
  EXPECT_EQ(CompareNumbers<int8_t>(0, -1, 1), -1);
  // The unsigned cases use values with the top bit set, which a signed comparison would take for
  // negative and order the other way round.
  EXPECT_EQ(CompareNumbers<uint8_t>(1, 0xFF, 1), 1);
  EXPECT_EQ(CompareNumbers<int16_t>(2, -300, 300), -1);
  EXPECT_EQ(CompareNumbers<uint16_t>(3, 0xFFFF, 1), 1);
  EXPECT_EQ(CompareNumbers<int32_t>(4, -5, 3), -1);
  EXPECT_EQ(CompareNumbers<uint32_t>(5, 0xFFFFFFFFu, 3), 1);
  EXPECT_EQ(CompareNumbers<int64_t>(14, -(int64_t{1} << 40), 1), -1);
  EXPECT_EQ(CompareNumbers<uint64_t>(15, uint64_t{1} << 63, 1), 1);
  EXPECT_EQ(CompareNumbers<double>(7, 2.5, 2.5), 0);
  EXPECT_EQ(CompareNumbers<float>(6, 1.0f, 2.0f), -1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each ordinary comparison with NaN is false, and the comparator then answers 1, whichever side
  // the NaN is on and even for two of them. NaN keys therefore have no consistent place in a
  // sorted table.
  EXPECT_EQ(CompareNumbers<float>(6, nan, 1.0f), 1);
  EXPECT_EQ(CompareNumbers<float>(6, 1.0f, nan), 1);
  EXPECT_EQ(CompareNumbers<double>(7, std::nan(""), std::nan("")), 1);
}

TEST(FsrKeyTest, ShortLookupKeyComparesOnlyTheFieldsItCovers) {
  const uint16_t types[] = {4, 11};
  const auto fields = fsr::FsrFieldTable::FromTypes(types, 2, 2);
  const FsrKey key(3, *fields, false);
  uint8_t a[68] = {};
  uint8_t b[68] = {};
  const int32_t id = 42;
  std::memcpy(a, &id, 4);
  std::memcpy(b, &id, 4);
  std::memcpy(a + 4, "Alpha", 5);
  std::memcpy(b + 4, "Beta", 4);
  // Only 4 bytes are given, just the integer field, so the differing names play no part and the
  // records count as equal. With all 68 bytes the integers tie and Alpha sorts before Beta.
  EXPECT_EQ(key.Compare({a, 4}, {b, 68}), 0);
  EXPECT_EQ(key.Compare({a, 68}, {b, 68}), -1);
  // A key ending inside the integer field compares nothing rather than reading past its end.
  EXPECT_EQ(key.Compare({a, 2}, {b, 68}), 0);
}

TEST(FsrKeyTest, FieldTableComputesSizesAndOffsets) {
  const uint16_t types[] = {11, 3, 3};
  // Only the first field is a key field, so the key is 64 bytes, while the record adds two 2-byte
  // numbers: 64 + 2 + 2 = 68.
  const auto fields = fsr::FsrFieldTable::FromTypes(types, 3, 1);
  EXPECT_EQ(fields->RecordSize(), 68u);
  EXPECT_EQ(fields->KeySize(), 64u);
  EXPECT_EQ(fields->fields[1].offset, 64u);
  EXPECT_EQ(fields->fields[2].offset, 66u);
}

TEST(FsrValueTest, CopiesFieldsByType) {
  const char full[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
  // The text fills all eight bytes and the array has no terminating zero, so AsText has to stop at
  // the field width.
  const FsrValue text(full, 8);
  EXPECT_EQ(text.AsText(), "ABCDEFGH");
  EXPECT_EQ(text.Bytes().size, 8u);
  const int16_t number = -7;
  EXPECT_EQ(FsrValue(&number, 2).AsInt64(), -7);
  EXPECT_EQ(FsrValue(&number, 2).Bytes().size, 2u);
  // Type code 16 is not accepted. The value is then marked invalid and offers a null range of
  // length 0, not the bytes of the source.
  const FsrValue invalid(&number, 16);
  EXPECT_FALSE(invalid.IsValid());
  EXPECT_EQ(invalid.Bytes().data, nullptr);
  EXPECT_EQ(invalid.Bytes().size, 0u);

  // The source has 8 bytes and the field 64, so the real size is passed along to keep the copy
  // within the array.
  FsrValue city(full, 11, sizeof full);
  city.SetString("Berlin");
  EXPECT_EQ(city.AsText(), "Berlin");
  EXPECT_EQ(city.Bytes().size, 64u);
  FsrValue number_value(&number, 4, sizeof number);
  // Setting a text on a numeric value does not convert it and does not throw; it makes the value
  // invalid.
  number_value.SetString("x");
  EXPECT_FALSE(number_value.IsValid());

  // UTF-16 input is stored as single bytes: U+00F6 becomes 0xF6.
  city.SetString(u"K\u00F6ln");
  EXPECT_EQ(city.AsText(), "K\xF6ln");
  FsrValue target(full, 9, sizeof full);
  target.Assign(city);
  EXPECT_EQ(target.AsText(), "K\xF6ln");
}

TEST(FsrScrambler, IsItsOwnInverseAndLeavesTheTailAlone) {
  // 1024 bytes plus a tail of 3. The checks at 1024 and 1026 show that the odd bytes at the end
  // are left out.
  std::vector<uint8_t> block(1027);
  for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<uint8_t>(i * 7);
  const std::vector<uint8_t> original = block;
  fsr::ScramblePage(block, 5);
  EXPECT_NE(block, original);
  EXPECT_EQ(block[1024], original[1024]);
  EXPECT_EQ(block[1026], original[1026]);
  // Applying the same call a second time restores the block; there is no separate function to undo
  // it, and the second argument has to be the same both times.
  fsr::ScramblePage(block, 5);
  EXPECT_EQ(block, original);
}

}  // namespace
