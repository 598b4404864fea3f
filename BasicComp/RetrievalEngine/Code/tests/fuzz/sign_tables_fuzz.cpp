// Fuzz target of the sign table readers: the input is written as all three tables of a folder and read by the
// 8-bit and the UTF-16 form; every line, long or without TAB, ends in a bounded record or is skipped.
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "BasicComp/RetrievalEngine/Code/sign_tables.h"
#include "platform/testing/temp_folder.h"

namespace {

const std::string& Folder() {
  static platform::testing::TempFolder folder("sign_tables_fuzz");
  return folder.Path();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  for (const char* name : {"Cookie2Sign.txt", "Sign2Enum.txt", "Enum2Info.txt"}) {
    std::ofstream out(Folder() + "/" + name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  SignTables tables;
  (void)tables.SetFolder(Folder());
  WideSignTables wide_tables;
  (void)wide_tables.SetFolder(std::u16string(Folder().begin(), Folder().end()));
  for (const int32_t key : {0, 1, 7, 12, -1}) {
    const uint16_t code = tables.SignCodeForCookie(key);
    (void)tables.GetSignInfo(code);
    (void)wide_tables.GetSignInfo(wide_tables.SignCodeForCookie(key));
  }
  return 0;
}

size_t FuzzSeedCount() { return 2; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  const std::string text = index == 0 ? std::string("12\t7\n12\t9\n  7\t7\r\nno tab\n7\tStop sign\n")
                                      : std::string(300, 'x') + "\t1\n1\t" + std::string(400, 'y') + "\n";
  return std::vector<uint8_t>(text.begin(), text.end());
}
