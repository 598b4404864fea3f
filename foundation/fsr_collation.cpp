// Collation weight tables, built once by static initialisation and read-only afterwards.
#include "foundation/fsr_collation.h"

#include <cstddef>

namespace fsr {

namespace {

constexpr int32_t W(int byte) { return byte * 32; }

constexpr CollationTable Plain() {
  CollationTable t{};
  for (int b = 0; b < 256; ++b) t[b] = W(b);
  return t;
}

// a to z onto A to Z, à to ö and ø to ü onto À to Ö and Ø to Ü; ÷ (247) and 253 to 255 keep their weights.
constexpr void FoldCase(CollationTable& t) {
  for (int b = 'a'; b <= 'z'; ++b) t[b] = t[b - 32];
  for (int b = 224; b <= 252; ++b) {
    if (b != 247) t[b] = t[b - 32];
  }
}

// Umlauts and ß directly after their base letter, case kept.
constexpr void GermanLetters(CollationTable& t, bool lower_case) {
  t[196] = W('A') + 1;  // Ä
  t[214] = W('O') + 1;  // Ö
  t[220] = W('U') + 1;  // Ü
  t[223] = W('s') + 1;  // ß
  if (lower_case) {
    t[228] = W('a') + 1;  // ä
    t[246] = W('o') + 1;  // ö
    t[252] = W('u') + 1;  // ü
  }
}

constexpr CollationTable Variant(uint32_t variant) {
  CollationTable t = Plain();
  if (variant == 1) FoldCase(t);
  if (variant == 2) GermanLetters(t, true);
  if (variant == 3) {
    GermanLetters(t, false);
    FoldCase(t);
  }
  return t;
}

constexpr void Run(CollationTable& t, int upper_first, int count, int base) {
  for (int i = 0; i < count; ++i) {
    t[upper_first + i] = W(base) + 1 + i;
    t[upper_first + 32 + i] = W(base) + 1 + i;
  }
}

constexpr CollationTable Names() {
  CollationTable t = Plain();
  for (int b = 'a'; b <= 'z'; ++b) t[b] = W(b - 32);
  Run(t, 192, 7, 'A');  // À Á Â Ã Ä Å Æ
  Run(t, 199, 1, 'C');  // Ç
  Run(t, 200, 4, 'E');  // È É Ê Ë
  Run(t, 204, 4, 'I');  // Ì Í Î Ï
  Run(t, 209, 1, 'N');  // Ñ
  Run(t, 210, 5, 'O');  // Ò Ó Ô Õ Ö
  t[216] = t[248] = W('O') + 6;  // Ø ø
  Run(t, 217, 4, 'U');           // Ù Ú Û Ü
  t[221] = t[253] = W('Y') + 1;  // Ý ý
  t[255] = W('Y') + 2;           // ÿ
  t[223] = W('S') + 1;           // ß
  return t;
}

constexpr std::array<CollationTable, 4> kKeyTables = {Variant(0), Variant(1), Variant(2), Variant(3)};
constexpr CollationTable kNameTable = Names();

static_assert(kKeyTables[3][228] == 2081 && kKeyTables[3][223] == 3681 && kKeyTables[2][252] == 3745);
static_assert(kNameTable[196] == 2085 && kNameTable[255] == 2850);

}  // namespace

const CollationTable& KeyCollation(uint32_t variant) { return kKeyTables[variant < 4 ? variant : 0]; }

const CollationTable& NameCollation() { return kNameTable; }

}  // namespace fsr

int32_t CollateCompare(const char* a, const char* b) {
  const fsr::CollationTable& t = fsr::NameCollation();
  size_t i = 0;
  for (; a[i] != 0 && b[i] != 0; ++i) {
    const int32_t d = t[static_cast<uint8_t>(a[i])] - t[static_cast<uint8_t>(b[i])];
    if (d != 0) return d;
  }
  if (a[i] == 0 && b[i] == 0) return 0;
  return a[i] == 0 ? -1 : 1;
}
