// The key of the enciphered point-of-interest tables both programs read (the handheld's category files, the
// desktop's type tables). It is not built into the programs: the installation provides PoiKey.ini in the program
// folder, read-only, with [Poi] Key = eight ASCII digits. The key is never logged.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

using PoiKey = std::array<uint8_t, 8>;

// [Poi] Key of PoiKey.ini in the program folder; nothing when the file or the key is missing or the value is not
// exactly eight ASCII digits. The file is only read, never created.
std::optional<PoiKey> PoiCipherKey();

// Deciphers a point-of-interest file read whole into memory, in place: code book mode with the key and a zero
// start value over the whole blocks (a tail of fewer than 8 bytes stays as stored). False, with the bytes
// unchanged, when there is no key. The result is untrusted input for its parser.
bool DecipherPoiFile(std::vector<uint8_t>& bytes);
