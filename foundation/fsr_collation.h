// Collation weight tables for 8-bit (ISO 8859-1) texts: the four variants that order text fields of FSR and FSX
// keys, and the accent-aware name table of CollateCompare that orders names in the object crawler's results.
#pragma once

#include <array>
#include <cstdint>

namespace fsr {

// 256 weights indexed by the byte value. Every table starts from byte * 32, which leaves room for up to 31
// letters between two base letters.
using CollationTable = std::array<int32_t, 256>;

// Variant 0: byte order. 1: case-insensitive, accented lower-case letters fold onto their upper-case letter.
// 2: case-sensitive, Ä Ö Ü ä ö ü ß follow A O U a o u s directly. 3: 2 and then the case folding of 1, so
// müller equals MÜLLER and sorts between Mumm and Mv. Variants above 3 do not exist.
const CollationTable& KeyCollation(uint32_t variant);

// The name table: case-insensitive, accented letters directly after their base letter (À Á Â Ã Ä Å Æ = A + 1 to
// A + 7, and so on); ß = S + 1.
const CollationTable& NameCollation();

}  // namespace fsr

// Accent-aware, case-insensitive comparison of two zero-terminated 8-bit texts: negative, zero or positive as a
// sorts before, equal to or after b. A text that is a prefix of the other sorts first.
int32_t CollateCompare(const char* a, const char* b);
