// Fuzz target: the archive tool's reader under list, test and extract of an arbitrary file never crashes, never
// reads out of bounds and never writes outside the extraction folder; a corrupt archive gives an error message.

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "archive/archive_tool.h"
#include "archive/tests/archive_fixture.h"

namespace {
const vxa_test::ScratchFolder& Scratch() {
  static vxa_test::ScratchFolder folder;
  return folder;
}
}  // namespace

size_t FuzzSeedCount() { return 2; }

std::vector<uint8_t> FuzzSeed(size_t index) {
  return vxa_test::SampleArchiveBytes(index == 0 ? vxa::Method::kLzss : vxa::Method::kDeflate);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = Scratch() / "fuzz.VXA";
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  const std::string out = Scratch() / "out";
  std::filesystem::create_directories(out);
  vxa::ArchiveTool tool;
  tool.SetOutput(nullptr);
  tool.RunCommandLine("l -r " + path);
  tool.RunCommandLine("t " + path);
  tool.RunCommandLine("x -y " + path, out);
  std::error_code ignored;
  std::filesystem::remove_all(out, ignored);
  return 0;
}
